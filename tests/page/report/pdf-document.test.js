// The report document: the text of the real PDF for each simulated set, and the
// rules of each section (classifications, colours, conditions) on the
// document definition built from small stores.
const { test, expect } = require('../support/fixtures');
const { startFakeAi } = require('../../support/fake-ai-server');
const { pdfText, pdfImageCount, firstMissingInOrder, waitForHostedSave } = require('./support');

const KEY = 'AIzaTestKey0123456789abcdefghijklmnopqr';

const REFERENCES_START = [
  'REFERÊNCIAS BIBLIOGRÁFICAS',
  'AMERICAN PSYCHIATRIC ASSOCIATION. Manual diagnóstico e estatístico de transtornos mentais: DSM-5. 5. ed. Porto Alegre: Artmed, 2014.',
];

const BATTERY = [
  'DESCRIÇÃO DA BATERIA',
  'A Qoavelta (QOA 2.3) é um instrumento neuropsicológico que avalia diferentes domínios atencionais através de cinco testes:',
  'Atenção Concentrada: Discriminação visual focal',
  'Atenção Seletiva: Vigilância sustentada com distração',
  'Atenção Dividida: Processamento dual visual-auditivo',
  'Atenção Alternada: Flexibilidade cognitiva',
  'Atenção Sustentada: Manutenção da atenção ao longo do tempo',
  'RESULTADOS - PROTOCOLO QOA 2.3',
  'Performance por domínio atencional',
  'Gráfico de Performance por Teste',
  'Teste Taxa Acerto Tempo Médio Classificação Status',
];

function today() {
  return new Date().toLocaleDateString('pt-BR', { timeZone: 'America/Sao_Paulo' });
}

const SETS = {
  gerarDadosSimulados: {
    ai: 'PARECER CLÍNICO:\nParecer integrado do paciente.\n\nESTRATÉGIA DO PACIENTE:\nEstratégia cuidadosa e constante.',
    lines: (crp) => [
      'LAUDO NEUROPSICOLÓGICO', 'Qoavelta (QOA 2.3) - Sistema KΩV',
      'DADOS DO PACIENTE', 'ID: PXQT-DEMO', 'Nome: Fulano de Tal', `Data: ${today()}`,
      'Idade: 28 anos, 3 meses e 15 dias', 'Sexo: Masculino', 'CPF:', 'Lateralidade: Destro',
      'Escolaridade: Superior Completo', 'Profissão: Engenheiro de Software', 'Psicólogo: Dra. Fulana de Exemplo', `CRP: ${crp}`,
      'Email:', 'Telefone:',
      ...BATTERY,
      'Concentrada 86.7% 485ms Superior CONCLUÍDO',
      'Seletiva 90.3% 425ms Superior CONCLUÍDO',
      'Dividida 76.7% 520ms Normal CONCLUÍDO',
      'Alternada 90.0% 650ms Superior CONCLUÍDO',
      'Sustentada 87.6% 445ms Superior CONCLUÍDO',
      'ATENÇÃO CONCENTRADA', 'Acertos: 52 | Erros: 6 | Omissões: 2', 'Taxa de Acerto: 86.7% | Tempo Médio: 485ms', 'Total de Tentativas: 60',
      'ATENÇÃO SELETIVA', 'Acertos: 28 | Erros: 4 | Omissões: 3', 'Taxa de Acerto: 90.3% | Tempo Médio: 425ms',
      'Total de Leões: 31 | Duração: 268s', 'Preferência Quadrante: Equilibrada | Vigilância: Normal',
      'ATENÇÃO DIVIDIDA', 'Acertos Visuais: 12 | Erros Visuais: 2 | Omissões Visuais: 1',
      'Acertos Auditivos: 11 | Erros Auditivos: 3 | Omissões Auditivas: 1',
      'Total: 23 acertos | 5 erros | 2 omissões', 'Taxa de Acerto: 76.7% | Tempo Médio: 520ms',
      'ATENÇÃO ALTERNADA', 'Acertos: 45 | Erros: 8 | Omissões: 5', 'Taxa de Acerto: 90.0% | Tempo Médio: 650ms',
      'Preferência: Não detectada | Flexibilidade: Normal',
      'ATENÇÃO SUSTENTADA', 'Acertos: 85 | Erros: 7 | Omissões: 12', 'Taxa de Acerto: 87.6% | Tempo Médio: 445ms',
      'Total de Alvos: 97 | Duração: 598s', 'Negligências: 3 | Impulsividade: 7',
      'PERFIL DE REDES ATENCIONAIS', 'Modelo de Posner & Petersen (1990) - Tres redes funcionais',
      'Rede Atencional Testes Indice Classificacao Correlato Neural',
      'ORIENTACAO Concentrada + Seletiva 88.5% PRESERVADA Parietal posterior, Colliculo superior',
      // (76.7 + 90) / 2 = 83.35: halves round up.
      'EXECUTIVA Dividida + Alternada 83.4% ADEQUADA Cortex pre-frontal, Cingulado anterior',
      'VIGILANCIA Sustentada 87.6% PRESERVADA Locus coeruleus, Hemisferio direito',
      'POTENCIALIDADES:', 'Rede de Orientacao (foco e selecao)', 'Rede Executiva (flexibilidade e controle)',
      'Rede de Vigilancia (sustentacao ao longo do tempo)',
      'ANÁLISE CLÍNICA ASSISTIDA POR IA', 'Parecer integrado do paciente.',
      'ESTRATÉGIA DO PACIENTE', 'Estratégia cuidadosa e constante.',
      'ANÁLISE DA IA OBSERVADORA', 'Confiabilidade: 87% | Testes analisados: 5', 'Alertas Detectados:',
      'CONCENTRADA (85%): Detectada variabilidade excessiva nos tempos de reação (CV=25.8%).',
      'SELETIVA (82%): Taxa de omissões elevada (9.7%)',
      'DIVIDIDA (89%): Déficit severo na atenção dividida (50% de acertos).',
      'ALTERNADA (91%): Custo de alternância elevado (switching cost = 200ms).',
      'SUSTENTADA (88%): Declínio progressivo da performance ao longo do teste (slope = -0.8%/min).',
      'Diagnóstico Sugerido: TDAH Combinado', 'Probabilidades Diagnósticas:',
      'TDAH: 78%', 'Normal: 15%', 'Ansiedade: 5%', 'TDI: 2%',
      ...REFERENCES_START,
    ],
  },
  gerarDadosSimuladosTDAH: {
    lines: (crp) => [
      'LAUDO NEUROPSICOLÓGICO', 'DADOS DO PACIENTE', 'ID:', 'Nome: Beltrana de Tal', `Data: ${today()}`,
      'Idade: 24', 'Sexo: Feminino', 'CPF: Não informado', 'Lateralidade: Destra',
      'Escolaridade: Superior Incompleto', 'Profissão: Estudante Universitária', 'Psicólogo: Não informado', `CRP: ${crp}`,
      'Email: Não informado', 'Telefone: Não informado',
      ...BATTERY,
      'Concentrada 63.3% 720ms Normal CONCLUÍDO',
      'Seletiva 69.2% 580ms Normal CONCLUÍDO',
      'Dividida 50.0% 680ms Baixo CONCLUÍDO',
      'Alternada 70.0% 850ms Normal CONCLUÍDO',
      'Sustentada 64.3% 520ms Normal CONCLUÍDO',
      'ATENÇÃO CONCENTRADA', 'Acertos: 38 | Erros: 15 | Omissões: 7', 'Taxa de Acerto: 63.3% | Tempo Médio: 720ms', 'Total de Tentativas: 60',
      'ATENÇÃO SELETIVA', 'Acertos: 18 | Erros: 12 | Omissões: 8', 'Taxa de Acerto: 69.2% | Tempo Médio: 580ms',
      'Total de Leões: 26 | Duração: 270s', 'Preferência Quadrante: Equilibrada | Vigilância: Normal',
      'ATENÇÃO DIVIDIDA', 'Acertos Visuais: 8 | Erros Visuais: 0 | Omissões Visuais: 0',
      'Acertos Auditivos: 7 | Erros Auditivos: 0 | Omissões Auditivas: 0',
      'Total: 15 acertos | 0 erros | 0 omissões', 'Taxa de Acerto: 50.0% | Tempo Médio: 680ms',
      'ATENÇÃO ALTERNADA', 'Acertos: 28 | Erros: 18 | Omissões: 12', 'Taxa de Acerto: 70.0% | Tempo Médio: 850ms',
      'Preferência: Não detectada | Flexibilidade: Normal',
      'ATENÇÃO SUSTENTADA', 'Acertos: 45 | Erros: 18 | Omissões: 25', 'Taxa de Acerto: 64.3% | Tempo Médio: 520ms',
      'Total de Alvos: 70 | Duração: 600s', 'Negligências: 12 | Impulsividade: 18',
      'PERFIL DE REDES ATENCIONAIS',
      // (63.3 + 69.2) / 2 = 66.25 -> 66.3
      'ORIENTACAO Concentrada + Seletiva 66.3% LIMITROFE',
      'EXECUTIVA Dividida + Alternada 60.0% LIMITROFE',
      'VIGILANCIA Sustentada 64.3% LIMITROFE',
      ...REFERENCES_START,
    ],
    absent: ['POTENCIALIDADES:', 'FRAGILIDADES:', 'ANÁLISE CLÍNICA ASSISTIDA POR IA', 'ANÁLISE DA IA OBSERVADORA', 'HISTÓRICO DE EXECUÇÕES'],
  },
  gerarDadosSimuladosSuperior: {
    lines: (crp) => [
      'LAUDO NEUROPSICOLÓGICO', 'Nome: Dr. Sicrano de Tal', 'Idade: 35', 'Sexo: Masculino', `CRP: ${crp}`,
      ...BATTERY,
      'Concentrada 96.7% 380ms Superior CONCLUÍDO',
      'Seletiva 97.0% 350ms Superior CONCLUÍDO',
      'Dividida 90.0% 420ms Superior CONCLUÍDO',
      'Alternada 94.1% 480ms Superior CONCLUÍDO',
      'Sustentada 96.9% 385ms Superior CONCLUÍDO',
      'ATENÇÃO SELETIVA', 'Taxa de Acerto: 97.0% | Tempo Médio: 350ms',
      'ATENÇÃO SUSTENTADA', 'Total de Alvos: 98 | Duração: 600s', 'Negligências: 1 | Impulsividade: 2',
      // (96.7 + 97) / 2 = 96.85 -> 96.9; (90 + 94.1) / 2 = 92.05 -> 92.1
      'ORIENTACAO Concentrada + Seletiva 96.9% PRESERVADA',
      'EXECUTIVA Dividida + Alternada 92.1% PRESERVADA',
      'VIGILANCIA Sustentada 96.9% PRESERVADA',
      'POTENCIALIDADES:', 'Rede de Orientacao (foco e selecao)', 'Rede Executiva (flexibilidade e controle)',
      'Rede de Vigilancia (sustentacao ao longo do tempo)',
      ...REFERENCES_START,
    ],
    absent: ['FRAGILIDADES:', 'ANÁLISE CLÍNICA ASSISTIDA POR IA', 'ANÁLISE DA IA OBSERVADORA'],
  },
};

test.describe('the PDF of each simulated set', () => {
  for (const [fn, set] of Object.entries(SETS)) {
    test(`${fn}(): the PDF text holds the report lines in order, with the chart`, async ({ openPage }) => {
      const ai = await startFakeAi();
      try {
        if (set.ai) ai.answerText(set.ai);
        const { page, pageErrors } = await openPage({
          hostConfig: { aiKey: set.ai ? KEY : '', aiOrigin: ai.origin, saveDialogAnswer: null },
        });
        await page.evaluate((f) => window[f](), fn);
        const crp = await page.evaluate(() => resultadosQOA.paciente.crp);
        await page.evaluate(() => gerarRelatorioPDF());
        const { binaries } = await waitForHostedSave(page);
        const bytes = Buffer.from(Object.values(binaries)[0], 'base64');
        expect(bytes.subarray(0, 5).toString()).toBe('%PDF-');
        const text = pdfText(bytes);
        expect(firstMissingInOrder(text, set.lines(crp))).toBeNull();
        for (const line of set.absent || []) expect(text).not.toContain(line);
        // No identifier set: the footer begins with the bar.
        expect(text).toMatch(/(^|\n)\| Relatório QOA 2\.3 - Página 1 de \d+/);
        expect(pdfImageCount(bytes)).toBe(1);
        expect(pageErrors).toEqual([]);
      } finally {
        await ai.close();
      }
    });
  }

  test('the 30 references stand in order, separated by one empty line, the fatigue and model citations among them', async ({ openPage }) => {
    const { page } = await openPage();
    const refs = await page.evaluate(() => {
      const doc = montarDocumentoRelatorio({ paciente: {}, concentrada: { taxaAcerto: 90 } }, null);
      const last = doc.content[doc.content.length - 1];
      // Words with "-" or "/" go as pieces of their own; the text is their sequence.
      const text = [].concat(last.text).map((t) => (typeof t === 'string' ? t : t.text)).join('');
      return { text, fontSize: last.fontSize, alignment: last.alignment, heading: doc.content[doc.content.length - 2].text };
    });
    expect(refs.heading).toBe('REFERÊNCIAS BIBLIOGRÁFICAS');
    expect([refs.fontSize, refs.alignment]).toEqual([8, 'justify']);
    const entries = refs.text.split('\n\n');
    expect(entries).toHaveLength(30);
    expect(refs.text.endsWith('\n')).toBe(false);
    expect(entries.every((e) => e.length > 0 && !e.includes('\n'))).toBe(true);
    expect(entries[0]).toBe('AMERICAN PSYCHIATRIC ASSOCIATION. Manual diagnóstico e estatístico de transtornos mentais: DSM-5. 5. ed. Porto Alegre: Artmed, 2014.');
    expect(entries[18]).toMatch(/^POSNER, M\. I\.; PETERSEN, S\. E\. .*1990\.$/);
    expect(entries[23]).toMatch(/^SARTER, M\.; GIVENS, B\.; BRUNO, J\. P\. .*2001\.$/);
    expect(entries[28]).toMatch(/^WEB CONTENT ACCESSIBILITY GUIDELINES \(WCAG\) 2\.1\. W3C Recommendation\. World Wide Web Consortium, 2018\. Disponível em: https:\/\/[^ ]+\/WAI\/WCAG21\/Understanding\/\. Acesso em: 15 jan\. 2025\.$/);
    expect(entries[29]).toMatch(/^[A-Z]+, [A-Z]\. .*2002\.$/);
    const years = entries.slice(1, 28).map((e) => Number(/(\d{4})\.$/.exec(e)[1]));
    expect(Math.min(...years)).toBe(1917);
    expect(Math.max(...years)).toBe(2019);
    // Persons' works: surnames in capitals first, broadly alphabetical.
    const surnames = entries.slice(1, 28).map((e) => /^([A-ZÀ-Ú-]+),/.exec(e)[1]);
    expect([...surnames].sort()).toEqual(surnames);
  });
});

// Builds the document definition in the page with the given globals.
async function build(page, { store, historico = {}, laudo = null, relatorio, idTeste } = {}) {
  return page.evaluate(({ store, historico, laudo, relatorio, idTeste }) => {
    window.historicoExecucoes = historico;
    if (relatorio !== undefined) window.obterRelatorioIA = () => relatorio;
    if (idTeste !== undefined) window._idTeste = idTeste;
    const doc = montarDocumentoRelatorio(store, laudo);
    return { ...doc, footer1: doc.footer(1, 3), footer: undefined };
  }, { store, historico, laudo, relatorio, idTeste });
}

function summaryRows(doc) {
  return doc.content.find((c) => c.table && c.table.headerRows === 1).table.body.slice(1);
}
function texts(doc) {
  const out = [];
  const walk = (n) => {
    if (typeof n === 'string') out.push(n);
    else if (Array.isArray(n)) n.forEach(walk);
    else if (n && typeof n === 'object') {
      if (n.text !== undefined) walk(n.text);
      if (n.ul) walk(n.ul);
      if (n.table) walk(n.table.body);
    }
  };
  walk(doc.content);
  return out;
}
function cellText(c) { return typeof c === 'string' ? c : c.text; }

test.describe('document rules', () => {
  test('summary: five rows always, classifications at their edges, status texts and colours, redone runs; no measure of a test not given in full', async ({ openPage }) => {
    const { page } = await openPage();
    const doc = await build(page, {
      store: {
        paciente: { nome: 'Ana' },
        seletiva: { statusTeste: 'BYPASSADO', abandonado: true, acertos: 0, taxaAcerto: 0, tempoMedio: 0 },
        concentrada: { taxaAcerto: 59.99, tempoMedio: 512.3456, statusTeste: 'ABANDONADO' },
        dividida: null,
        sustentada: { taxaAcerto: 85.01, tempoMedio: 'lento' },
        alternada: { taxaAcerto: 60, tempoMedio: 400.5, statusTeste: 'PARADO' },
      },
      historico: {
        dividida: [{ execucao: 1, motivo: 'SERA_REFEITO', timestamp: '10:00:00', dados: { taxaAcerto: 45.55 } }],
        seletiva: [{ execucao: 1, motivo: 'BYPASSADO', timestamp: '10:05:00', dados: { taxaAcerto: 0 } },
          { execucao: 2, motivo: 'PARADO', timestamp: '10:06:00', dados: null }],
        alternada: [],
      },
    });
    const rows = summaryRows(doc).map((r) => r.map(cellText));
    // A passed-over test and interrupted runs carry no rate, time or grade: only what happened.
    expect(rows).toEqual([
      ['Concentrada', '—', '—', 'INTERROMPIDO', 'ABANDONADO'],
      ['Seletiva', '—', '—', 'NÃO APLICADO', 'REFEITO (BYPASSADO)'],
      ['Dividida', '—', '—', '—', 'NÃO REALIZADO'],
      ['Alternada', '—', '—', 'INTERROMPIDO', 'PARADO'],
      ['Sustentada', '85.0%', '0ms', 'Superior', 'CONCLUÍDO'],
    ]);
    expect(summaryRows(doc).map((r) => [r[4].color, r[4].bold])).toEqual([
      ['#f44336', true], ['#ff9800', true], ['#999999', undefined], ['#f44336', true], ['#2e7d32', true],
    ]);
    const all = texts(doc);
    // Blocks in store order; none for the emptied test.
    const titles = all.filter((t) => /^ATENÇÃO /.test(t));
    expect(titles).toEqual(['ATENÇÃO SELETIVA — NÃO APLICADO', 'ATENÇÃO CONCENTRADA — INTERROMPIDO', 'ATENÇÃO SUSTENTADA',
      'ATENÇÃO ALTERNADA — INTERROMPIDO']);
    expect(all.filter((t) => /^Taxa de Acerto/.test(t))).toEqual(['Taxa de Acerto: 85.0% | Tempo Médio: 0ms']);
    // Execution log in its own key order; the emptied test's entries still print.
    const log = all.slice(all.indexOf('HISTÓRICO DE EXECUÇÕES'));
    expect(log.slice(0, 7)).toEqual([
      'HISTÓRICO DE EXECUÇÕES',
      'Dividida', 'Execução #1: SERA_REFEITO (10:00:00) - Taxa: 45.6%',
      // the rate only of a run given in full
      'Seletiva', 'Execução #1: BYPASSADO (10:05:00)', 'Execução #2: PARADO (10:06:00)',
      'REFERÊNCIAS BIBLIOGRÁFICAS',
    ]);
    // Only sustentada was given in full: vigilance is the one network with an index.
    expect(all).not.toContain('ORIENTACAO');
    expect(all).not.toContain('EXECUTIVA');
    expect(all).toContain('VIGILANCIA');
  });

  test('seletiva prints its mean time as stored in its block, rounded in the summary', async ({ openPage }) => {
    const { page } = await openPage();
    const doc = await build(page, { store: { seletiva: { taxaAcerto: 83.35, tempoMedio: 512.3456 } } });
    expect(summaryRows(doc)[1].map(cellText).slice(0, 4)).toEqual(['Seletiva', '83.4%', '512ms', 'Normal']);
    expect(texts(doc)).toContain('Taxa de Acerto: 83.4% | Tempo Médio: 512.3456ms');
  });

  test('network profile thresholds: classification, colour, strength or weakness', async ({ openPage }) => {
    const { page } = await openPage();
    const CASES = [
      [{ taxaAcerto: 85 }, '85.0%', 'PRESERVADA', '#2e7d32', 'POTENCIALIDADES:'],
      [{ taxaAcerto: 70 }, '70.0%', 'ADEQUADA', '#2e7d32', 'POTENCIALIDADES:'],
      [{ taxaAcerto: 69.99 }, '70.0%', 'LIMITROFE', '#ff9800', null],
      [{ taxaAcerto: 50 }, '50.0%', 'LIMITROFE', '#ff9800', null],
      [{ taxaAcerto: 49.9 }, '49.9%', 'COMPROMETIDA', '#dc3545', 'FRAGILIDADES:'],
    ];
    for (const [record, index, label, colour, heading] of CASES) {
      const doc = await build(page, { store: { sustentada: record } });
      const tables = doc.content.filter((c) => c.table && c.table.headerRows === 1);
      const row = tables[1].table.body[1];
      expect([row[0].text, row[1], row[2].text, row[2].color, row[3].text, row[3].color], label).toEqual(
        ['VIGILANCIA', 'Sustentada', index, colour, label, colour]);
      const all = texts(doc);
      expect(all.includes('POTENCIALIDADES:'), label).toBe(heading === 'POTENCIALIDADES:');
      expect(all.includes('FRAGILIDADES:'), label).toBe(heading === 'FRAGILIDADES:');
      if (heading === 'FRAGILIDADES:') expect(all).toContain('Rede de Vigilancia (fadiga e queda de desempenho ao longo do tempo)');
    }
    // No record of any network, or only records that are no measure: no section at all.
    for (const store of [
      { paciente: {}, concentrada: null },
      { sustentada: { statusTeste: 'BYPASSADO', abandonado: true, taxaAcerto: 0 } },
      { sustentada: { statusTeste: 'CONCLUÍDO', taxaAcerto: 0, interrompido: true }, dividida: { statusTeste: 'PARADO', taxaAcerto: 20 } },
    ]) {
      expect(texts(await build(page, { store }))).not.toContain('PERFIL DE REDES ATENCIONAIS');
    }
  });

  test('sustained fatigue lines: none without a record, the alert only above 40, the sign kept', async ({ openPage }) => {
    const { page } = await openPage();
    const base = { acertos: 10, taxaAcerto: 80, tempoMedio: 500, totalAlvos: 12, duracaoTeste: 600, negligencias: 0, impulsividade: 1 };
    const linesOf = async (fadiga) => {
      const doc = await build(page, { store: { sustentada: { ...base, fadiga } } });
      return doc.content.find((c, i) => doc.content[i - 1] && doc.content[i - 1].text === 'ATENÇÃO SUSTENTADA').ul;
    };
    expect(await linesOf(null)).toHaveLength(4);
    expect(await linesOf({ indiceFadiga: 40, classificacao: 'Moderada', variabilidadeTemporal: 12.5, classificacaoCV: 'Estavel', pontoRuptura: null, numBlocos: 5 }))
      .toEqual(expect.arrayContaining(['Índice de Fadiga: 40% (Moderada)', 'Variabilidade Temporal (CV): 12.5% (Estavel)']));
    expect(await linesOf({ indiceFadiga: 40, classificacao: 'Moderada', variabilidadeTemporal: 12.5, classificacaoCV: 'Estavel', pontoRuptura: null, numBlocos: 5 })).toHaveLength(6);
    const high = await linesOf({ indiceFadiga: 40.1, classificacao: 'Acentuada', variabilidadeTemporal: 30.2, classificacaoCV: 'Instavel', pontoRuptura: 2, numBlocos: 5 });
    expect(high.slice(4)).toEqual([
      'Índice de Fadiga: 40.1% (Acentuada)',
      'Variabilidade Temporal (CV): 30.2% (Instavel)',
      'Ponto de Ruptura: bloco 2 de 5',
      'ALERTA: Fadiga acentuada (>40%) - considerar déficit na rede de vigilância (Sarter et al., 2001)',
    ]);
    expect((await linesOf({ indiceFadiga: -3.5, classificacao: 'Ausente', variabilidadeTemporal: 4, classificacaoCV: 'Estavel', pontoRuptura: null, numBlocos: 3 }))[4])
      .toBe('Índice de Fadiga: -3.5% (Ausente)');
  });

  test('AI and observer sections appear only with their content', async ({ openPage }) => {
    const { page } = await openPage();
    const store = { concentrada: { taxaAcerto: 90 } };
    const noAlerts = { testesAnalisados: 3, confianca: 80, diagnosticoSugerido: 'Normal', probabilidades: { TDAH: 10 }, alertas: [] };
    let all = texts(await build(page, { store, laudo: { parecer: '', estrategia: '' }, relatorio: noAlerts }));
    expect(all).not.toContain('ANÁLISE CLÍNICA ASSISTIDA POR IA');
    expect(all).not.toContain('ESTRATÉGIA DO PACIENTE');
    expect(all).not.toContain('ANÁLISE DA IA OBSERVADORA');

    all = texts(await build(page, { store, laudo: { parecer: '', estrategia: 'Só estratégia.' } }));
    expect(all).not.toContain('ANÁLISE CLÍNICA ASSISTIDA POR IA');
    expect(all.slice(all.indexOf('ESTRATÉGIA DO PACIENTE'), all.indexOf('ESTRATÉGIA DO PACIENTE') + 2)).toEqual(['ESTRATÉGIA DO PACIENTE', 'Só estratégia.']);

    const relatorio = {
      testesAnalisados: 4, diagnosticoSugerido: 'Normal', confianca: 88,
      probabilidades: { TDAH: 5, TDI: 3, Normal: 88, Ansiedade: 5 },
      alertas: [{ teste: 2, confianca: 88, diagnostico: 'Normal', texto: 'Primeiro alerta.' }, { teste: 'geral', confianca: 90, texto: 'Outro.' }],
    };
    all = texts(await build(page, { store, relatorio }));
    const at = all.indexOf('ANÁLISE DA IA OBSERVADORA');
    expect(all.slice(at, at + 11)).toEqual([
      'ANÁLISE DA IA OBSERVADORA', 'Confiabilidade: 88% | Testes analisados: 4', 'Alertas Detectados:',
      '2 (88%): Primeiro alerta.', 'GERAL (90%): Outro.',
      'Diagnóstico Sugerido: Normal', 'Probabilidades Diagnósticas:',
      // Sorted by value, equal values in the map's order.
      'Normal: 88%', 'TDAH: 5%', 'Ansiedade: 5%', 'TDI: 3%',
    ]);
  });

  test('patient table, footer with and without the identifier', async ({ openPage }) => {
    const { page } = await openPage();
    let doc = await build(page, { store: { paciente: { nome: 'Ana', sexo: '', idade: '30 anos, 0 meses e 1 dias', cpf: null }, concentrada: {} } });
    const table = doc.content.find((c) => c.table && !c.table.headerRows).table.body;
    expect(table.map((r) => r.map((c) => (typeof c === 'string' ? c : c.text)))).toEqual([
      ['ID: ', undefined, undefined, undefined],
      ['Nome: Ana', undefined, `Data: ${await page.evaluate(() => new Date().toLocaleDateString('pt-BR'))}`, undefined],
      ['Idade: 30 anos, 0 meses e 1 dias', 'Sexo: Não informado', 'CPF: Não informado', 'Lateralidade: Não informado'],
      ['Escolaridade: Não informado', 'Profissão: Não informado', 'Psicólogo: Não informado', 'CRP: Não informado'],
      ['Email: Não informado', undefined, 'Telefone: Não informado', undefined],
    ]);
    expect(doc.footer1).toMatchObject({ text: ' | Relatório QOA 2.3 - Página 1 de 3', alignment: 'center', fontSize: 8, color: '#666666' });
    doc = await build(page, { store: { concentrada: {} }, idTeste: 'P1A2B3' });
    expect(doc.footer1.text).toBe('P1A2B3 | Relatório QOA 2.3 - Página 1 de 3');
  });

  test('values from an old history entry print as text, never as document nodes', async ({ openPage }) => {
    const { page } = await openPage();
    const node = { text: 'GRANDE', fontSize: 60, link: 'https://exemplo.invalid' };
    const doc = await build(page, {
      store: {
        paciente: { nome: node, idTeste: { image: 'x' }, crp: ['a', { text: 'b' }] },
        concentrada: { taxaAcerto: 90, acertos: { text: 'X' }, statusTeste: { text: 'Y', color: 'red' } },
      },
      laudo: { parecer: { text: 'P', fontSize: 90 }, estrategia: '' },
      relatorio: { testesAnalisados: 1, confianca: 1, diagnosticoSugerido: { text: 'D' }, probabilidades: {}, alertas: [{ teste: 'T', confianca: 1, texto: { image: 'y' } }] },
    });
    const bad = [];
    const walk = (n, where) => {
      if (Array.isArray(n)) return n.forEach((x) => walk(x, where));
      if (!n || typeof n !== 'object') return;
      if ('image' in n && where !== 'chart') bad.push(n);
      if ('link' in n || n.fontSize === 60 || n.fontSize === 90) bad.push(n);
      if (n.text !== undefined && typeof n.text !== 'string' && !Array.isArray(n.text)) bad.push(n);
      ['text', 'ul', 'stack'].forEach((k) => n[k] && walk(n[k], where));
      if (n.table) walk(n.table.body, where);
    };
    walk(doc.content, 'content');
    expect(bad).toEqual([]);
    expect(texts(doc)).toContain('Nome: {"text":"GRANDE","fontSize":60,"link":"https://exemplo.invalid"}');
  });
});
