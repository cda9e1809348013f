// Only characters the report's font can draw reach the PDF: an emoji (or an arrow,
// a check mark) would print as an empty box in Roboto. They are left out cleanly,
// and every other character, accents included, stays as it was.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { test, expect } = require('../support/fixtures');
const { pdfText, pdfWordBoxes, waitForHostedSave, downloadBytes } = require('./support');

const ROOT = path.join(__dirname, '..', '..', '..');

// What Roboto draws, told by fontconfig from the very font files the page loads
// (every face: bold and italic texts use the others).
function robotoCharset() {
  const source = fs.readFileSync(path.join(ROOT, 'node_modules/pdfmake/build/vfs_fonts.js'), 'utf8');
  const holder = {};
  new Function(source).call(holder);
  const vfs = holder.pdfMake.vfs;
  let common = null;
  for (const face of ['Roboto-Regular.ttf', 'Roboto-Medium.ttf', 'Roboto-Italic.ttf', 'Roboto-MediumItalic.ttf']) {
    const file = path.join(os.tmpdir(), `qoa-${process.pid}-${face}`);
    fs.writeFileSync(file, Buffer.from(vfs[face], 'base64'));
    let ranges;
    try {
      ranges = execFileSync('fc-query', ['--format=%{charset}', file], { encoding: 'utf8' }).trim().split(/\s+/);
    } finally {
      fs.unlinkSync(file);
    }
    const set = new Set();
    for (const r of ranges) {
      const [a, b] = r.split('-').map((h) => parseInt(h, 16));
      for (let c = a; c <= (b === undefined ? a : b); c++) set.add(c);
    }
    common = common ? new Set([...common].filter((c) => set.has(c))) : set;
  }
  return common;
}

let charset;
test.beforeAll(() => { charset = robotoCharset(); });

// Characters of a text the font has no glyph for (line breaks are layout, not glyphs).
function undrawable(text) {
  return [...new Set([...text].filter((ch) => ch.codePointAt(0) >= 0x20 && !charset.has(ch.codePointAt(0))))];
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

const ALERTA_FADIGA = '⚠️ ALERTA: Fadiga acentuada no último bloco';
const OBSERVADOR = {
  testesAnalisados: 5, confianca: 82, diagnosticoSugerido: '🧠 Perfil atencional típico ✅',
  probabilidades: { 'TDAH 🔴': 12, 'Típico': 70 },
  alertas: [
    { teste: 'sustentada', confianca: 85, texto: ALERTA_FADIGA },
    { teste: 'seletiva', confianca: 60, texto: 'Queda de desempenho → revisar 🔍 atenção' },
  ],
};
const STORE = {
  paciente: { nome: 'Ana 😀 Lúcia', profissao: 'Médica ✔', email: 'ana@clinica.com' },
  sustentada: {
    acertos: 10, taxaAcerto: 80, tempoMedio: 500, totalAlvos: 12, duracaoTeste: 600, negligencias: 0, impulsividade: 1,
    fadiga: { indiceFadiga: 45.2, classificacao: 'Acentuada', variabilidadeTemporal: 30.2, classificacaoCV: 'Instavel', pontoRuptura: 2, numBlocos: 5 },
  },
};

test('a text loses exactly what the font cannot draw, with no blank left over', async ({ openPage }) => {
  const { page } = await openPage();
  const cases = [
    [ALERTA_FADIGA, 'ALERTA: Fadiga acentuada no último bloco'],
    ['Foco ✅ mantido', 'Foco mantido'],
    ['Fim 🎉', 'Fim'],
    ['A→B', 'AB'],
    ['passo 1 → passo 2', 'passo 1 passo 2'],
    ['TDAH 🔴: 12% (🙂 leve 🙂)', 'TDAH: 12% (leve)'],
    ['linha 1 🙂\n🙂 linha 2', 'linha 1\nlinha 2'],
    ['👨‍👩‍👧 família 🇧🇷', 'família'],
    ['1️⃣ primeiro', '1 primeiro'],
    ['🏁', ''],
    ['Atenção: ótima — “Ω” ç ñ ü 40% (> média) • R$ 10,00 € ©', 'Atenção: ótima — “Ω” ç ñ ü 40% (> média) • R$ 10,00 € ©'],
    ['dois  espaços ficam', 'dois  espaços ficam'],
  ];
  const got = await page.evaluate((cs) => cs.map(([t]) => GlifosPDF.limparTexto(t)), cases);
  expect(got).toEqual(cases.map(([, out]) => out));
  for (const out of got) expect(undrawable(out)).toEqual([]);
});

test('the document definition holds no character Roboto cannot draw; the rest is kept', async ({ openPage }) => {
  const { page } = await openPage();
  const doc = await page.evaluate(({ store, relatorio }) => {
    window.obterRelatorioIA = () => relatorio;
    const d = montarDocumentoRelatorio(store, { parecer: 'Paciente colaborativo 👍. Sem prejuízo.', estrategia: '➡️ Estratégia visual' });
    return { content: d.content };
  }, { store: STORE, relatorio: OBSERVADOR });
  const all = texts(doc);
  expect(all.flatMap(undrawable)).toEqual([]);
  expect(all).toEqual(expect.arrayContaining([
    'SUSTENTADA (85%): ALERTA: Fadiga acentuada no último bloco',
    'SELETIVA (60%): Queda de desempenho revisar atenção',
    'ALERTA: Fadiga acentuada (>40%) - considerar déficit na rede de vigilância (Sarter et al., 2001)',
    'Paciente colaborativo. Sem prejuízo.',
    'Estratégia visual',
  ]));
  const joined = all.join('\n');
  for (const kept of ['Ana Lúcia', 'Médica', 'Diagnóstico Sugerido: Perfil atencional típico', 'TDAH: 12%', 'Típico: 70%']) {
    expect(joined).toContain(kept);
  }
});

test('the saved report PDF and the reduced one print no box', async ({ openPage }) => {
  const { page } = await openPage({ hostConfig: { aiKey: '' } });
  await page.evaluate(({ store, relatorio }) => {
    window.obterRelatorioIA = () => relatorio;
    window.resultadosQOA = store;
    return gerarRelatorioPDF();
  }, { store: STORE, relatorio: OBSERVADOR });
  const { binaries } = await waitForHostedSave(page);
  const bytes = Buffer.from(Object.values(binaries)[0], 'base64');
  const text = pdfText(bytes);
  expect(text).toContain('SUSTENTADA (85%): ALERTA: Fadiga acentuada no último bloco');
  expect(text).toContain('ALERTA: Fadiga acentuada (>40%)');
  expect(undrawable(text)).toEqual([]);
  // A box has no text of its own (pdftotext skips it) but takes its width: the
  // gap before "ALERTA:" is one plain blank, as between the words after it.
  const words = pdfWordBoxes(bytes);
  const at = words.findIndex((w, i) => w.word === '(85%):' && words[i + 1] && words[i + 1].word === 'ALERTA:');
  expect(at).toBeGreaterThan(0);
  const gap = (i) => words[i + 1].xMin - words[i].xMax;
  expect(words[at + 2].word).toBe('Fadiga');
  expect(Math.abs(gap(at) - gap(at + 1))).toBeLessThan(0.5);

  const downloadPromise = page.waitForEvent('download');
  await page.evaluate(() => gerarPDFEmergencia());
  const reduced = pdfText(await downloadBytes(await downloadPromise));
  expect(reduced).toContain('Nome: Ana Lúcia');
  expect(undrawable(reduced)).toEqual([]);
});
