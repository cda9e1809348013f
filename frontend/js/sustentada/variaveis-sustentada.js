// QOA 2.3 — configurações e estado do teste de atenção sustentada

// Tempos em ms por faixa etária.
var TABELA_SUSTENTADA = {
    crianca: { duracaoMs: 360000, limiarAcerto: 800, limiarComprometido: 1200, limiarNegligencia: 2000, limiarRTRapido: 500, limiarRTNormal: 800, limiarRTLento: 1200 },
    idoso: { duracaoMs: 360000, limiarAcerto: 800, limiarComprometido: 1200, limiarNegligencia: 2500, limiarRTRapido: 500, limiarRTNormal: 750, limiarRTLento: 1100 },
    adulto: { duracaoMs: 600000, limiarAcerto: 650, limiarComprometido: 1000, limiarNegligencia: 2000, limiarRTRapido: 400, limiarRTNormal: 600, limiarRTLento: 900 },
};

var CONFIG_SUSTENTADA = null;

// Estado da execução (vários lidos pelos botões de controle pelo nome).
var testeAtivoSustentada = false;
var duracaoTeste = 0;
var inicioTeste = 0;
var fimTeste = 0;
var tipoEstimuloAtual = '';
var tempoInicioEstimulo = 0;
var respostaDetectadaSustentada = false;
var posicaoAtual = null;
var sequenciaEstimulosSustentada = [];
var intervalosAleatoriosSustentada = [];
var totalEstimulos = 0;
var estimulosAlvo = 0;
var acertos = 0;
var acertosComprometidos = 0;
var negligencias = 0;
var negligenciasAlvoSustentada = 0;   // só as respostas tardias a alvos
var omissoes = 0;
var respostasImpulsivas = 0;
var respostasOpositorias = 0;
var temposReacaoSustentada = [];
var registroAlvosPorTempo = [];
var ultimoAlvoTempo = 0;
var respostasVazioConsecutivas = 0;
var contadorSextantes = TestesComum.sextantesZerados();
var posicoesUsadas = novasPosicoesUsadasSustentada();
var desempenhoPorSextante = novoDesempenhoSustentada();
var resultadosSustentada = null;

function novasPosicoesUsadasSustentada() {
    return { S1: [], S2: [], S3: [], S4: [], S5: [], S6: [] };
}

function novoDesempenhoSustentada() {
    var d = {};
    ['S1', 'S2', 'S3', 'S4', 'S5', 'S6'].forEach(function (s) {
        d[s] = { acertos: 0, omissoes: 0, negligencias: 0, alvos: 0 };
    });
    return d;
}

function obterConfigSustentada() {
    return TestesComum.montarConfig(TABELA_SUSTENTADA);
}

function resetarContadoresSustentada() {
    testeAtivoSustentada = false;
    inicioTeste = 0;
    fimTeste = 0;
    tipoEstimuloAtual = '';
    tempoInicioEstimulo = 0;
    respostaDetectadaSustentada = false;
    posicaoAtual = null;
    sequenciaEstimulosSustentada = [];
    intervalosAleatoriosSustentada = [];
    totalEstimulos = 0;
    estimulosAlvo = 0;
    acertos = 0;
    acertosComprometidos = 0;
    negligencias = 0;
    negligenciasAlvoSustentada = 0;
    omissoes = 0;
    respostasImpulsivas = 0;
    respostasOpositorias = 0;
    temposReacaoSustentada = [];
    registroAlvosPorTempo = [];
    ultimoAlvoTempo = 0;
    respostasVazioConsecutivas = 0;
    contadorSextantes = TestesComum.sextantesZerados();
    posicoesUsadas = novasPosicoesUsadasSustentada();
    desempenhoPorSextante = novoDesempenhoSustentada();
    resultadosSustentada = null;
}

console.log('✅ Variáveis do Teste de Atenção Sustentada carregadas!');
