// Simulated data sets and simulated observer analyses, called as a developer
// would from the console.
const { test, expect } = require('../support/fixtures');

const TESTES = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];
const FIM = { abandonado: false, statusTeste: 'CONCLUÍDO' };
const S = (a) => ({ S1: a[0], S2: a[1], S3: a[2], S4: a[3], S5: a[4], S6: a[5] });

// Nested [key, value] pairs: toEqual on these also checks the key order.
function ordered(value) {
  if (Array.isArray(value)) return value.map(ordered);
  if (value && typeof value === 'object') return Object.entries(value).map(([k, v]) => [k, ordered(v)]);
  return value;
}

const NORMAL_REGISTROS = {
  concentrada: { acertos: 52, erros: 6, omissoes: 2, totalTentativas: 60, taxaAcerto: 86.7, tempoMedio: 485, variabilidadeRT: 125, temposReacao: [420, 510, 465, 390, 520, 445, 480, 505, 435, 470], duracaoTeste: 178, faixaEtaria: 'adulto', diferenciaLinhas: 6, janelaResposta: 1500, ...FIM },
  seletiva: { acertos: 28, erros: 4, omissoes: 3, totalLeoes: 31, taxaAcerto: 90.3, tempoMedio: 425, temposReacao: [380, 450, 410, 395, 460, 420, 435, 405, 445, 415], duracaoTeste: 268, faixaEtaria: 'adulto', intervaloAnimal: 1000, quadrantesLeoes: S([5, 6, 5, 5, 5, 5]), acertosPorQuadrante: S([5, 5, 4, 5, 4, 5]), ...FIM },
  dividida: { acertosVisuais: 12, acertosAuditivos: 11, errosVisuais: 2, errosAuditivos: 3, omissoesVisuais: 1, omissoesAuditivas: 1, totalAcertos: 23, taxaAcerto: 76.7, tempoMedio: 520, duracaoTeste: 298, faixaEtaria: 'adulto', intervaloEstimulo: 2000, sextantesDividida: S([3, 2, 3, 2, 3, 2]), acertosPorSextante: S([2, 2, 3, 2, 2, 1]), ...FIM },
  alternada: { acertos: 45, acertosCor: 20, acertosForma: 22, acertosAmbivalentes: 3, erros: 8, omissoes: 5, omissoesCor: 2, omissoesForma: 3, totalAlvos: 50, taxaAcerto: 90, tempoMedio: 650, totalPares: 300, faixaEtaria: 'adulto', intervalo: 1000, ...FIM },
  sustentada: {
    acertos: 85, erros: 7, omissoes: 12, totalAlvos: 97, taxaAcerto: 87.6, tempoMedio: 445, duracaoTeste: 598, negligencias: 3, impulsividade: 7, faixaEtaria: 'adulto',
    sextantes: S([[15, 2, 1, 17], [14, 2, 0, 16], [14, 2, 1, 16], [14, 2, 0, 16], [14, 2, 1, 16], [14, 2, 0, 16]].map(([acertos, omissoes, negligencias, alvos]) => ({ acertos, omissoes, negligencias, alvos }))),
    ...FIM,
  },
};

function curtos(v) {
  return {
    concentrada: { ...zip(['acertos', 'erros', 'omissoes', 'totalTentativas', 'taxaAcerto', 'tempoMedio', 'variabilidadeRT', 'temposReacao', 'duracaoTeste'], v[0]), ...FIM },
    seletiva: { ...zip(['acertos', 'erros', 'omissoes', 'totalLeoes', 'taxaAcerto', 'tempoMedio', 'temposReacao', 'duracaoTeste'], v[1]), ...FIM },
    dividida: { ...zip(['acertosVisuais', 'acertosAuditivos', 'totalAcertos', 'taxaAcerto', 'tempoMedio', 'duracaoTeste'], v[2]), ...FIM },
    alternada: { ...zip(['acertos', 'erros', 'omissoes', 'totalAlvos', 'taxaAcerto', 'tempoMedio'], v[3]), ...FIM },
    sustentada: { ...zip(['acertos', 'erros', 'omissoes', 'totalAlvos', 'taxaAcerto', 'tempoMedio', 'duracaoTeste', 'negligencias', 'impulsividade', 'fadigaDetectada', 'quadrantes'], v[4]), ...FIM },
  };
}
function zip(keys, values) {
  expect(values).toHaveLength(keys.length);
  return Object.fromEntries(keys.map((k, i) => [k, values[i]]));
}

const CONJUNTOS_CURTOS = [
  {
    fn: 'gerarDadosSimuladosTDAH',
    abertura: '🎭 Gerando dados simulados com perfil TDAH...',
    fecho: '✅ Dados simulados TDAH gerados com sucesso!',
    paciente: { nome: 'Beltrana de Tal', idade: 24, sexo: 'Feminino', profissao: 'Estudante Universitária', escolaridade: 'Superior Incompleto', lateralidade: 'Destra', hipotese: 'Suspeita de TDAH - dificuldades acadêmicas e desatenção', psicologo: 'Dr. Beltrano de Exemplo' },
    registros: curtos([
      [38, 15, 7, 60, 63.3, 720, 280, [650, 820, 590, 750, 680, 900, 620, 780, 710, 850], 180],
      [18, 12, 8, 26, 69.2, 580, [520, 640, 590, 610, 570, 650, 580, 620, 560, 600], 270],
      [8, 7, 15, 50, 680, 300],
      [28, 18, 12, 40, 70, 850],
      [45, 18, 25, 70, 64.3, 520, 600, 12, 18, true, { Q1: 8, Q2: 15, Q3: 12, Q4: 10 }],
    ]),
  },
  {
    fn: 'gerarDadosSimuladosSuperior',
    abertura: '🎭 Gerando dados simulados com desempenho superior...',
    fecho: '✅ Dados simulados SUPERIOR gerados com sucesso!',
    paciente: { nome: 'Dr. Sicrano de Tal', idade: 35, sexo: 'Masculino', profissao: 'Médico Neurologista', escolaridade: 'Pós-graduação', lateralidade: 'Destro', hipotese: 'Avaliação de controle - profissional da área médica', psicologo: 'Dra. Sicrana de Exemplo' },
    registros: curtos([
      [58, 2, 0, 60, 96.7, 380, 45, [360, 390, 375, 385, 370, 395, 365, 380, 375, 385], 180],
      [32, 1, 0, 33, 97, 350, [330, 360, 345, 355, 340, 365, 335, 350, 345, 355], 270],
      [14, 13, 27, 90, 420, 300],
      [48, 2, 1, 51, 94.1, 480],
      [95, 2, 3, 98, 96.9, 385, 600, 1, 2, false, { Q1: 24, Q2: 24, Q3: 23, Q4: 24 }],
    ]),
  },
];

const ANALISE_TDAH = {
  testesAnalisados: 5, confianca: 87, diagnosticoSugerido: 'TDAH Combinado',
  probabilidades: { TDAH: 78, Normal: 15, Ansiedade: 5, TDI: 2 },
  alertas: [
    { teste: 'CONCENTRADA', confianca: 85, texto: 'Detectada variabilidade excessiva nos tempos de reação (CV=25.8%). Padrão consistente com desregulação atencional. Recomenda-se investigação de TDAH subtipo desatento.' },
    { teste: 'SELETIVA', confianca: 82, texto: 'Taxa de omissões elevada (9.7%) sugere dificuldade em manter vigilância sustentada. Correlação significativa com critérios DSM-5 para TDAH (r=0.73, p<0.001).' },
    { teste: 'DIVIDIDA', confianca: 89, texto: 'Déficit severo na atenção dividida (50% de acertos). Assimetria entre modalidades visuais e auditivas indica comprometimento do controle executivo central.' },
    { teste: 'ALTERNADA', confianca: 91, texto: 'Custo de alternância elevado (switching cost = 200ms). Rigidez cognitiva compatível com disfunção do córtex pré-frontal dorsolateral.' },
    { teste: 'SUSTENTADA', confianca: 88, texto: 'Declínio progressivo da performance ao longo do teste (slope = -0.8%/min). Fadiga atencional precoce e impulsividade aumentada (18 respostas precipitadas).' },
  ],
};
const ANALISE_NORMAL = {
  testesAnalisados: 5, confianca: 94, diagnosticoSugerido: 'Normal',
  probabilidades: { Normal: 92, TDAH: 5, Ansiedade: 2, TDI: 1 },
  alertas: [{ teste: 'GERAL', confianca: 94, texto: 'Performance dentro dos parâmetros normativos em todos os domínios atencionais. Capacidades executivas preservadas.' }],
};
const ANALISE_SUPERIOR = {
  testesAnalisados: 5, confianca: 96, diagnosticoSugerido: 'Superior',
  probabilidades: { Superior: 89, Normal: 10, TDAH: 1, TDI: 0 },
  alertas: [{ teste: 'GERAL', confianca: 96, texto: 'Performance excepcional (>P95) em todos os domínios. Eficiência atencional superior à população normativa. Possível superdotação cognitiva.' }],
};

const HOJE = new Date('2026-03-09T14:05:07-03:00');

async function abrir(openPage, page) {
  await page.clock.install({ time: HOJE });
  await page.clock.resume();
  return openPage();
}

test('both scripts announce themselves at load, in load order', async ({ openPage, page }) => {
  const { consoleLines, pageErrors } = await openPage();
  const inicio = consoleLines.indexOf('🎭 Sistema de dados simulados carregado!');
  expect(inicio).toBeGreaterThanOrEqual(0);
  expect(consoleLines.slice(inicio, inicio + 6)).toEqual([
    '🎭 Sistema de dados simulados carregado!',
    '📋 Funções disponíveis:',
    '  • gerarDadosSimulados() - Perfil normal',
    '  • gerarDadosSimuladosTDAH() - Perfil TDAH',
    '  • gerarDadosSimuladosSuperior() - Perfil superior',
    '  • limparDadosSimulados() - Limpa dados',
  ]);
  expect(consoleLines.indexOf('🤖 Simulação realística da IA Observadora carregada!'))
    .toBeGreaterThan(consoleLines.indexOf('🤖 IA Observadora Híbrida carregada - Sistema QOA 2.4.0'));
  const globais = await page.evaluate(() => ['gerarDadosSimulados', 'gerarDadosSimuladosTDAH', 'gerarDadosSimuladosSuperior',
    'limparDadosSimulados', 'simularAnaliseIA', 'simularAnaliseIANormal', 'simularAnaliseIASuperior'].map((n) => typeof window[n]));
  expect(globais).toEqual(Array(7).fill('function'));
  expect(pageErrors).toEqual([]);
});

test('"Perfil normal" fills an empty store in battery order and installs the "TDAH Combinado" analysis', async ({ openPage, page }) => {
  const { consoleLines } = await abrir(openPage, page);
  const antes = consoleLines.length;
  const r = await page.evaluate(() => {
    gerarDadosSimulados();
    return {
      store: JSON.parse(JSON.stringify(window.resultadosQOA)),
      relatorio: obterRelatorioIA(),
      mesmo: obterRelatorioIA() === obterRelatorioIA(),
      observados: iaObservadora.perfil.testesRealizados,
    };
  });
  expect(Object.keys(r.store)).toEqual(['paciente', ...TESTES, 'testesCompletos']);
  expect(ordered(r.store.paciente)).toEqual(ordered({
    idTeste: 'PXQT-DEMO', nome: 'Fulano de Tal', idade: '28 anos, 3 meses e 15 dias', idadeAnos: 28, sexo: 'Masculino',
    cpf: r.store.paciente.cpf, profissao: 'Engenheiro de Software', escolaridade: 'Superior Completo', lateralidade: 'Destro',
    hipoteseDiagnostica: 'Investigação de possível TDAH - dificuldades de concentração no trabalho',
    nomePsicologo: 'Dra. Fulana de Exemplo', crp: r.store.paciente.crp, email: r.store.paciente.email,
    telefone: r.store.paciente.telefone, dataAplicacao: '09/03/2026',
  }));
  expect(r.store.paciente.cpf).toMatch(/^\d{3}\.\d{3}\.\d{3}-\d{2}$/);
  expect(r.store.paciente.crp).toMatch(/^CRP \d{2}\/\d{6}$/);
  expect(r.store.paciente.email).toMatch(/^[^@\s]+@[^@\s]+\.[^@\s]+$/);
  expect(r.store.paciente.telefone).toMatch(/^\(\d{2}\)\d{5}-\d{4}$/);
  for (const t of TESTES) expect(ordered(r.store[t])).toEqual(ordered(NORMAL_REGISTROS[t]));
  expect(ordered(r.store.testesCompletos)).toEqual(ordered(Object.fromEntries(TESTES.map((t) => [t, true]))));
  // Written straight into the store: the observer saw nothing.
  expect(r.observados).toBe(0);
  expect(ordered(r.relatorio)).toEqual(ordered(ANALISE_TDAH));
  expect(r.mesmo).toBe(true);
  expect(consoleLines.slice(antes)).toEqual([
    '🎭 Gerando dados simulados para teste do PDF...',
    '🤖 IA Observadora: Iniciando análise neuropsicológica...',
    '🤖 IA Observadora: Análise concluída',
    '📊 Diagnóstico sugerido: TDAH Combinado',
    '🎯 Confiança: 87%',
    '⚠️ Alertas detectados: 5',
    '✅ Dados simulados gerados com sucesso!',
    expect.stringMatching(/^📊 Dados disponíveis:/),
  ]);
});

test('a set replaces the keys it writes, keeps their place and leaves other keys alone', async ({ openPage, page }) => {
  const { page: p } = await openPage();
  const r = await p.evaluate(() => {
    const store = window.resultadosQOA;
    store.sustentada = { statusTeste: 'PARADO' };
    store.extra = 'fica';
    store.concentrada = null;
    gerarDadosSimuladosTDAH();
    return { mesmoObjeto: window.resultadosQOA === store, keys: Object.keys(store), extra: store.extra, sust: store.sustentada.statusTeste, conc: store.concentrada.acertos };
  });
  expect(r).toEqual({
    mesmoObjeto: true,
    keys: ['sustentada', 'extra', 'concentrada', 'paciente', 'seletiva', 'dividida', 'alternada', 'testesCompletos'],
    extra: 'fica', sust: 'CONCLUÍDO', conc: 38,
  });
});

for (const c of CONJUNTOS_CURTOS) {
  test(`${c.fn} writes the short patient record and records, and installs no analysis`, async ({ openPage, page }) => {
    const { consoleLines } = await abrir(openPage, page);
    const antes = consoleLines.length;
    const r = await page.evaluate((fn) => {
      const observador = obterRelatorioIA;
      window[fn]();
      return {
        store: JSON.parse(JSON.stringify(window.resultadosQOA)),
        analiseIntacta: obterRelatorioIA === observador,
      };
    }, c.fn);
    expect(Object.keys(r.store)).toEqual(['paciente', ...TESTES, 'testesCompletos']);
    const pac = r.store.paciente;
    expect(Object.keys(pac)).toEqual(['nome', 'idade', 'sexo', 'profissao', 'escolaridade', 'lateralidade', 'hipotese', 'psicologo', 'crp', 'data', 'hora']);
    expect(pac).toMatchObject(c.paciente);
    expect(pac.crp).toMatch(/^CRP \d{2}\/\d{6}$/);
    expect(pac.data).toBe('09/03/2026');
    expect(pac.hora).toMatch(/^\d{2}:\d{2}:\d{2}$/);
    for (const t of TESTES) expect(ordered(r.store[t])).toEqual(ordered(c.registros[t]));
    expect(Object.values(r.store.testesCompletos)).toEqual([true, true, true, true, true]);
    expect(r.analiseIntacta).toBe(true);
    expect(consoleLines.slice(antes)).toEqual([c.abertura, c.fecho]);
  });
}

test('each call writes fresh records: editing one set leaves the next call unchanged', async ({ openPage }) => {
  const { page } = await openPage();
  const CASES = [
    ['gerarDadosSimulados', [52, 420, 15]],
    ['gerarDadosSimuladosTDAH', [38, 650, 8]],
    ['gerarDadosSimuladosSuperior', [58, 360, 24]],
  ];
  for (const [fn, esperado] of CASES) {
    const valores = await page.evaluate((f) => {
      const ler = () => {
        const r = window.resultadosQOA;
        return [r.concentrada.acertos, r.concentrada.temposReacao[0], r.sustentada.sextantes ? r.sustentada.sextantes.S1.acertos : r.sustentada.quadrantes.Q1];
      };
      window[f]();
      const r = window.resultadosQOA;
      r.concentrada.acertos = 0;
      r.concentrada.temposReacao[0] = 0;
      if (r.sustentada.sextantes) r.sustentada.sextantes.S1.acertos = 0; else r.sustentada.quadrantes.Q1 = 0;
      window[f]();
      return ler();
    }, fn);
    expect(valores, fn).toEqual(esperado);
  }
});

test('clearing replaces the whole store and keeps an installed analysis', async ({ openPage }) => {
  const { page, consoleLines } = await openPage();
  const r = await page.evaluate(() => {
    gerarDadosSimulados();
    const antigo = window.resultadosQOA;
    limparDadosSimulados();
    return {
      novo: window.resultadosQOA !== antigo,
      antigoIntacto: antigo.concentrada.acertos,
      store: JSON.parse(JSON.stringify(window.resultadosQOA)),
      diag: obterRelatorioIA().diagnosticoSugerido,
    };
  });
  expect(r.novo).toBe(true);
  expect(r.antigoIntacto).toBe(52);
  expect(ordered(r.store)).toEqual(ordered({
    paciente: { nome: '', idade: 0, sexo: '', profissao: '', escolaridade: '', lateralidade: '', hipotese: '', psicologo: '', crp: '', data: '', hora: '' },
    concentrada: null, seletiva: null, dividida: null, alternada: null, sustentada: null,
    testesCompletos: { concentrada: false, seletiva: false, dividida: false, alternada: false, sustentada: false },
  }));
  expect(r.diag).toBe('TDAH Combinado');
  expect(consoleLines).toContain('🧹 Dados simulados limpos!');
});

const ANALISES = [
  { fn: 'simularAnaliseIANormal', linha: '🤖 IA Observadora: Análise para perfil normal...', analise: ANALISE_NORMAL },
  { fn: 'simularAnaliseIASuperior', linha: '🤖 IA Observadora: Análise para perfil superior...', analise: ANALISE_SUPERIOR },
];
for (const a of ANALISES) {
  test(`${a.fn} after gerarDadosSimulados replaces the installed analysis for good`, async ({ openPage }) => {
    const { page, consoleLines } = await openPage();
    const r = await page.evaluate((fn) => {
      gerarDadosSimulados();
      window[fn]();
      // The observer keeps observing, but readers get the simulated record.
      salvarResultadoTeste('concentrada', { tempoMedio: 500, taxaAcerto: 95, acertos: 50, erros: 0 });
      return { primeiro: obterRelatorioIA(), mesmo: obterRelatorioIA() === obterRelatorioIA(), observados: iaObservadora.perfil.testesRealizados };
    }, a.fn);
    expect(ordered(r.primeiro)).toEqual(ordered(a.analise));
    expect(r.mesmo).toBe(true);
    expect(r.observados).toBe(1);
    const i = consoleLines.indexOf(a.linha);
    expect(i).toBeGreaterThan(consoleLines.indexOf('✅ Dados simulados gerados com sucesso!'));
    expect(consoleLines[i + 1]).not.toMatch(/^🤖 IA Observadora: An/);
  });
}
