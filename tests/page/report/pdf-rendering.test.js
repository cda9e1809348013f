// The report as it is drawn: the page header band on every page, headings that
// never stay alone at the foot of a page, and justified words with "-" and "/"
// kept whole. Read from the rendered PDF (pdftoppm, pdftotext), not from the
// document definition.
const { test, expect } = require('../support/fixtures');
const { startFakeAi } = require('../../support/fake-ai-server');
const {
  pdfText, pdfImagePages, pdfLayoutPages, pdfWordBoxes, renderPageTops, normalise, firstMissingInOrder, waitForHostedSave,
} = require('./support');

const KEY = 'AIzaTestKey0123456789abcdefghijklmnopqr';
function aiAnswer(sentences = 1) {
  const parecer = sentences === 1 ? 'Parecer integrado do paciente.'
    : 'Parecer integrado do paciente, com atenção preservada e oscilações discretas. '.repeat(sentences).trim();
  return `PARECER CLÍNICO:\n${parecer}\n\nESTRATÉGIA DO PACIENTE:\nEstratégia cuidadosa e constante.`;
}

const NAVY = [44, 62, 80];
const WHITE = [255, 255, 255];
// KΩV stands centred on the page; its glyphs are the only other colours in the band.
const LOGO_X = [240, 356];
const LOGO_COLOURS = { K: [220, 53, 69], 'Ω': [52, 152, 219], V: [108, 117, 125] };

function near(a, b, tolerance = 6) {
  return a.every((c, i) => Math.abs(c - b[i]) <= tolerance);
}

// A pixel of the band's fill, of the white page, or of the anti-aliased edge
// between them: the same mix of navy and white in all three channels. A rule
// (black or grey) or any other colour is not.
function navyOrWhite(rgb) {
  const t = rgb.map((c, i) => (WHITE[i] - c) / (WHITE[i] - NAVY[i]));
  return Math.min(...t) >= -0.03 && Math.max(...t) <= 1.03 && Math.max(...t) - Math.min(...t) <= 0.05;
}

// What is wrong with the header band at the top of one page, as texts.
function bandProblems(img) {
  const problems = [];
  let bottom = -1;
  while (bottom + 1 < img.height && near(img.rgb(10, bottom + 1), NAVY)) bottom++;
  if (bottom < 40) problems.push(`band fill #2c3e50 only down to row ${bottom} at the left edge`);
  for (const x of [1, 100, 495, 594]) {
    for (let y = 1; y < bottom; y++) {
      if (!near(img.rgb(x, y), NAVY)) { problems.push(`not filled at ${x},${y}: ${img.rgb(x, y)}`); break; }
    }
  }
  let strange = 0;
  let first = null;
  for (let y = 0; y < img.height; y++) {
    for (let x = 0; x < img.width; x++) {
      if (x >= LOGO_X[0] && x <= LOGO_X[1] && y <= bottom) continue;
      if (!navyOrWhite(img.rgb(x, y))) { strange++; first = first || `${x},${y}: ${img.rgb(x, y)}`; }
    }
  }
  if (strange) problems.push(`${strange} pixels neither band nor page (a rule?), first at ${first}`);
  for (const [glyph, colour] of Object.entries(LOGO_COLOURS)) {
    let found = false;
    for (let y = 0; y <= bottom && !found; y++) {
      for (let x = LOGO_X[0]; x <= LOGO_X[1] && !found; x++) found = near(img.rgb(x, y), colour, 12);
    }
    if (!found) problems.push(`logo glyph ${glyph} not drawn in its colour`);
  }
  return problems;
}

const HEADING = new RegExp('^(' + [
  'DADOS DO PACIENTE', 'DESCRIÇÃO DA BATERIA', 'A Qoavelta \\(QOA 2\\.3\\) é um instrumento .*',
  'RESULTADOS - PROTOCOLO QOA 2\\.3', 'Performance por domínio atencional', 'Gráfico de Performance por Teste',
  'ATENÇÃO (CONCENTRADA|SELETIVA|DIVIDIDA|ALTERNADA|SUSTENTADA)', 'PERFIL DE REDES ATENCIONAIS', 'Modelo de .*',
  'POTENCIALIDADES:', 'FRAGILIDADES:', 'ANÁLISE CLÍNICA ASSISTIDA POR IA', 'ESTRATÉGIA DO PACIENTE',
  'ANÁLISE DA IA OBSERVADORA', 'Confiabilidade: .*', 'Alertas Detectados:', 'Diagnóstico Sugerido: .*',
  'Probabilidades Diagnósticas:', 'HISTÓRICO DE EXECUÇÕES', 'Concentrada|Seletiva|Dividida|Alternada|Sustentada',
  'REFERÊNCIAS BIBLIOGRÁFICAS',
  // A table's header row, too, goes with the table's first row.
  'Teste +Taxa Acerto +Tempo Médio +Classificação +Status', 'Rede Atencional +Testes +Indice +Classificacao +Correlato Neural',
].join('|') + ')$');

// The last line of each page above its footer line.
function lastLinesAboveFooter(pages) {
  return pages.map((page) => {
    let last = '';
    for (const line of page.split('\n')) {
      if (line.includes('Relatório QOA 2.3 - Página')) break;
      if (line.trim()) last = line.trim();
    }
    return last;
  });
}

test.describe('the rendered pages of each simulated set', () => {
  // Each row brought a heading to the foot of a page before headings were kept
  // with their text (the heading named), except the TDAH set's.
  const ROWS = [
    { name: 'gerarDadosSimulados() with its analysis, no AI opinion ("Diagnóstico Sugerido")', set: 'gerarDadosSimulados' },
    { name: 'a full battery whose first test block meets the foot of page 1 ("ATENÇÃO CONCENTRADA")', set: 'gerarDadosSimulados',
      profissao: 'Analista de Sistemas e Professor Universitário de Computação Gráfica e Redes' },
    { name: 'a patient table long enough to bring the summary table to the foot of page 1 (its header row)',
      set: 'gerarDadosSimulados', profissao: 'Analista '.repeat(39).trim() },
    { name: 'gerarDadosSimulados() with an AI opinion of eight sentences ("Alertas Detectados:")', set: 'gerarDadosSimulados',
      ai: true, sentences: 8 },
    { name: 'gerarDadosSimuladosTDAH() with simularAnaliseIA() and an AI opinion', set: 'gerarDadosSimuladosTDAH',
      analysis: 'simularAnaliseIA', ai: true },
    { name: 'gerarDadosSimuladosSuperior() with simularAnaliseIA() ("Probabilidades Diagnósticas:")', set: 'gerarDadosSimuladosSuperior',
      analysis: 'simularAnaliseIA' },
    { name: 'gerarDadosSimuladosSuperior() with simularAnaliseIANormal() and an AI opinion ("Diagnóstico Sugerido")',
      set: 'gerarDadosSimuladosSuperior', analysis: 'simularAnaliseIANormal', ai: true },
    { name: 'gerarDadosSimuladosSuperior() with simularAnaliseIASuperior() ("REFERÊNCIAS BIBLIOGRÁFICAS")',
      set: 'gerarDadosSimuladosSuperior', analysis: 'simularAnaliseIASuperior' },
  ];

  for (const row of ROWS) {
    test(`${row.name}: the band on every page, no heading last above a footer`, async ({ openPage }) => {
      const ai = await startFakeAi();
      try {
        ai.answerText(aiAnswer(row.sentences));
        const { page, pageErrors } = await openPage({
          hostConfig: { aiKey: row.ai ? KEY : '', aiOrigin: ai.origin, saveDialogAnswer: null },
        });
        await page.evaluate(({ set, analysis, profissao }) => {
          window[set]();
          if (analysis) window[analysis]();
          if (profissao) resultadosQOA.paciente.profissao = profissao;
        }, row);
        await page.evaluate(() => gerarRelatorioPDF());
        const { binaries } = await waitForHostedSave(page);
        const bytes = Buffer.from(Object.values(binaries)[0], 'base64');

        const pages = pdfLayoutPages(bytes);
        expect(pages.length).toBeGreaterThanOrEqual(3);
        // The header area is the top margin, 60 points.
        const tops = renderPageTops(bytes, 60);
        expect(tops.map(bandProblems)).toEqual(pages.map(() => []));

        // The chart's title has its picture, not text, below it.
        const chartPage = pdfImagePages(bytes)[0];
        const lasts = lastLinesAboveFooter(pages);
        const alone = lasts.filter((l, i) => HEADING.test(l) && !(l === 'Gráfico de Performance por Teste' && i + 1 === chartPage));
        expect(alone, lasts.join('\n')).toEqual([]);
        // The headings are all still there, in their order.
        const order = ['DADOS DO PACIENTE', 'DESCRIÇÃO DA BATERIA', 'RESULTADOS - PROTOCOLO QOA 2.3',
          'ATENÇÃO CONCENTRADA', 'ATENÇÃO SUSTENTADA', 'PERFIL DE REDES ATENCIONAIS',
          ...(row.ai ? ['ANÁLISE CLÍNICA ASSISTIDA POR IA', 'ESTRATÉGIA DO PACIENTE'] : []),
          'ANÁLISE DA IA OBSERVADORA', 'Alertas Detectados:', 'Diagnóstico Sugerido:', 'Probabilidades Diagnósticas:',
          'REFERÊNCIAS BIBLIOGRÁFICAS'];
        expect(firstMissingInOrder(pdfText(bytes), order)).toBeNull();
        expect(pageErrors).toEqual([]);
      } finally {
        await ai.close();
      }
    });
  }
});

test('justified paragraphs keep words joined by "-" and "/" whole on their line, with the same text', async ({ openPage }) => {
  const { page } = await openPage();
  const sentence = 'O paciente alterna (cor/forma) com controle top-down, sem sinais de attention-deficit/hyperactivity na tarefa. ';
  const longToken = 'https://exemplo.invalid/' + 'caminho/'.repeat(12);
  const parecer = sentence.repeat(10) + '\n\n' + sentence.repeat(3) + longToken + ' fim.';
  const estrategia = 'Estratégia bottom-up e top-down, lado a lado. '.repeat(8);
  const { b64, refs } = await page.evaluate(async ({ parecer, estrategia }) => {
    gerarDadosSimulados();
    const doc = montarDocumentoRelatorio(resultadosQOA, { parecer, estrategia });
    const b64 = await new Promise((resolve) => pdfMake.createPdf(doc).getBase64(resolve));
    return { b64, refs: REFERENCIAS_RELATORIO.join(' ') };
  }, { parecer, estrategia });
  const bytes = Buffer.from(b64, 'base64');
  const text = pdfText(bytes);

  const count = (hay, word) => hay.split(word).length - 1;
  for (const word of ['(cor/forma)', 'top-down', 'attention-deficit/hyperactivity', 'bottom-up']) {
    const expected = count(parecer, word) + count(estrategia, word) + count(refs, word);
    expect(count(text, word), word).toBe(expected);
  }
  // No piece of such a word stands apart, at a line's end or in its middle.
  expect(text).not.toMatch(/(top-|attention-|deficit\/|\(cor\/|bottom-)\s/);
  // The words read the same: opinion, strategy and references, in order.
  expect(firstMissingInOrder(text, [...parecer.split('\n\n'), estrategia.trim(), ...refs.split('. ').slice(0, 3)])).toBeNull();
  expect(normalise(text)).toContain(normalise(longToken));
  // A token longer than a line still wraps: nothing passes the right margin (595.28 - 40).
  const words = pdfWordBoxes(bytes);
  expect(words.filter((w) => w.xMax > 555.5).map((w) => w.word)).toEqual([]);
});
