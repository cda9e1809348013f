// Age bands of the five settings functions, and the shared helpers' arithmetic.
const { test, expect } = require('../support/fixtures');
const { abrirTeste } = require('./apoio');

// "Today" is 2026-03-10 (the fake clock of the test screens).
const CASOS = [
  { caso: '5 years', data: '2021-03-10', faixa: 'adulto', anos: 5 },
  { caso: 'exactly 6 years', data: '2020-03-10', faixa: 'crianca', anos: 6 },
  { caso: '12 years 364 days', data: '2013-03-11', faixa: 'crianca', anos: 12 },
  { caso: 'exactly 13 years', data: '2013-03-10', faixa: 'adulto', anos: 13 },
  { caso: '59 years 364 days', data: '1966-03-11', faixa: 'adulto', anos: 59 },
  { caso: 'exactly 60 years', data: '1966-03-10', faixa: 'idoso', anos: 60 },
  { caso: 'no birth date', data: null, faixa: 'adulto', anos: 25 },
  { caso: 'unreadable date', data: 'abc', faixa: 'adulto', anos: 25 },
];

const FUNCOES = ['obterConfigConcentrada', 'obterConfigSeletiva', 'obterConfigDividida', 'obterConfigTeste', 'obterConfigSustentada'];

const CONC = {
  crianca: { numTrials: 40, difference: 12, responseWindow: 2000, fixationDuration: 600, blankDuration: 800, baseLength: 100 },
  idoso: { numTrials: 40, difference: 10, responseWindow: 2500, fixationDuration: 600, blankDuration: 800, baseLength: 100 },
  adulto: { numTrials: 60, difference: 6, responseWindow: 1500, fixationDuration: 500, blankDuration: 600, baseLength: 100 },
};
const SEL = {
  crianca: { duracaoSegundos: 240, intervaloAnimal: 1200, contagemRegressiva: 5, limiarRTRapido: 500, limiarRTNormal: 750, limiarRTLento: 1000 },
  idoso: { duracaoSegundos: 240, intervaloAnimal: 1300, contagemRegressiva: 5, limiarRTRapido: 500, limiarRTNormal: 700, limiarRTLento: 950 },
  adulto: { duracaoSegundos: 270, intervaloAnimal: 1000, contagemRegressiva: 5, limiarRTRapido: 400, limiarRTNormal: 600, limiarRTLento: 800 },
};

test('every settings function takes the same band and years for each age', async ({ page, openPage }) => {
  await abrirTeste(page, openPage, { dataNascimento: null });
  const resultados = await page.evaluate(({ casos, funcoes }) => casos.map(({ data }) => {
    if (data === null) localStorage.removeItem('dataNascimento');
    else localStorage.setItem('dataNascimento', data);
    const porFuncao = {};
    for (const nome of funcoes) {
      const cfg = window[nome]();
      porFuncao[nome] = { chaves: Object.keys(cfg), cfg };
    }
    return porFuncao;
  }), { casos: CASOS, funcoes: FUNCOES });

  resultados.forEach((porFuncao, i) => {
    const { caso, faixa, anos } = CASOS[i];
    expect(Object.keys(porFuncao), caso).toEqual(FUNCOES);
    for (const [nome, { chaves, cfg }] of Object.entries(porFuncao)) {
      expect(chaves.slice(0, 2), `${nome} ${caso}`).toEqual(['faixa', 'idadeAnos']);
      expect({ faixa: cfg.faixa, idadeAnos: cfg.idadeAnos }, `${nome} ${caso}`).toEqual({ faixa, idadeAnos: anos });
    }
    // Whole records, in field order, for the two tests of this suite.
    const conc = porFuncao.obterConfigConcentrada;
    expect(conc.chaves).toEqual(['faixa', 'idadeAnos', ...Object.keys(CONC.adulto)]);
    expect(conc.cfg).toEqual({ faixa, idadeAnos: anos, ...CONC[faixa] });
    const sel = porFuncao.obterConfigSeletiva;
    expect(sel.chaves).toEqual(['faixa', 'idadeAnos', ...Object.keys(SEL.adulto)]);
    expect(sel.cfg).toEqual({ faixa, idadeAnos: anos, ...SEL[faixa] });
  });
});

test('band of unusual ages: future date and non-numbers give adulto', async ({ page, openPage }) => {
  await abrirTeste(page, openPage);
  const r = await page.evaluate(() => [-1, 0, 5.9, 6, 12.99, 13, 59, 60, 120, NaN, undefined, '8'].map((a) => TestesComum.faixaPorIdade(a)));
  expect(r).toEqual(['adulto', 'adulto', 'adulto', 'crianca', 'crianca', 'adulto', 'adulto', 'idoso', 'idoso', 'adulto', 'adulto', 'adulto']);
  const futuro = await page.evaluate(() => { localStorage.setItem('dataNascimento', '2030-01-01'); return obterConfigSeletiva(); });
  expect(futuro.faixa).toBe('adulto');
});

test('sextants, shuffling and statistics of the shared helper', async ({ page, openPage }) => {
  await abrirTeste(page, openPage);
  const r = await page.evaluate(() => {
    const pontos = [[0, 0], [251.99, 0], [252, 0], [503.9, 10], [504, 0], [755, 283.4], [0, 283.5], [252, 283.5], [504, 566]];
    const lista = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
    const copia = lista.slice();
    const emb = TestesComum.embaralhar(lista);
    return {
      sextantes: pontos.map(([x, y]) => TestesComum.sextante(x, y)),
      chaves: Object.keys(TestesComum.sextantesZerados()),
      copiaSext: Object.keys(TestesComum.copiarSextantes({ S6: 2, S1: 1 })),
      intacta: JSON.stringify(lista) === JSON.stringify(copia),
      permutacao: emb.slice().sort((a, b) => a - b),
      mudou: JSON.stringify(emb) !== JSON.stringify(lista),
      mediaVazia: TestesComum.media([]),
      desvioVazio: TestesComum.desvioPadrao([]),
      desvio: TestesComum.desvioPadrao([2, 4, 4, 4, 5, 5, 7, 9]),
      um: TestesComum.desvioPadrao([300]),
      arred: [TestesComum.arredondar1(432.46), TestesComum.arredondar1(0.25), TestesComum.arredondar1(35)],
      conc: shuffleArrayConc(copia).length,
    };
  });
  expect(r.sextantes).toEqual(['S1', 'S1', 'S2', 'S2', 'S3', 'S3', 'S4', 'S5', 'S6']);
  expect(r.chaves).toEqual(['S1', 'S2', 'S3', 'S4', 'S5', 'S6']);
  expect(r.copiaSext).toEqual(['S1', 'S2', 'S3', 'S4', 'S5', 'S6']);
  expect(r.intacta).toBe(true);
  expect(r.permutacao).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  expect(r.mudou).toBe(true);
  expect([r.mediaVazia, r.desvioVazio, r.desvio, r.um]).toEqual([0, 0, 2, 0]);
  expect(r.arred).toEqual([432.5, 0.3, 35]);
  expect(r.conc).toBe(10);
});
