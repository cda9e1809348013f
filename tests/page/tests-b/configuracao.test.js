// The settings record of each test and band: its fields in order and their values, which
// set the run's length, its pace and the limits every answer is graded by.
const { test, expect } = require('../support/fixtures');
const { abrirTeste } = require('../tests-a/apoio');

// Birth dates and ages on the fixed test day.
const NASCIMENTO = { crianca: ['2016-01-20', 10], idoso: ['1950-02-01', 76], adulto: ['1990-05-15', 35] };

const TABELAS = {
  dividida: {
    obter: 'obterConfigDividida',
    campos: ['duracaoSegundos', 'intervaloEstimulo', 'tempoExposicao', 'limiarRTRapido', 'limiarRTNormal', 'limiarRTLento'],
    crianca: [180, 2500, 1200, 600, 900, 1300],
    idoso: [180, 2800, 1400, 600, 850, 1200],
    adulto: [300, 2000, 1000, 500, 750, 1100],
  },
  alternada: {
    obter: 'obterConfigTeste',
    campos: ['totalPares', 'intervalo', 'contagemRegressiva', 'limiarRTRapido', 'limiarRTNormal', 'limiarRTLento'],
    crianca: [270, 1000, 5, 500, 750, 1000],
    idoso: [270, 1200, 5, 500, 700, 950],
    adulto: [300, 1000, 5, 400, 600, 800],
  },
  sustentada: {
    obter: 'obterConfigSustentada',
    campos: ['duracaoMs', 'limiarAcerto', 'limiarComprometido', 'limiarNegligencia', 'limiarRTRapido', 'limiarRTNormal', 'limiarRTLento'],
    crianca: [360000, 800, 1200, 2000, 500, 800, 1200],
    idoso: [360000, 800, 1200, 2500, 500, 750, 1100],
    adulto: [600000, 650, 1000, 2000, 400, 600, 900],
  },
};

// The band is read from the stored birth date at each start, so one page serves every band.
for (const [teste, t] of Object.entries(TABELAS)) {
  test(`${teste}: fields in order and values for each band`, async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { dataNascimento: null });
    const ler = (data) => page.evaluate(([d, fn]) => {
      if (d === null) localStorage.removeItem('dataNascimento'); else localStorage.setItem('dataNascimento', d);
      return Object.entries(window[fn]());
    }, [data, t.obter]);
    for (const [faixa, [data, anos]] of Object.entries(NASCIMENTO)) {
      expect(await ler(data), faixa).toEqual([['faixa', faixa], ['idadeAnos', anos],
        ...t.campos.map((campo, i) => [campo, t[faixa][i]])]);
    }
    // without a stored birth date the settings are an adult's of 25
    expect(await ler(null)).toEqual([['faixa', 'adulto'], ['idadeAnos', 25], ...t.campos.map((campo, i) => [campo, t.adulto[i]])]);
  });
}
