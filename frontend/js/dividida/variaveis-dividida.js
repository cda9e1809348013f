// QOA 2.3 — configurações e estado do teste de atenção dividida

// Figuras e tons possíveis; os alvos são o triângulo (Espaço) e o tom de 400 Hz (Enter).
var figurasDividida = ['estrela', 'quadrado', 'triangulo'];
var frequenciasSom = [200, 400, 800];
var alvoVisual = 'triangulo';
var alvoAuditivo = 400;

// Valores por faixa etária (ms, exceto a duração em segundos).
var TABELA_DIVIDIDA = {
    crianca: { duracaoSegundos: 180, intervaloEstimulo: 2500, tempoExposicao: 1200, limiarRTRapido: 600, limiarRTNormal: 900, limiarRTLento: 1300 },
    idoso: { duracaoSegundos: 180, intervaloEstimulo: 2800, tempoExposicao: 1400, limiarRTRapido: 600, limiarRTNormal: 850, limiarRTLento: 1200 },
    adulto: { duracaoSegundos: 300, intervaloEstimulo: 2000, tempoExposicao: 1000, limiarRTRapido: 500, limiarRTNormal: 750, limiarRTLento: 1100 },
};

var CONFIG_DIVIDIDA = null;

// Estado da execução (lido pelos botões de controle pelo nome).
var isTesteDivididaRunning = false;
var testeJaFinalizadoDividida = false;
var totalEstimulosDividida = 0;
var sequenciaEstimulosDividida = [];
var currentEstimulo = 0;
var figuraAtualDividida = '';
var somAtualDividida = 0;
var startTimeDividida = 0;
var respostaVisualDetectada = false;
var respostaAuditivaDetectada = false;
var sextanteAtualDividida = '';
var acertosVisuaisDividida = 0;
var acertosAuditivosDividida = 0;
var errosVisuaisDividida = 0;
var errosAuditivosDividida = 0;
var omissoesVisuaisDividida = 0;
var omissoesAuditivasDividida = 0;
var temposReacaoVisuaisDividida = [];
var temposReacaoAuditivosDividida = [];
var sextantesDividida = TestesComum.sextantesZerados();
var acertosPorSextanteDividida = TestesComum.sextantesZerados();
var intervalDividida = null;
var resultadosDividida = null;

function obterConfigDividida() {
    return TestesComum.montarConfig(TABELA_DIVIDIDA);
}

function resetarContadoresDividida() {
    acertosVisuaisDividida = 0;
    acertosAuditivosDividida = 0;
    errosVisuaisDividida = 0;
    errosAuditivosDividida = 0;
    omissoesVisuaisDividida = 0;
    omissoesAuditivasDividida = 0;
    temposReacaoVisuaisDividida = [];
    temposReacaoAuditivosDividida = [];
    sequenciaEstimulosDividida = [];
    respostaVisualDetectada = false;
    respostaAuditivaDetectada = false;
    sextantesDividida = TestesComum.sextantesZerados();
    acertosPorSextanteDividida = TestesComum.sextantesZerados();
    sextanteAtualDividida = '';
    figuraAtualDividida = '';
    somAtualDividida = 0;
    startTimeDividida = 0;
    currentEstimulo = 0;
    resultadosDividida = null;
    window._dividStartTime = undefined;
}
