// The rule-based observer: patterns, likelihood updates, alerts and its report,
// fed through the page's own salvarResultadoTeste.
const { test, expect } = require('../support/fixtures');

const TESTES = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];
const HOJE = '2026-03-09T12:00:00-03:00';

// Stand-in for the form's age function, used only while formulario.js does
// not define its own (a function declaration there replaces this one).
const IDADE_STANDIN = `window.calcularIdade = function (data) {
  if (!data) return null;
  const [y, m, d] = String(data).split('-').map(Number);
  const hoje = new Date();
  let years = hoje.getFullYear() - y;
  if (hoje.getMonth() + 1 < m || (hoje.getMonth() + 1 === m && hoje.getDate() < d)) years -= 1;
  return isFinite(years) ? { years, months: 0, days: 0 } : null;
};`;

async function abrir(openPage, page, options = {}) {
  await page.clock.install({ time: new Date(HOJE) });
  await page.clock.resume();
  await page.addInitScript(IDADE_STANDIN);
  return openPage(options);
}

// Saves each record through the global and returns the observer state after each one.
function salvarSerie(page, serie) {
  return page.evaluate((s) => s.map(([chave, dados]) => {
    salvarResultadoTeste(chave, dados);
    const p = iaObservadora.perfil;
    return {
      n: p.testesRealizados,
      probs: { ...p.probabilidades },
      confianca: p.confianca,
      diag: p.diagnosticoSugerido,
      alertas: p.alertas.map((a) => ({ ...a })),
    };
  }), serie);
}

function expectProbs(actual, expected) {
  for (const [k, v] of Object.entries(expected)) expect(actual[k], k).toBeCloseTo(v, 4);
}

const ADULTO_NORMAL = { tempoMedio: 500, taxaAcerto: 95, erros: 0, acertos: 50, omissoes: 0, totalAlvos: 50, statusTeste: 'CONCLUÍDO' };

test('an adult with steady good answers: Normal rises under its cap and the alerts come in their order', async ({ openPage, page }) => {
  const { consoleLines } = await abrir(openPage, page);
  const passos = await salvarSerie(page, TESTES.map((t) => [t, ADULTO_NORMAL]));

  expectProbs(passos[0].probs, { TDAH: 0.0658, TDI: 0.0132, Normal: 0.8333, Ansiedade: 0.0877 });
  expect(passos.map((p) => p.probs.Normal).map((v) => +v.toFixed(4))).toEqual([0.8333, 0.8841, 0.9065, 0.9174, 0.9234]);
  expect(passos.map((p) => +p.probs.Ansiedade.toFixed(4))).toEqual([0.0877, 0.0816, 0.0779, 0.0752, 0.0731]);
  for (const p of passos) {
    expect(p.diag).toBe('Normal');
    expect(p.confianca).toBe(p.probs.Normal);
    expect(Object.values(p.probs).reduce((a, b) => a + b)).toBeCloseTo(1, 10);
  }
  expect(passos.map((p) => p.alertas.length)).toEqual([0, 1, 2, 3, 4]);

  const alertas = passos[4].alertas;
  expect(alertas.map((a) => Object.keys(a))).toEqual(Array(4).fill(['teste', 'confianca', 'diagnostico', 'texto', 'timestamp']));
  expect(alertas.map(({ teste, confianca, diagnostico, texto }) => ({ teste, confianca, diagnostico, texto }))).toEqual([
    { teste: 2, confianca: 88, diagnostico: 'Normal', texto: 'Performance dentro da normalidade (88% confiança). Continuar monitoramento.' },
    { teste: 3, confianca: 91, diagnostico: 'Normal', texto: 'Funcionamento atencional adequado (91% confiança). Perfil compatível com desenvolvimento típico.' },
    { teste: 4, confianca: 92, diagnostico: 'Normal', texto: 'Funcionamento cognitivo dentro da normalidade (92% confiança). Capacidades atencionais preservadas.' },
    { teste: 5, confianca: 92, diagnostico: 'Normal', texto: 'Funcionamento cognitivo dentro da normalidade (92% confiança). Capacidades atencionais preservadas.' },
  ]);
  expect(alertas[0].timestamp).toMatch(/^09\/03\/2026,? \d{2}:\d{2}:\d{2}$/);

  expect(consoleLines.filter((l) => l.startsWith('🚨'))).toEqual(alertas.map((a) => `🚨 ALERTA IA (${a.confianca}%): ${a.texto}`));
  // Store first, then the observer, for every save.
  const i = consoleLines.indexOf('📊 Salvando resultado do teste: concentrada');
  expect(consoleLines.slice(i, i + 3).map((l) => l.split(':')[0])).toEqual(['📊 Salvando resultado do teste', '✅ Resultado salvo', '🤖 IA observando resultado do teste']);
  expect(consoleLines).toContain('🤖 IA observando resultado do teste: concentrada');
  expect(consoleLines.filter((l) => l.startsWith('📊 Padrão detectado:'))).toHaveLength(5);
  expect(consoleLines.filter((l) => l.startsWith('📈 Probabilidades atualizadas:'))).toHaveLength(5);
});

test('the levels are tied to exact counts: a late confidence gives no earlier level, and only c above the bar raises one', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const neutro = { tempoMedio: 500, taxaAcerto: 75, erros: 0, acertos: 20, omissoes: 0, totalAlvos: 20 };
  const passos = await salvarSerie(page, [
    // An administered run with no answers: the same figures a placeholder would give, but measured.
    ['concentrada', { acertos: 0, erros: 0, omissoes: 0, taxaAcerto: 0, tempoMedio: 0, statusTeste: 'CONCLUÍDO' }],
    ['seletiva', neutro],
    ['dividida', neutro],
    ['alternada', neutro],
    ['sustentada', { tempoMedio: 350, taxaAcerto: 85, erros: 8, acertos: 40, omissoes: 0, totalAlvos: 40 }],
  ]);
  [0.775, 0.775, 0.775, 0.775, 0.8650].forEach((c, i) => expect(passos[i].confianca).toBeCloseTo(c, 4));
  expect(passos.map((p) => p.diag)).toEqual(Array(5).fill('TDAH'));
  expect(passos.map((p) => p.alertas.length)).toEqual([0, 1, 2, 2, 3]);
  expect(passos[4].alertas.map((a) => [a.teste, a.confianca, a.texto])).toEqual([
    [2, 77, 'Padrão inicial sugere possível TDAH (77% confiança). Observar impulsividade e desatenção nos próximos testes.'],
    [3, 77, 'Os testes executados revelam padrão compatível com TDAH (77% confiança). Recomenda-se continuar para confirmação.'],
    [5, 87, 'Padrão consistente altamente compatível com TDAH (87% confiança). Sugestão: avaliação clínica complementar.'],
  ]);
});

test('the "Perfil TDAH" records saved one by one never pass a bar: no alert', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const passos = await page.evaluate(() => {
    gerarDadosSimuladosTDAH();
    const registros = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'].map((t) => [t, window.resultadosQOA[t]]);
    return registros.map(([t, r]) => {
      salvarResultadoTeste(t, r);
      return { tdah: iaObservadora.perfil.probabilidades.TDAH, padrao: { ...iaObservadora.perfil.padroes[t] }, alertas: iaObservadora.perfil.alertas.length };
    });
  });
  expect(passos.map((p) => +p.tdah.toFixed(4))).toEqual([0.5371, 0.5916, 0.6855, 0.6856, 0.6035]);
  expect(passos.map((p) => p.alertas)).toEqual([0, 0, 0, 0, 0]);
  // The selective record counts lions, not targets: its omissions read as fatigue.
  expect(passos[1].padrao.fadiga).toBe(true);
  expect(passos[3].padrao).toMatchObject({ velocidade: 'LENTA', precisao: 'ADEQUADA', fadiga: false });
  expect(passos[4].padrao).toMatchObject({ fadiga: true, negligencia: true, impulsividade: false });
});

// One observation from the initial state.
const PRIMEIRA_OBSERVACAO = [
  {
    caso: 'an administered run without a single answer',
    dados: { acertos: 0, erros: 0, omissoes: 0, taxaAcerto: 0, tempoMedio: 0, statusTeste: 'CONCLUÍDO' },
    padrao: { velocidade: 'MUITO_RAPIDA', precisao: 'MUITO_BAIXA', consistencia: 'BAIXA', fadiga: false, impulsividade: false, negligencia: false },
    fatores: { TDAH: 4.5, TDI: 1.5, Normal: 0.03, Ansiedade: 1 },
    probs: { TDAH: 0.775, TDI: 0.0861, Normal: 0.0241, Ansiedade: 0.1148 },
    diag: 'TDAH',
  },
  {
    caso: 'the slow, imprecise, inconsistent triad',
    dados: { tempoMedio: 1300, taxaAcerto: 50, erros: 10, acertos: 20, omissoes: 5, totalAlvos: 40 },
    padrao: { velocidade: 'MUITO_LENTA', precisao: 'MUITO_BAIXA', consistencia: 'BAIXA', fadiga: false, impulsividade: false },
    fatores: { TDAH: 1.8, TDI: 6.25, Normal: 0.04, Ansiedade: 1 },
    probs: { TDI: 0.4398, TDAH: 0.38 },
    diag: 'TDI',
  },
  {
    caso: 'a fast, impulsive record without totalAlvos',
    dados: { tempoMedio: 350, taxaAcerto: 85, erros: 8, acertos: 40, omissoes: 2 },
    padrao: { velocidade: 'MUITO_RAPIDA', precisao: 'BOA', impulsividade: true, fadiga: true },
    fatores: { TDAH: 13.5, TDI: 0.35, Normal: 0.054, Ansiedade: 2 },
    probs: { TDAH: 0.7882 },
    diag: 'TDAH',
  },
  {
    caso: 'a record with no fields at all',
    dados: {},
    padrao: { velocidade: 'MUITO_RAPIDA', precisao: 'MUITO_BAIXA', consistencia: 'BAIXA', fadiga: false, impulsividade: false, negligencia: false },
    fatores: { TDAH: 4.5, TDI: 1.5, Normal: 0.03, Ansiedade: 1 },
    probs: { TDAH: 0.775 },
    diag: 'TDAH',
  },
  {
    caso: 'a divided-attention record (split counts, no acertos or erros)',
    dados: { acertosVisuais: 14, acertosAuditivos: 13, errosVisuais: 9, errosAuditivos: 9, omissoesVisuais: 1, omissoesAuditivas: 2, totalAcertos: 27, taxaAcerto: 90, tempoMedio: 350 },
    padrao: { velocidade: 'MUITO_RAPIDA', precisao: 'EXCELENTE', consistencia: 'BAIXA', fadiga: false, impulsividade: false },
    fatores: { TDAH: 1.25, TDI: 0.3, Normal: 0.6, Ansiedade: 1 },
    diag: 'Normal',
  },
  {
    caso: 'slow with good precision and neglect',
    dados: { tempoMedio: 1250, taxaAcerto: 82, erros: 3, acertos: 40, omissoes: 2, totalAlvos: 40, negligencias: 4 },
    padrao: { velocidade: 'MUITO_LENTA', precisao: 'BOA', consistencia: 'BOA', negligencia: true },
    fatores: { TDAH: 1, TDI: 1.2 * 0.5 * 1.5, Normal: 0.4 * 1.5 * 0.3, Ansiedade: 1 },
  },
];

for (const c of PRIMEIRA_OBSERVACAO) {
  test(`first observation of ${c.caso}`, async ({ openPage, page }) => {
    await abrir(openPage, page);
    const r = await page.evaluate((dados) => {
      const padrao = analisarPadraoTeste('concentrada', dados);
      const fatores = calcularFatoresLikelihood(padrao);
      salvarResultadoTeste('concentrada', dados);
      const p = iaObservadora.perfil;
      return { padrao, fatores, probs: { ...p.probabilidades }, diag: p.diagnosticoSugerido, guardado: p.padroes.concentrada, alertas: p.alertas.length };
    }, c.dados);
    expect(r.padrao).toMatchObject({ ...c.padrao, modoEntrada: 'teclado', alternanciasModo: 0 });
    expect(Object.keys(r.padrao)).toEqual(['velocidade', 'precisao', 'consistencia', 'fadiga', 'impulsividade', 'negligencia', 'modoEntrada', 'alternanciasModo']);
    expect(r.guardado).toEqual(r.padrao);
    expectProbs(r.fatores, c.fatores);
    if (c.probs) expectProbs(r.probs, c.probs);
    if (c.diag) expect(r.diag).toBe(c.diag);
    expect(r.alertas).toBe(0);
  });
}

// Records that hold no measurement, shaped as the control buttons and the tests store them.
const SEM_MEDIDA = [
  { caso: 'a "BYPASSADO" placeholder', rotulo: 'NÃO APLICADO', dados: { statusTeste: 'BYPASSADO', abandonado: true, acertos: 0, erros: 0, omissoes: 0, taxaAcerto: 0, tempoMedio: 0 } },
  { caso: 'a "PARADO" partial', rotulo: 'INTERROMPIDO', dados: { acertos: 3, erros: 9, omissoes: 1, totalTentativas: 13, taxaAcerto: 23.1, tempoMedio: 350, abandonado: true, statusTeste: 'PARADO' } },
  { caso: 'an "ABANDONADO" partial', rotulo: 'INTERROMPIDO', dados: { acertosVisuais: 3, acertosAuditivos: 1, totalAcertos: 4, taxaAcerto: 50, tempoMedio: 300, abandonado: true, statusTeste: 'ABANDONADO' } },
  { caso: 'a record the test stored on finishing after a stop', rotulo: 'INTERROMPIDO', dados: { taxaAcerto: 0, acertos: 0, erros: 0, omissoes: 24, totalAlvos: 24, tempoMedio: 0, statusTeste: 'CONCLUÍDO', interrompido: true } },
];

// The observer's whole state and report, as plain data.
function estadoObservador(page) {
  return page.evaluate(() => JSON.parse(JSON.stringify({ perfil: iaObservadora.perfil, relatorio: obterRelatorioIA() })));
}

test('a record that holds no measurement leaves the observer as it was, first or later in the battery', async ({ openPage, page }) => {
  const { consoleLines } = await abrir(openPage, page);
  const inicial = await estadoObservador(page);
  expect(inicial.relatorio).toEqual({ testesAnalisados: 0, diagnosticoSugerido: null, confianca: 0, probabilidades: {}, alertas: [], padroes: {} });
  for (const c of SEM_MEDIDA) {
    await test.step(c.caso, async () => {
      await page.evaluate(() => resetIA());
      await page.evaluate((dados) => salvarResultadoTeste('concentrada', dados), c.dados);
      expect(await estadoObservador(page), 'as the first record').toEqual(inicial);
      expect(consoleLines).toContain(`🤖 IA observadora: concentrada ${c.rotulo}, fora da análise`);

      // After two analysed runs (one alert raised), the record changes nothing either.
      await page.evaluate((d) => { salvarResultadoTeste('seletiva', { ...d }); salvarResultadoTeste('dividida', { ...d }); }, ADULTO_NORMAL);
      const antes = await estadoObservador(page);
      expect(antes.relatorio.alertas).toHaveLength(1);
      await page.evaluate((dados) => salvarResultadoTeste('alternada', dados), c.dados);
      expect(await estadoObservador(page), 'after two analysed runs').toEqual(antes);
    });
  }
  expect(consoleLines.filter((l) => l.startsWith('🤖 IA observando resultado do teste:'))).toHaveLength(2 * SEM_MEDIDA.length);
});

test('five administered tests with passed-over screens and a repeated save: "Testes analisados: 5"', async ({ openPage, page }) => {
  const { consoleLines } = await abrir(openPage, page);
  const r = await page.evaluate((d) => {
    const novo = () => ({ ...d });
    salvarResultadoTeste('concentrada', novo());
    // seletiva and alternada were passed over, then gone back to and run: each start first stores the placeholder.
    window._testesNavegadosSemIniciar = ['seletiva'];
    marcarBypassados();
    salvarResultadoTeste('seletiva', novo());
    salvarResultadoTeste('dividida', novo());
    window._testesNavegadosSemIniciar = ['alternada'];
    marcarBypassados();
    salvarResultadoTeste('alternada', novo());
    const sustentada = novo();
    salvarResultadoTeste('sustentada', sustentada);
    salvarResultadoTeste('sustentada', sustentada);
    const rel = obterRelatorioIA();
    return {
      rel: { testesAnalisados: rel.testesAnalisados, confianca: rel.confianca, diag: rel.diagnosticoSugerido, alertas: rel.alertas.map((a) => a.teste) },
      normal: iaObservadora.perfil.probabilidades.Normal,
      linha: secaoObservadoraRelatorio(resultadosQOA.paciente, resultadosQOA)[1].text,
    };
  }, ADULTO_NORMAL);
  expect(r.rel).toEqual({ testesAnalisados: 5, confianca: 92, diag: 'Normal', alertas: [2, 3, 4, 5] });
  // The same figures as five saves of the five runs alone.
  expect(r.normal).toBeCloseTo(0.9234, 4);
  expect(r.linha).toBe('Confiabilidade: 92% | Testes analisados: 5');
  expect(consoleLines.filter((l) => l.startsWith('🤖 IA observando resultado do teste:'))).toHaveLength(5);
  expect(consoleLines.filter((l) => l.endsWith('NÃO APLICADO, fora da análise'))).toHaveLength(2);
});

test('the battery passed over test by test: no analysed test, no profile, no probabilities, no observer section', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const r = await page.evaluate(() => {
    // Left with skip while running: the partials, the complete "ABANDONADO" records of
    // concentrada and seletiva, and sustentada's own record after an earlier stop.
    salvarResultadoTeste('concentrada', { acertos: 0, erros: 0, omissoes: 3, totalTentativas: 3, taxaAcerto: 0, tempoMedio: 0, temposReacao: [], abandonado: true, statusTeste: 'ABANDONADO' });
    salvarResultadoTeste('concentrada', { acertos: 0, erros: 0, omissoes: 60, totalTentativas: 60, taxaAcerto: 0, tempoMedio: 0, abandonado: true, statusTeste: 'ABANDONADO' });
    salvarResultadoTeste('seletiva', { acertos: 0, erros: 1, omissoes: 2, totalLeoes: 2, taxaAcerto: 0, tempoMedio: 0, abandonado: true, statusTeste: 'ABANDONADO' });
    salvarResultadoTeste('seletiva', { acertos: 0, erros: 1, omissoes: 33, totalLeoes: 33, taxaAcerto: 0, tempoMedio: 0, abandonado: true, statusTeste: 'ABANDONADO' });
    window._testesNavegadosSemIniciar = ['dividida', 'alternada'];
    marcarBypassados();
    salvarResultadoTeste('sustentada', { taxaAcerto: 0, acertos: 0, erros: 1, omissoes: 0, totalAlvos: 0, tempoMedio: 0, abandonado: true, statusTeste: 'PARADO' });
    salvarResultadoTeste('sustentada', { acertos: 0, erros: 1, omissoes: 24, totalAlvos: 24, taxaAcerto: 0, tempoMedio: 0, statusTeste: 'CONCLUÍDO', interrompido: true });
    return { rel: JSON.parse(JSON.stringify(obterRelatorioIA())), secao: secaoObservadoraRelatorio(resultadosQOA.paciente, resultadosQOA), n: iaObservadora.perfil.testesRealizados };
  });
  expect(r.rel).toEqual({ testesAnalisados: 0, diagnosticoSugerido: null, confianca: 0, probabilidades: {}, alertas: [], padroes: {} });
  expect(r.n).toBe(0);
  expect(r.secao).toEqual([]);
});

test('speed and precision bounds, and the omission bar, at their edges', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const r = await page.evaluate(() => ({
    velocidade: [0, 399.9, 400, 599, 600, 799, 800, 1199, 1200, 5000].map(classificarVelocidade),
    precisao: [100, 90, 89.9, 80, 79.99, 70, 69.9, 60, 59.9, 0].map(classificarPrecisao),
    consistencia: [[0, 11], [0, 10], [1, 11], [2, 20], [3, 20], [4, 20], [1, 0]].map(([erros, acertos]) => calcularConsistencia({ erros, acertos })),
    fadiga: [12, 13].map((omissoes) => detectarFadiga({ omissoes, totalAlvos: 40 })),
    negligencia: [3, 4].map((negligencias) => detectarNegligencia({ negligencias })),
    impulsividade: [[399, 6], [399, 5], [400, 6]].map(([tempoMedio, erros]) => detectarImpulsividade({ tempoMedio, erros })),
  }));
  expect(r).toEqual({
    velocidade: ['MUITO_RAPIDA', 'MUITO_RAPIDA', 'RAPIDA', 'RAPIDA', 'NORMAL', 'NORMAL', 'LENTA', 'LENTA', 'MUITO_LENTA', 'MUITO_LENTA'],
    precisao: ['EXCELENTE', 'EXCELENTE', 'BOA', 'BOA', 'ADEQUADA', 'ADEQUADA', 'BAIXA', 'BAIXA', 'MUITO_BAIXA', 'MUITO_BAIXA'],
    consistencia: ['ALTA', 'BOA', 'BOA', 'MODERADA', 'MODERADA', 'BAIXA', 'BAIXA'],
    fadiga: [false, true],
    negligencia: [false, true],
    impulsividade: [true, false, false],
  });
});

// Birth dates relative to HOJE (2026-03-09).
const FAIXAS = [
  { caso: 'no stored birth date', data: null, faixa: 'adulto', v: ['RAPIDA', 'NORMAL', 'NORMAL', 'LENTA'], impulsivo: false },
  { caso: '5 years', data: '2020-06-01', faixa: 'crianca', v: ['MUITO_RAPIDA', 'RAPIDA', 'RAPIDA', 'NORMAL'], impulsivo: true },
  { caso: '12 years', data: '2013-03-10', faixa: 'crianca', v: ['MUITO_RAPIDA', 'RAPIDA', 'RAPIDA', 'NORMAL'], impulsivo: true },
  { caso: '13 years', data: '2013-03-09', faixa: 'adulto', v: ['RAPIDA', 'NORMAL', 'NORMAL', 'LENTA'], impulsivo: false },
  { caso: '59 years', data: '1966-03-10', faixa: 'adulto', v: ['RAPIDA', 'NORMAL', 'NORMAL', 'LENTA'], impulsivo: false },
  { caso: '60 years', data: '1966-03-09', faixa: 'idoso', v: ['MUITO_RAPIDA', 'RAPIDA', 'NORMAL', 'NORMAL'], impulsivo: true },
  { caso: 'an unreadable date', data: 'abc', faixa: 'adulto', v: ['RAPIDA', 'NORMAL', 'NORMAL', 'LENTA'], impulsivo: false },
];
// The band is read from storage at each classification (next test), so the
// cases run in one page with the stored date set, or removed, before each.
test('age bands and their limits, one stored birth date after another', async ({ openPage, page }) => {
  await abrir(openPage, page);
  for (const f of FAIXAS) {
    await test.step(`age band with ${f.caso}: ${f.faixa} limits`, async () => {
      const r = await page.evaluate((data) => {
        if (data === null) localStorage.removeItem('dataNascimento');
        else localStorage.setItem('dataNascimento', data);
        return {
          faixa: obterFaixaEtariaIA(),
          v: [450, 650, 720, 900].map(classificarVelocidade),
          impulsivo: detectarImpulsividade({ tempoMedio: 450, erros: 6 }),
        };
      }, f.data);
      expect(r, f.caso).toEqual({ faixa: f.faixa, v: f.v, impulsivo: f.impulsivo });
    });
  }
});

test('the band follows the stored date at each classification', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const r = await page.evaluate(() => {
    const antes = classificarVelocidade(450);
    localStorage.setItem('dataNascimento', '2019-01-01');
    return [antes, classificarVelocidade(450)];
  });
  expect(r).toEqual(['RAPIDA', 'MUITO_RAPIDA']);
});

test('equal highest probabilities choose the later key', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const neutro = { velocidade: 'RAPIDA', precisao: 'ADEQUADA', consistencia: 'ALTA', fadiga: false, impulsividade: false, negligencia: false };
  const r = await page.evaluate((padrao) => [
    { TDAH: 0.4, TDI: 0.4, Normal: 0.1, Ansiedade: 0.1 },
    { TDAH: 0.25, TDI: 0.25, Normal: 0.25, Ansiedade: 0.25 },
    { TDAH: 0.45, TDI: 0.05, Normal: 0.45, Ansiedade: 0.05 },
    { TDAH: 0.5, TDI: 0.3, Normal: 0.1, Ansiedade: 0.1 },
  ].map((probs) => {
    iaObservadora.perfil.probabilidades = probs;
    atualizarProbabilidades(padrao);
    return [iaObservadora.perfil.diagnosticoSugerido, iaObservadora.perfil.confianca];
  }), neutro);
  expect(r.map(([d]) => d)).toEqual(['TDI', 'Ansiedade', 'Normal', 'TDAH']);
  expect(r[0][1]).toBeCloseTo(0.4, 10);
});

test('a key saved again: a new administered run is analysed, the same record or one the store refused is not', async ({ openPage, page }) => {
  const { consoleLines } = await abrir(openPage, page);
  const r = await page.evaluate(() => {
    const rapido = { statusTeste: 'CONCLUÍDO', acertos: 30, erros: 0, taxaAcerto: 95, tempoMedio: 500 };
    salvarResultadoTeste('concentrada', { statusTeste: 'CONCLUÍDO', acertos: 2, erros: 0, taxaAcerto: 10, tempoMedio: 1500 });
    salvarResultadoTeste('concentrada', rapido);
    const duasAplicacoes = iaObservadora.perfil.testesRealizados;
    const probs = { ...iaObservadora.perfil.probabilidades };
    salvarResultadoTeste('concentrada', rapido);
    const mesmoRegistro = { n: iaObservadora.perfil.testesRealizados, mudou: JSON.stringify(iaObservadora.perfil.probabilidades) !== JSON.stringify(probs) };
    // The store keeps an abandoned run against a later record: that record is not the test's result.
    salvarResultadoTeste('seletiva', { statusTeste: 'ABANDONADO', acertos: 2, erros: 0, taxaAcerto: 10, tempoMedio: 1500 });
    salvarResultadoTeste('seletiva', { statusTeste: 'CONCLUÍDO', acertos: 30, erros: 0, taxaAcerto: 95, tempoMedio: 500 });
    const p = iaObservadora.perfil;
    return { duasAplicacoes, mesmoRegistro, n: p.testesRealizados, chaves: Object.keys(p.padroes), padrao: p.padroes.concentrada, guardado: window.resultadosQOA.seletiva.statusTeste };
  });
  expect(r.duasAplicacoes).toBe(2);
  expect(r.mesmoRegistro).toEqual({ n: 2, mudou: false });
  expect(r.n).toBe(2);
  expect(r.chaves).toEqual(['concentrada']);
  expect(r.padrao).toMatchObject({ velocidade: 'RAPIDA', precisao: 'EXCELENTE', consistencia: 'ALTA' });
  expect(r.guardado).toBe('ABANDONADO');
  expect(consoleLines).toContain('⛔ seletiva: já salvo como ABANDONADO, ignorando sobrescrita');
  expect(consoleLines).toContain('🤖 IA observadora: concentrada já analisado');
  expect(consoleLines).toContain('🤖 IA observadora: seletiva INTERROMPIDO, fora da análise');
  expect(consoleLines).toContain('🤖 IA observadora: seletiva não guardado, fora da análise');
  expect(consoleLines.filter((l) => l.startsWith('🤖 IA observando resultado do teste:'))).toHaveLength(2);
});

test('the save wrapper: store first, observer after, nothing returned; a store failure stops the call before the observer', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const r = await page.evaluate(() => {
    const retorno = salvarResultadoTeste('concentrada', { acertos: 1, taxaAcerto: 50, tempoMedio: 700 });
    // A record the observer cannot read (null) still leaves the save intact.
    salvarResultadoTeste('seletiva', null);
    const n = iaObservadora.perfil.testesRealizados;
    const salvo = window.resultadosQOA;
    Object.defineProperty(window, 'resultadosQOA', { configurable: true, get() { throw new Error('falha do armazenamento'); } });
    let erro = null;
    try { salvarResultadoTeste('dividida', { taxaAcerto: 90 }); } catch (e) { erro = e.message; }
    Object.defineProperty(window, 'resultadosQOA', { configurable: true, writable: true, value: salvo });
    return { retorno: retorno === undefined, n, depois: iaObservadora.perfil.testesRealizados, erro, seletiva: salvo.seletiva, padrao: iaObservadora.perfil.padroes.seletiva };
  });
  // The null record is stored as given and holds nothing to analyse.
  expect(r).toMatchObject({ retorno: true, n: 1, depois: 1, erro: 'falha do armazenamento', seletiva: null });
  expect(r.padrao).toBeUndefined();
});

test('the report before any save, and after saves: rounded figures over the observer\'s own lists', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const r = await page.evaluate((dados) => {
    const vazio = JSON.parse(JSON.stringify(obterRelatorioIA()));
    const vazioOrdem = Object.keys(vazio);
    for (const t of ['concentrada', 'seletiva']) salvarResultadoTeste(t, dados);
    const cheio = obterRelatorioIA();
    return {
      vazio, vazioOrdem, cheioProbs: Object.keys(cheio.probabilidades),
      cheio: { ...cheio, alertas: cheio.alertas.length, padroes: Object.keys(cheio.padroes) },
      mesmaLista: cheio.alertas === iaObservadora.perfil.alertas,
      mesmoMapa: cheio.padroes === iaObservadora.perfil.padroes,
      noWindow: window.obterRelatorioIA === obterRelatorioIA && typeof window.iaObservarTeste === 'function' && typeof window.resetIA === 'function',
    };
  }, ADULTO_NORMAL);
  expect(r.vazioOrdem).toEqual(['testesAnalisados', 'diagnosticoSugerido', 'confianca', 'probabilidades', 'alertas', 'padroes']);
  expect(r.cheioProbs).toEqual(['TDAH', 'TDI', 'Normal', 'Ansiedade']);
  // Before any analysed test the starting values are no finding: no probabilities, no profile.
  expect(r.vazio).toEqual({ testesAnalisados: 0, diagnosticoSugerido: null, confianca: 0, probabilidades: {}, alertas: [], padroes: {} });
  // Normal 0.8841, Ansiedade 0.0816, TDAH 0.0306, TDI 0.0037.
  expect(r.cheio).toEqual({ testesAnalisados: 2, diagnosticoSugerido: 'Normal', confianca: 88, probabilidades: { TDAH: 3, TDI: 0, Normal: 88, Ansiedade: 8 }, alertas: 1, padroes: ['concentrada', 'seletiva'] });
  expect(r.mesmaLista && r.mesmoMapa && r.noWindow).toBe(true);
});

test('resetIA starts over from the initial values; the page never calls it', async ({ openPage, page }) => {
  const { consoleLines } = await abrir(openPage, page);
  expect(consoleLines).toContain('🤖 IA Observadora Híbrida carregada - Sistema QOA 2.4.0');
  const r = await page.evaluate((dados) => {
    salvarResultadoTeste('concentrada', dados);
    salvarResultadoTeste('seletiva', dados);
    const antigo = iaObservadora.perfil;
    resetIA();
    return { novo: iaObservadora.perfil !== antigo, perfil: iaObservadora.perfil, ordem: Object.keys(iaObservadora.perfil) };
  }, ADULTO_NORMAL);
  expect(r.novo).toBe(true);
  expect(r.ordem).toEqual(['testesRealizados', 'padroes', 'probabilidades', 'alertas', 'confianca', 'diagnosticoSugerido']);
  expect(r.perfil).toEqual({ testesRealizados: 0, padroes: {}, probabilidades: { TDAH: 0.15, TDI: 0.05, Normal: 0.7, Ansiedade: 0.1 }, alertas: [], confianca: 0, diagnosticoSugerido: null });
  expect(consoleLines.filter((l) => l === '🤖 IA Observadora resetada')).toHaveLength(1);
});

test('gerarTextoAlerta fills the percentage rounded halves up', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const r = await page.evaluate(() => [
    gerarTextoAlerta('TDI', 0.625, 'INICIAL'),
    gerarTextoAlerta('Ansiedade', 0.8649, 'CONFIRMADO'),
    gerarTextoAlerta('TDI', 0.76, 'PROVAVEL'),
    gerarTextoAlerta('Normal', 0.575, 'INICIAL'),
    gerarTextoAlerta('Normal', 0.5749, 'INICIAL'),
  ]);
  expect(r).toEqual([
    'Detectada lentificação cognitiva (63% confiança). Investigar possível Transtorno do Desenvolvimento Intelectual.',
    'Ansiedade significativamente impactando performance (86% confiança). Intervenção psicológica recomendada.',
    'Os testes executados até aqui revelam padrão de lentidão de reação compatível com hipótese diagnóstica de TDI (76% confiança). Contudo, há necessidade de maior esclarecimento.',
    // 0.575 × 100 is 57.49999… in binary; a half still rounds up.
    'Performance dentro da normalidade (58% confiança). Continuar monitoramento.',
    'Performance dentro da normalidade (57% confiança). Continuar monitoramento.',
  ]);
});

test('the report rounds each probability halves up on its own, so the sum may differ from 100', async ({ openPage, page }) => {
  await abrir(openPage, page);
  const r = await page.evaluate(() => {
    Object.assign(iaObservadora.perfil, { testesRealizados: 1, probabilidades: { TDAH: 0.145, TDI: 0.285, Normal: 0.5, Ansiedade: 0.07 }, confianca: 0.5, diagnosticoSugerido: 'Normal' });
    const { probabilidades, confianca } = obterRelatorioIA();
    return { probabilidades, confianca };
  });
  expect(r).toEqual({ probabilidades: { TDAH: 15, TDI: 29, Normal: 50, Ansiedade: 7 }, confianca: 50 });
});
