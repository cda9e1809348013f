// Names and free text print as typed: composed (NFC) before the glyph check, and
// letters Roboto lacks (Chinese, Japanese, Korean, Arabic, Hebrew, polytonic
// Greek, ǎ, ḥ…) from the fallback fonts, loaded only when a text needs them. A
// letter no font has leaves a visible mark and a note on its line; the system's
// decorative signs still go.
const { test, expect } = require('../support/fixtures');
const { pdfText, pdfWordBoxes, waitForHostedSave, downloadBytes } = require('./support');

const MARK = '\uFFFD';
const NOTE = `(${MARK} = caractere sem fonte no PDF)`;
// pdftotext wraps right-to-left text in embedding controls; they are not text.
const BIDI_CONTROLS = /[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

const RECORD = { acertos: 10, erros: 1, omissoes: 1, taxaAcerto: 80, tempoMedio: 500, totalTentativas: 12 };

// The saved PDF of a report on one patient, and the font scripts the page asked for.
async function printReport(page, paciente) {
  const fontRequests = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname.startsWith('/libs/fontes/')) fontRequests.push(new URL(r.url()).pathname); });
  await page.evaluate(({ paciente, record }) => {
    window.obterRelatorioIA = () => null;
    window.resultadosQOA = { paciente, concentrada: record };
    return gerarRelatorioPDF();
  }, { paciente, record: RECORD });
  const { binaries } = await waitForHostedSave(page);
  const bytes = Buffer.from(Object.values(binaries)[0], 'base64');
  return { bytes, text: pdfText(bytes).replace(BIDI_CONTROLS, ''), fontRequests };
}

// The name cell; pdftotext puts the date cell beside it on the same line.
const nameLine = (text) => /^(Nome:.*?)(?: Data: .*)?$/m.exec(text)[1];

test.describe('the name line prints the name as typed', () => {
  const cases = [
    { what: 'Chinese', nome: '王芳', printed: '王芳' },
    { what: 'a cedilla typed as combining U+0327', nome: 'Gonc\u0327alves', printed: 'Gonçalves' },
    { what: 'Japanese', nome: 'さくら 山田', printed: 'さくら 山田' },
    { what: 'Korean', nome: '김민준', printed: '김민준' },
    // pdftotext gives the words of a right-to-left run in a left-to-right line
    // as they stand on the page, left to right: the first word comes last.
    { what: 'Arabic, two words', nome: 'محمد علي', printed: 'علي محمد' },
    { what: 'Hebrew, two words', nome: 'דוד כהן', printed: 'כהן דוד' },
    { what: 'pinyin and transliteration letters', nome: 'Lǎ Lǐ Lǒ Lǔ Aḥmad Ṣaṭṭ', printed: 'Lǎ Lǐ Lǒ Lǔ Aḥmad Ṣaṭṭ' },
    { what: 'polytonic Greek', nome: 'Ἀλέξανδρος Ὀδυσσεύς', printed: 'Ἀλέξανδρος Ὀδυσσεύς' },
    { what: 'a Latin surname beside a Chinese name', nome: '王芳 Silva', printed: '王芳 Silva' },
  ];
  for (const { what, nome, printed } of cases) {
    test(what, async ({ openPage }) => {
      const { page } = await openPage({ hostConfig: { aiKey: '' } });
      const { text } = await printReport(page, { nome });
      expect(nameLine(text)).toBe(`Nome: ${printed}`);
      expect(text).not.toContain(MARK);
    });
  }
});

test('a right-to-left name reads right to left on the page: its first word stands rightmost', async ({ openPage }) => {
  const { page } = await openPage({ hostConfig: { aiKey: '' } });
  for (const [nome, first, last] of [['محمد علي', 'محمد', 'علي'], ['דוד כהן', 'דוד', 'כהן']]) {
    const { bytes } = await printReport(page, { nome });
    // A box's word holds its letters in the order they stand, left to right.
    const words = pdfWordBoxes(bytes).map((w) => ({ ...w, word: [...w.word.replace(BIDI_CONTROLS, '')].reverse().join('') }));
    const label = words.find((w) => w.word === ':emoN');
    const onLine = words.filter((w) => w.yMin < label.yMax && w.yMax > label.yMin && w.xMin > label.xMax);
    const a = onLine.find((w) => w.word === first);
    const b = onLine.find((w) => w.word === last);
    expect(a && b, `${nome}: ${JSON.stringify(onLine)}`).toBeTruthy();
    expect(b.xMax).toBeLessThan(a.xMin);   // the later word is to the left, a gap between them
    await page.evaluate(() => { window.__stubHost.binaries = {}; });
  }
});

test('free text and bold cells take the fallback too; bold and italic keep the text', async ({ openPage }) => {
  const { page } = await openPage({ hostConfig: { aiKey: '' } });
  const { text } = await printReport(page, { nome: '王芳', profissao: 'Ἰατρός ḥ', idTeste: 'P1Z王芳' });
  expect(text).toContain('ID: P1Z王芳');   // the ID row is bold: the fallback's regular face draws it
  expect(text).toContain('Profissão: Ἰατρός ḥ');
});

test('a letter no font draws leaves the mark, and its line says so; decorative signs still go', async ({ openPage }) => {
  const { page } = await openPage({ hostConfig: { aiKey: '' } });
  const { text } = await printReport(page, { nome: 'Ana 𒀀 Lúcia ✅', profissao: 'Médica 😀 ✔ → 🇧🇷' });
  expect(nameLine(text)).toBe(`Nome: Ana ${MARK} Lúcia ${NOTE}`);
  expect(text).toContain('Profissão: Médica Psicólogo:');
  expect(text.split(MARK).length - 1).toBe(2);   // the one mark and its note
});

test('a fallback font that cannot be loaded leaves marks and the note, never an empty name', async ({ openPage }) => {
  const { page } = await openPage({ hostConfig: { aiKey: '' }, missing: ['/libs/fontes/wqy-microhei.js'] });
  const { text } = await printReport(page, { nome: '王芳 Gonc\u0327alves' });
  expect(nameLine(text)).toBe(`Nome: ${MARK}${MARK} Gonçalves ${NOTE}`);
});

test('a report of Latin names loads no fallback font; a CJK name loads only its own', async ({ openPage }) => {
  const { page } = await openPage({ hostConfig: { aiKey: '' } });
  const latin = await printReport(page, { nome: 'José da Conceição Müller', profissao: 'Médica ✅' });
  expect(nameLine(latin.text)).toBe('Nome: José da Conceição Müller');
  expect(latin.fontRequests).toEqual([]);
  await page.evaluate(() => { window.__stubHost.binaries = {}; });
  const cjk = await printReport(page, { nome: '王芳' });
  expect(cjk.fontRequests).toEqual(['/libs/fontes/indice.js', '/libs/fontes/wqy-microhei.js']);
});

test('the reduced report prints the name as typed too', async ({ openPage }) => {
  const { page } = await openPage();
  await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: '王芳 Gonc\u0327alves' }, concentrada: { taxaAcerto: 80, tempoMedio: 500 } }; });
  const downloadPromise = page.waitForEvent('download');
  await page.evaluate(() => gerarPDFEmergencia());
  const text = pdfText(await downloadBytes(await downloadPromise));
  expect(text).toContain('Nome: 王芳 Gonçalves');
});
