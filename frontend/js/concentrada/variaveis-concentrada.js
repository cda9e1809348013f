// QOA 2.3 — configurações e estado do teste de atenção concentrada

// Desenho
const WIDTH_CONC = 800;
const HEIGHT_CONC = 600;
const COR_FUNDO_CONC = '#f0f0f0';
const COR_LINHA_CONC = 'black';
const ESPESSURA_LINHA_CONC = 3;

// Valores por faixa etária (a ordem dos campos é a do registro de configuração)
var TABELA_CONFIG_CONC = {
    crianca: { numTrials: 40, difference: 12, responseWindow: 2000, fixationDuration: 600, blankDuration: 800, baseLength: 100 },
    idoso: { numTrials: 40, difference: 10, responseWindow: 2500, fixationDuration: 600, blankDuration: 800, baseLength: 100 },
    adulto: { numTrials: 60, difference: 6, responseWindow: 1500, fixationDuration: 500, blankDuration: 600, baseLength: 100 },
};

// Limiares da análise do console (ms)
var LIMIARES_ANALISE_CONC = {
    crianca: { limiarLento: 900, limiarMuitoLento: 1200, limiarVariabilidade: 200 },
    idoso: { limiarLento: 850, limiarMuitoLento: 1100, limiarVariabilidade: 180 },
    adulto: { limiarLento: 650, limiarMuitoLento: 900, limiarVariabilidade: 130 },
};

var CONFIG_CONC = null;

// Estado da execução (lido pelos botões de controle: isTestRunningConc, trialDataConc)
var trialDataConc = [];
var currentTrialConc = 0;
var trialsConc = [];
var canvasConc = null;
var ctxConc = null;
var isTestRunningConc = false;
var testeJaFinalizadoConc = false;
var resultadosConcentrada = null;
window._concStartTime = null;

function obterConfigConcentrada() {
    return TestesComum.montarConfig(TABELA_CONFIG_CONC);
}
