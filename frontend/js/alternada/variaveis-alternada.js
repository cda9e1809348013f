// QOA 2.3 — estado do teste de atenção alternada (lido pelos botões de controle pelo nome)

var configTeste = null;
var sequenciaTeste = [];
var testeAtivoAlternada = false;
var parAtual = 0;
var figuraAtual = { forma1: '', forma2: '', cor1: '', cor2: '' };
var aguardandoResposta = false;
var tempoInicioResposta = 0;
var totalAcertos = 0;
var acertosCor = 0;
var acertosForma = 0;
var acertosAmbivalentes = 0;
var totalErros = 0;
var totalOmissoes = 0;
var omissoesCor = 0;
var omissoesForma = 0;
var temposReacaoAlternada = [];
var respostasRapidas = 0;
var resultadosAlternada = null;

function resetTeste() {
    testeAtivoAlternada = false;
    sequenciaTeste = [];
    parAtual = 0;
    totalAcertos = 0;
    acertosCor = 0;
    acertosForma = 0;
    acertosAmbivalentes = 0;
    totalErros = 0;
    totalOmissoes = 0;
    omissoesCor = 0;
    omissoesForma = 0;
    respostasRapidas = 0;
    temposReacaoAlternada = [];
    figuraAtual = { forma1: '', forma2: '', cor1: '', cor2: '' };
    aguardandoResposta = false;
    tempoInicioResposta = 0;
    resultadosAlternada = null;
}
