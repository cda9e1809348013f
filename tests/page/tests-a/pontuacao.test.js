// The five tests' scoring as pure functions of a run's state: counts and rates, the same
// numbers the finishes store and the control buttons' partial records carry.
const { test, expect } = require('../support/fixtures');
const { abrirTeste } = require('./apoio');

const CASOS = [
  {
    caso: 'concentrada: hits, errors and omissions by trial; times of the answered trials only; SD from two times on',
    chave: 'concentrada',
    estado: { tentativas: [
      { correct: 1, error: 0, omitted: false, rt: 300 }, { correct: 0, error: 1, omitted: false, rt: 500 },
      { correct: 0, error: 0, omitted: true, rt: null }, { correct: 1, error: 0, omitted: false, rt: 400 },
    ] },
    esperado: { acertos: 2, erros: 1, omissoes: 1, totalTentativas: 4, acuracia: 0.5, taxaAcerto: 50,
      tempos: [300, 500, 400], tempoMedio: 400, variabilidadeRT: 81.64965809277261 },
  },
  {
    caso: 'concentrada: one time has variability 0; no trial gives zeros',
    chave: 'concentrada',
    estado: { tentativas: [{ correct: 1, error: 0, omitted: false, rt: 250 }] },
    esperado: { acertos: 1, erros: 0, omissoes: 0, totalTentativas: 1, acuracia: 1, taxaAcerto: 100, tempos: [250], tempoMedio: 250, variabilidadeRT: 0 },
  },
  {
    caso: 'seletiva: omissions are lions not hit; false-alarm and omission rates; coefficient of variation',
    chave: 'seletiva',
    estado: { acertos: 6, erros: 2, totalLeoes: 8, tempos: [300, 350, 400, 450, 500, 550] },
    esperado: { acertos: 6, erros: 2, omissoes: 2, totalLeoes: 8, taxaAcerto: 75, taxaAlarme: 25, taxaOmissao: 25,
      tempoMedio: 425, cv: 20.09206032541098 },
  },
  {
    caso: 'seletiva: no lion and no press: every rate 0',
    chave: 'seletiva',
    estado: { acertos: 0, erros: 0, totalLeoes: 0, tempos: [] },
    esperado: { acertos: 0, erros: 0, omissoes: 0, totalLeoes: 0, taxaAcerto: 0, taxaAlarme: 0, taxaOmissao: 0, tempoMedio: 0, cv: 0 },
  },
  {
    caso: 'dividida: the record rate is the mean of the two channel rates, the partial rate one pooled rate',
    chave: 'dividida',
    estado: { acertosVisuais: 3, acertosAuditivos: 1, errosVisuais: 1, errosAuditivos: 0, omissoesVisuais: 2, omissoesAuditivas: 1,
      temposVisuais: [400, 500], temposAuditivos: [600] },
    esperado: { totalAcertos: 4, taxaVisual: 50, taxaAuditiva: 50, taxaAcerto: 50, taxaConjunta: 50, tempoMedio: 500 },
  },
  {
    caso: 'dividida: channels apart',
    chave: 'dividida',
    estado: { acertosVisuais: 9, acertosAuditivos: 3, errosVisuais: 0, errosAuditivos: 1, omissoesVisuais: 1, omissoesAuditivas: 6,
      temposVisuais: [], temposAuditivos: [] },
    esperado: { totalAcertos: 12, taxaVisual: 90, taxaAuditiva: 30, taxaAcerto: 60, taxaConjunta: 60, tempoMedio: 0 },
  },
  {
    caso: 'alternada: the rate is over the planned targets; none planned gives 0',
    chave: 'alternada',
    estado: { acertos: 45, erros: 3, omissoes: 15, tempos: [400, 500], planejados: 60 },
    esperado: { acertos: 45, erros: 3, omissoes: 15, planejados: 60, taxaAcerto: 75, tempoMedio: 450 },
  },
  {
    caso: 'alternada: no planned target',
    chave: 'alternada',
    estado: { acertos: 2, erros: 0, omissoes: 0, tempos: [], planejados: 0 },
    esperado: { acertos: 2, erros: 0, omissoes: 0, planejados: 0, taxaAcerto: 0, tempoMedio: 0 },
  },
  {
    caso: 'sustentada: errors are impulsive plus oppositional presses; rates unrounded here',
    chave: 'sustentada',
    estado: { acertos: 7, impulsivas: 2, opositorias: 1, omissoes: 9, alvos: 20, tempos: [432.46], negligencias: 4 },
    esperado: { acertos: 7, omissoes: 9, totalAlvos: 20, erros: 3, impulsividade: 2, negligencias: 4, taxaAcerto: 35, tempoMedio: 432.46 },
  },
];

test('scoring of each test, case by case', async ({ page, openPage }) => {
  await abrirTeste(page, openPage);
  const obtidos = await page.evaluate((casos) => casos.map((c) => TestesComum.pontuacao[c.chave](c.estado)), CASOS);
  CASOS.forEach((c, i) => {
    const esperado = Object.fromEntries(Object.entries(c.esperado).map(([k, v]) => [k, typeof v === 'number' ? expect.closeTo(v, 9) : v]));
    expect(obtidos[i], c.caso).toEqual(esperado);
  });
});

test('the five-test table: battery order, screens, start buttons, boards, flags and stops', async ({ page, openPage }) => {
  await abrirTeste(page, openPage);
  const r = await page.evaluate(() => ({ tabela: TestesComum.TESTES, telas: ordemTelas.slice(),
    existem: TestesComum.TESTES.map((t) => [t.tela, t.botaoInicio, t.quadro].every((id) => !!document.getElementById(id))),
    paradas: TestesComum.TESTES.map((t) => (t.parar ? typeof window[t.parar] : null)),
    flags: TestesComum.TESTES.map((t) => typeof window[t.flag]) }));
  expect(r.tabela.map((t) => t.chave)).toEqual(['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada']);
  expect(r.tabela.map((t) => t.tela)).toEqual(r.telas);
  expect(r.tabela.map((t) => t.flag)).toEqual(['isTestRunningConc', 'isTestRunningSeletiva', 'isTesteDivididaRunning', 'testeAtivoAlternada', 'testeAtivoSustentada']);
  expect(r.existem).toEqual([true, true, true, true, true]);
  expect(r.paradas).toEqual(['function', 'function', 'function', null, 'function']);
  expect(r.flags).toEqual(['boolean', 'boolean', 'boolean', 'boolean', 'boolean']);
});
