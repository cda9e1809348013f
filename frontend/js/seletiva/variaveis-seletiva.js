// QOA 2.3 — configurações e estado do teste de atenção seletiva

var animais = ['leao', 'pato', 'elefante', 'girafa', 'cachorro'];

// Valores por faixa etária (a ordem dos campos é a do registro de configuração)
var TABELA_CONFIG_SELETIVA = {
    crianca: { duracaoSegundos: 240, intervaloAnimal: 1200, contagemRegressiva: 5, limiarRTRapido: 500, limiarRTNormal: 750, limiarRTLento: 1000 },
    idoso: { duracaoSegundos: 240, intervaloAnimal: 1300, contagemRegressiva: 5, limiarRTRapido: 500, limiarRTNormal: 700, limiarRTLento: 950 },
    adulto: { duracaoSegundos: 270, intervaloAnimal: 1000, contagemRegressiva: 5, limiarRTRapido: 400, limiarRTNormal: 600, limiarRTLento: 800 },
};

var CONFIG_SELETIVA = null;

// Estado da execução (lido pelos botões de controle: isTestRunningSeletiva,
// acertosSeletiva, errosSeletiva, totalLeoes, temposReacaoSeletiva)
var acertosSeletiva = 0;
var errosSeletiva = 0;
var omissoesSeletiva = 0;
var temposReacaoSeletiva = [];
var totalLeoes = 0;
var currentAnimal = null;
var previousAnimal = null;
var respondeuAnimalAnterior = false;
var firstCall = true;
var startTimeSeletiva = 0;
var quadrantesSeletiva = TestesComum.sextantesZerados();
var acertosPorQuadranteSeletiva = TestesComum.sextantesZerados();
var quadranteAtualSeletiva = null;
var testDuration = 0;
var intervalId = null;
var isTestRunningSeletiva = false;
var testeJaFinalizado = false;
var resultadosSeletiva = null;

window._seletStartTime = null;
window.timeoutPrincipal = null;
window.timeoutBackup = null;
window.monitorInterval = null;

function obterConfigSeletiva() {
    return TestesComum.montarConfig(TABELA_CONFIG_SELETIVA);
}

function resetarContadoresSeletiva() {
    acertosSeletiva = 0;
    errosSeletiva = 0;
    omissoesSeletiva = 0;
    totalLeoes = 0;
    temposReacaoSeletiva = [];
    firstCall = true;
    respondeuAnimalAnterior = false;
    testeJaFinalizado = false;
    currentAnimal = null;
    previousAnimal = null;
    quadranteAtualSeletiva = null;
    quadrantesSeletiva = TestesComum.sextantesZerados();
    acertosPorQuadranteSeletiva = TestesComum.sextantesZerados();
}
