// The AI report: the request sent to the service, the prompt, how the answer
// is split into opinion and strategy, and every way the call can fail.
const { test, expect } = require('../support/fixtures');
const { startFakeAi, candidateJson } = require('../../support/fake-ai-server');

const KEY = 'AIzaTestKey0123456789abcdefghijklmnopqr'; // 39 characters
const PATH = '/v1beta/models/gemini-2.5-flash-lite:generateContent';

let ai;
test.beforeEach(async () => { ai = await startFakeAi(); });
test.afterEach(async () => { await ai.close(); });

async function open(openPage, hostConfig = {}, options = {}) {
  return openPage({ hostConfig: { aiKey: KEY, aiOrigin: ai.origin, ...hostConfig }, ...options });
}

function gerarLaudo(page, paciente, resultados) {
  return page.evaluate(([p, r]) => QOAAI.gerarLaudo(p === undefined ? window.resultadosQOA.paciente : p,
    r === undefined ? window.resultadosQOA : r), [paciente, resultados]);
}

const INSTRUCTIONS = [
  'INSTRUCOES PARA O PARECER:',
  '1. PARECER CLINICO (3-5 paragrafos): analise integrada baseada no modelo de tres redes atencionais de Posner & Petersen (1990):',
  '   - REDE DE ORIENTACAO (concentrada + seletiva): cortex parietal posterior, colliculo superior, pulvinar. Avalia capacidade de direcionar e manter foco.',
  '   - REDE EXECUTIVA (dividida + alternada): cortex pre-frontal dorsolateral, cingulado anterior, ganglios da base. Avalia flexibilidade cognitiva e controle atencional.',
  '   - REDE DE VIGILANCIA (sustentada): locus coeruleus, sistema noradrenergico, hemisferio direito. Avalia manutencao da atencao ao longo do tempo.',
  '   Para cada rede, identifique: potencialidades (preservadas) e fragilidades (comprometidas). Correlacione com as vias neurais (dorsal/ventral) e areas corticais especificas.',
  '   Gere hipoteses diagnosticas fundamentadas (DSM-5, Barkley, Diamond, Mesulam, Posner & Petersen). Considere a faixa etaria.',
  '2. ESTRATEGIA DO PACIENTE (1 paragrafo): padrao comportamental observado (impulsividade, negligencia espacial, fadiga progressiva, preferencias sensoriais visual/auditiva, dissociacoes entre redes).',
  '3. Use linguagem tecnica mas acessivel. Nao use markdown. Separe PARECER e ESTRATEGIA com uma linha em branco.',
  '4. DISPOSITIVO: Se o teste foi feito em celular ou tablet (touch), mencione que os tempos de reacao por toque tendem a ser mais lentos que por teclado (diferenca media de 50-150ms). Se houve modo MISTO (teclado+touch), comente sobre a alternancia de modo como possivel indicador de inquietacao motora ou desorganizacao. Se houve alternancias frequentes de modo (>5), destaque como dado clinico relevante.',
];

const NORMAL_SET_PROMPT = [
  'Voce e um neuropsicologo experiente. Analise os resultados da Qoavelta (QOA 2.4) e gere um parecer clinico.',
  '',
  'DADOS DO PACIENTE:',
  'Nome: Fulano de Tal | Idade: 28 anos, 3 meses e 15 dias | Sexo: Masculino',
  'Escolaridade: Superior Completo | Lateralidade: Destro',
  'Observacoes: N/I',
  '',
  'RESULTADOS DOS TESTES:',
  '',
  '1. ATENCAO CONCENTRADA (discriminacao visual de linhas):',
  '   Acertos: 52/60 (86.7%) | RT medio: 485ms',
  '   Erros: 6 | Omissoes: 2 | Variabilidade RT: 125ms',
  '   Faixa: adulto | Duracao real: 178s',
  '',
  '2. ATENCAO SELETIVA (Go/No-Go com animais, alvo=leao):',
  '   Acertos: 28/31 (90.3%) | RT medio: 425ms',
  '   Erros (comissoes): 4 | Omissoes: 3',
  '   Faixa: adulto | Duracao real: 268s',
  '',
  '3. ATENCAO DIVIDIDA (dual-task visual+auditivo):',
  '   Visual: 12 acertos, 2 erros, 1 omissoes',
  '   Auditivo: 11 acertos, 3 erros, 1 omissoes',
  '   Desempenho geral: 76.7% | RT medio: 520ms',
  '   Faixa: adulto | Duracao real: 298s',
  '',
  '4. ATENCAO ALTERNADA (alternancia cor/forma):',
  '   Acertos: 45 | Erros: 8 | Omissoes: 5',
  '   Cor: 20 acertos | Forma: 22 acertos | Ambivalentes: 3',
  '   RT medio: 650ms | Faixa: adulto',
  '',
  '5. ATENCAO SUSTENTADA (vigilancia prolongada, alvo=quadrado amarelo):',
  '   Acertos: 85/97 (87.6%) | RT medio: 445ms',
  '   Omissoes: 12 | Negligencias: 3 | Impulsividade: 7',
  '   Faixa: adulto | Duracao real: 598s',
  '',
  'IA OBSERVADORA (bayesiana):',
  'TDAH: 78% | Normal: 15% | TDI: 2% | Ansiedade: 5%',
  'Diagnostico sugerido: TDAH Combinado (87% confianca)',
  '',
  'INDICES DAS REDES ATENCIONAIS (Posner & Petersen, 1990):',
  'Rede de Orientacao: 88.5% (concentrada + seletiva)',
  // (76.7 + 90) / 2 = 83.35: halves round up, to 83.4
  'Rede Executiva: 83.4% (dividida + alternada)',
  'Rede de Vigilancia: 87.6% (sustentada)',
  '',
  ...INSTRUCTIONS,
].join('\n');

test.describe('request and prompt', () => {
  test('the simulated normal set sends one POST with the exact path, key, body and prompt', async ({ openPage }) => {
    const { page, consoleLines } = await open(openPage);
    ai.answerText('Um parecer.');
    await page.evaluate(() => gerarDadosSimulados());
    const laudo = await gerarLaudo(page);
    expect(laudo).toEqual({ parecer: 'Um parecer.', estrategia: '' });

    const posts = ai.posts();
    expect(posts).toHaveLength(1);
    const [req] = posts;
    expect(req.path).toBe(PATH);
    expect(req.query).toEqual({ key: KEY });
    expect(req.headers['content-type']).toBe('application/json');
    // Members and their order as sent.
    expect(Object.keys(req.json)).toEqual(['contents', 'generationConfig']);
    expect(req.json.generationConfig).toEqual({ temperature: 0.3, maxOutputTokens: 2000 });
    expect(Object.keys(req.json.generationConfig)).toEqual(['temperature', 'maxOutputTokens']);
    expect(req.json.contents).toHaveLength(1);
    expect(req.json.contents[0].parts).toHaveLength(1);
    expect(req.json.contents[0].parts[0].text).toBe(NORMAL_SET_PROMPT);

    expect(consoleLines).toContain('🤖 QOA AI (Gemini) carregado');
    expect(consoleLines).toContain('🤖 Chamando Gemini...');
    expect(consoleLines).toContain('✅ Laudo gerado: 11 chars parecer, 0 chars estrategia');
    expect(consoleLines.join('\n')).not.toContain(KEY);
  });

  test('an empty store and an unobserved page: five NAO REALIZADO blocks, no observer lines, no index line', async ({ openPage }) => {
    const { page } = await open(openPage);
    await gerarLaudo(page, {}, {});
    const prompt = ai.posts()[0].json.contents[0].parts[0].text;
    expect(prompt).toBe([
      'Voce e um neuropsicologo experiente. Analise os resultados da Qoavelta (QOA 2.4) e gere um parecer clinico.',
      '',
      'DADOS DO PACIENTE:',
      'Nome: N/I | Idade: N/I | Sexo: N/I',
      'Escolaridade: N/I | Lateralidade: N/I',
      'Observacoes: N/I',
      '',
      'RESULTADOS DOS TESTES:',
      '',
      '1. ATENCAO CONCENTRADA: NAO REALIZADO', '',
      '2. ATENCAO SELETIVA: NAO REALIZADO', '',
      '3. ATENCAO DIVIDIDA: NAO REALIZADO', '',
      '4. ATENCAO ALTERNADA: NAO REALIZADO', '',
      '5. ATENCAO SUSTENTADA: NAO REALIZADO', '',
      // nothing was given: the observer's starting probabilities are no finding
      'INDICES DAS REDES ATENCIONAIS (Posner & Petersen, 1990):',
      '',
      ...INSTRUCTIONS,
    ].join('\n'));
  });

  test('zero records, fatigue blocks, numbers kept as stored and rounding of whole values', async ({ openPage }) => {
    const { page } = await open(openPage);
    const paciente = { nome: 'Ana', idade: 24, sexo: 'Feminino', observacoes: 'Não informado' };
    const resultados = {
      paciente,
      seletiva: { statusTeste: 'BYPASSADO', abandonado: true, acertos: 0, taxaAcerto: 0, tempoMedio: 0 },
      concentrada: { acertos: 10, totalTentativas: 20, taxaAcerto: 50, tempoMedio: 512.5, variabilidadeRT: 99.5, faixaEtaria: 'crianca', duracaoTeste: 61.25 },
      sustentada: {
        acertos: 40, totalAlvos: 50, taxaAcerto: 80, tempoMedio: 600.4, omissoes: 10,
        fadiga: {
          indiceFadiga: -12.5, classificacao: 'Leve', variabilidadeTemporal: 18.3, pontoRuptura: 3, numBlocos: 5,
          blocos: [{ bloco: 1, taxa: 90.5, rtMedio: 450.49 }, { bloco: 2, taxa: 66.66666, rtMedio: 0 }],
        },
      },
    };
    await gerarLaudo(page, paciente, resultados);
    const prompt = ai.posts()[0].json.contents[0].parts[0].text;
    const lines = prompt.split('\n');
    const from = (heading, n) => lines.slice(lines.indexOf(heading), lines.indexOf(heading) + n);
    expect(from('DADOS DO PACIENTE:', 4)).toEqual([
      'DADOS DO PACIENTE:',
      'Nome: Ana | Idade: 24 | Sexo: Feminino',
      'Escolaridade: N/I | Lateralidade: N/I',
      'Observacoes: Não informado',
    ]);
    expect(from('1. ATENCAO CONCENTRADA (discriminacao visual de linhas):', 4)).toEqual([
      '1. ATENCAO CONCENTRADA (discriminacao visual de linhas):',
      '   Acertos: 10/20 (50.0%) | RT medio: 513ms',
      '   Erros: 0 | Omissoes: 0 | Variabilidade RT: 100ms',
      '   Faixa: crianca | Duracao real: 61.25s',
    ]);
    // A passed-over test is said to be so, never sent as zeros.
    expect(from('2. ATENCAO SELETIVA: NAO APLICADO (tela pulada sem iniciar o teste; nenhum resultado medido)', 2)).toEqual([
      '2. ATENCAO SELETIVA: NAO APLICADO (tela pulada sem iniciar o teste; nenhum resultado medido)',
      '',
    ]);
    expect(lines).toContain('3. ATENCAO DIVIDIDA: NAO REALIZADO');
    expect(from('5. ATENCAO SUSTENTADA (vigilancia prolongada, alvo=quadrado amarelo):', 10)).toEqual([
      '5. ATENCAO SUSTENTADA (vigilancia prolongada, alvo=quadrado amarelo):',
      '   Acertos: 40/50 (80.0%) | RT medio: 600ms',
      '   Omissoes: 10 | Negligencias: 0 | Impulsividade: 0',
      '   Faixa: N/I | Duracao real: 0s',
      '   INDICE DE FADIGA: -12.5% (Leve)',
      '   Variabilidade temporal (CV): 18.3% (N/I)',
      '   Ponto de ruptura: bloco 3 de 5',
      '   Bloco 1: 91% (RT 450ms)',
      '   Bloco 2: 67% (RT 0ms)',
      '',
    ]);
    // Orientation leaves the passed-over seletiva out, and names concentrada alone.
    expect(from('INDICES DAS REDES ATENCIONAIS (Posner & Petersen, 1990):', 4)).toEqual([
      'INDICES DAS REDES ATENCIONAIS (Posner & Petersen, 1990):',
      'Rede de Orientacao: 50.0% (concentrada)',
      'Rede de Vigilancia: 80.0% (sustentada)',
      '',
    ]);
  });
});

test('the prompt and the PDF round alike: halves up on the value as written', async ({ openPage }) => {
  const { page } = await open(openPage);
  // [taxaAcerto, tempoMedio, {taxaAcerto:1}, {tempoMedio:0}]
  const CASES = [
    [83.35, 512.5, '83.4', '513'],
    [0.05, 0.5, '0.1', '1'],
    [99.95, 1499.5, '100.0', '1500'],
    [1.005, 2.5, '1.0', '3'],
    [66.65, 100.49, '66.7', '100'],
  ];
  for (const [i, [taxaAcerto, tempoMedio, taxa, tempo]] of CASES.entries()) {
    const resultados = { concentrada: { acertos: 1, totalTentativas: 2, taxaAcerto, tempoMedio } };
    await gerarLaudo(page, {}, resultados);
    const prompt = ai.posts()[i].json.contents[0].parts[0].text.split('\n');
    const pdf = await page.evaluate((r) => montarDocumentoRelatorio(r, null).content
      .find((c) => Array.isArray(c.ul) && /^Taxa de Acerto/.test(c.ul[1])).ul[1], resultados);
    expect([prompt[prompt.indexOf('1. ATENCAO CONCENTRADA (discriminacao visual de linhas):') + 1], pdf], String(taxaAcerto)).toEqual([
      `   Acertos: 1/2 (${taxa}%) | RT medio: ${tempo}ms`,
      `Taxa de Acerto: ${taxa}% | Tempo Médio: ${tempo}ms`,
    ]);
    expect(prompt, String(taxaAcerto)).toContain(`Rede de Orientacao: ${taxa}% (concentrada)`);
  }
});

test.describe('answer parsing', () => {
  const CASES = [
    ['one paragraph without a blank line is all opinion',
      'Paciente com bom desempenho.\nSem alteracoes.', 'Paciente com bom desempenho.\nSem alteracoes.', ''],
    ['one paragraph that mentions estratégia is all strategy',
      'A estratégia foi cuidadosa.', '', 'A estratégia foi cuidadosa.'],
    ['headings with colons are removed from both parts',
      'PARECER CLÍNICO:\nTexto do parecer.\n\nESTRATÉGIA DO PACIENTE:\nTexto da estratégia.', 'Texto do parecer.', 'Texto da estratégia.'],
    ['headings in lower case and without accents',
      'parecer clinico: Texto A.\n\nestrategia do paciente Texto B.', 'Texto A.', 'Texto B.'],
    ['an opinion paragraph that mentions Estrategia moves it and the rest to the strategy',
      'Primeiro.\n\nSegundo fala de Estrategia.\n\nTerceiro.', 'Primeiro.', 'Segundo fala de Estrategia.\n\nTerceiro.'],
    ['"2." before the strategy heading goes, the heading words stay',
      'Resumo simples.\n\n2. ESTRATEGIA DO PACIENTE: padrao calmo.', 'Resumo simples.', 'ESTRATEGIA DO PACIENTE: padrao calmo.'],
    ['the first line beginning with "1." loses its number, even when not the first line',
      'Introducao.\n1. Primeiro ponto.\n1. Segundo ponto.', 'Introducao.\nPrimeiro ponto.\n1. Segundo ponto.', ''],
    ['runs of blank lines with spaces split paragraphs and are joined by one empty line',
      '\n\n  A.  \n \t \n\n B. \n\n\n', 'A.\n\nB.', ''],
    ['a word that only begins with the heading keeps its letters',
      'Pareceristas concordam.', 'Pareceristas concordam.', ''],
    ['numbered answer: "1. PARECER" keeps its heading word after the number goes',
      '1. PARECER CLINICO: texto.\n\n2. ESTRATEGIA: texto dois.', 'PARECER CLINICO: texto.', 'ESTRATEGIA: texto dois.'],
  ];

  test('the answer text splits into opinion and strategy', async ({ openPage }) => {
    const { page } = await open(openPage);
    for (const [name, text, parecer, estrategia] of CASES) {
      ai.answerText(text);
      const laudo = await gerarLaudo(page, {}, {});
      expect(laudo, name).toEqual({ parecer, estrategia });
      expect(Object.keys(laudo), name).toEqual(['parecer', 'estrategia']);
    }
  });
});

test.describe('failures give null and a console line, never the key', () => {
  const FAILURES = [
    ['HTTP error', (f) => f.answer({ status: 500, json: { error: { message: 'interno' } } }), 'HTTP 500'],
    ['HTTP 403', (f) => f.answer({ status: 403, json: {} }), 'HTTP 403'],
    ['no candidates', (f) => f.answer({ status: 200, json: {} }), 'Resposta vazia'],
    ['empty text', (f) => f.answer({ status: 200, json: candidateJson('') }), 'Resposta vazia'],
    ['candidate without parts', (f) => f.answer({ status: 200, json: { candidates: [{ content: {} }] } }), 'Resposta vazia'],
  ];

  for (const [name, arrange, message] of FAILURES) {
    test(name, async ({ openPage }) => {
      const { page, consoleLines } = await open(openPage);
      arrange(ai);
      expect(await gerarLaudo(page, {}, {})).toBeNull();
      expect(consoleLines).toContain(`❌ Erro IA Gemini: ${message}`);
      expect(consoleLines.join('\n')).not.toContain(KEY);
    });
  }

  test('an answer that is not JSON', async ({ openPage }) => {
    const { page, consoleLines } = await open(openPage);
    ai.answer({ status: 200, text: '<html>oops</html>' });
    expect(await gerarLaudo(page, {}, {})).toBeNull();
    expect(consoleLines.some((l) => l.startsWith('❌ Erro IA Gemini: ') && !l.includes(KEY))).toBe(true);
  });

  test('a refused connection', async ({ openPage }) => {
    const closed = ai.origin;
    await ai.close();
    ai = await startFakeAi(); // afterEach closes this one
    const { page, consoleLines } = await openPage({ hostConfig: { aiKey: KEY, aiOrigin: closed } });
    expect(await gerarLaudo(page, {}, {})).toBeNull();
    expect(consoleLines.some((l) => l.startsWith('❌ Erro IA Gemini: '))).toBe(true);
    expect(consoleLines.join('\n')).not.toContain(KEY);
  });

  test('an empty key from the host fails before any request, without the page copy', async ({ openPage }) => {
    const { page, consoleLines } = await open(openPage, { aiKey: '' });
    expect(await gerarLaudo(page, {}, {})).toBeNull();
    expect(consoleLines).toContain('❌ Erro IA Gemini: Chave nao disponivel');
    expect(consoleLines).not.toContain('⚠️ Falha ao obter chave do Nativo');
    expect(ai.requests).toHaveLength(0);
  });

  test('a refused get_ai_key warns and falls back on the empty page copy', async ({ openPage }) => {
    const { page, consoleLines } = await open(openPage, { failures: { get_ai_key: 'negado' } });
    expect(await gerarLaudo(page, {}, {})).toBeNull();
    expect(consoleLines).toContain('⚠️ Falha ao obter chave do Nativo');
    expect(consoleLines).toContain('❌ Erro IA Gemini: Chave nao disponivel');
    expect(ai.requests).toHaveLength(0);
  });

  test('a plain browser has only the empty page copy of the key', async ({ openPage }) => {
    const { page, consoleLines } = await openPage({ host: false });
    expect(await gerarLaudo(page, {}, {})).toBeNull();
    expect(consoleLines).toContain('❌ Erro IA Gemini: Chave nao disponivel');
    expect(ai.requests).toHaveLength(0);
  });
});
