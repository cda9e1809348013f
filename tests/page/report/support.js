// Shared helpers of the report tests: PDF text through pdftotext, and the PDF
// that a report run saved (stub host) or downloaded (plain browser).
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

// Runs `use` with the PDF written to a temporary file, which goes afterwards.
function withPdfFile(bytes, use) {
  const file = path.join(os.tmpdir(), `qoa-report-${process.pid}-${Date.now()}-${Math.random().toString(36).slice(2)}.pdf`);
  fs.writeFileSync(file, bytes);
  try {
    return use(file);
  } finally {
    fs.unlinkSync(file);
  }
}

const tool = (command, args) => execFileSync(command, args, { encoding: 'utf8' });

// Reading-order text of a PDF, white space collapsed (pdfmake breaks words
// after "-" and "/", pdftotext then puts a blank there: drop it).
function normalise(text) {
  return text.replace(/\s+/g, ' ').replace(/([-/]) /g, '$1').trim();
}

function pdfText(bytes) {
  return withPdfFile(bytes, (file) => tool('pdftotext', ['-raw', '-enc', 'UTF-8', file, '-']));
}

// The page number of each picture in a PDF, in order.
function pdfImagePages(bytes) {
  return withPdfFile(bytes, (file) => tool('pdfimages', ['-list', file]).split('\n').slice(2)
    .map((l) => l.trim().split(/\s+/)).filter((cols) => cols[2] === 'image').map((cols) => Number(cols[0])));
}

const pdfImageCount = (bytes) => pdfImagePages(bytes).length;

const pageCountOf = (file) => Number(/Pages:\s+(\d+)/.exec(tool('pdfinfo', [file]))[1]);

const pdfPageCount = (bytes) => withPdfFile(bytes, pageCountOf);

// Each page's text laid out as on the page (pdftotext -layout), one entry per page.
function pdfLayoutPages(bytes) {
  return withPdfFile(bytes, (file) => tool('pdftotext', ['-layout', '-enc', 'UTF-8', file, '-']).split('\f').slice(0, -1));
}

// Words with their boxes in points (pdftotext -bbox): [{ word, xMin, xMax, yMin, yMax }].
function pdfWordBoxes(bytes) {
  const out = withPdfFile(bytes, (file) => tool('pdftotext', ['-bbox', '-enc', 'UTF-8', file, '-']));
  const words = [];
  const re = /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g;
  let m;
  while ((m = re.exec(out)) !== null) {
    words.push({ word: m[5], xMin: Number(m[1]), yMin: Number(m[2]), xMax: Number(m[3]), yMax: Number(m[4]) });
  }
  return words;
}

// The top `heightPt` points of every page drawn at 72 dpi (one pixel per point),
// as { width, height, rgb(x, y) } images.
function renderPageTops(bytes, heightPt) {
  return withPdfFile(bytes, (file) => {
    const images = [];
    for (let i = 1, pages = pageCountOf(file); i <= pages; i++) {
      const prefix = `${file}-${i}`;
      execFileSync('pdftoppm', ['-r', '72', '-f', String(i), '-l', String(i), '-x', '0', '-y', '0',
        '-W', '596', '-H', String(heightPt), '-singlefile', file, prefix]);
      const ppm = fs.readFileSync(`${prefix}.ppm`);
      fs.unlinkSync(`${prefix}.ppm`);
      images.push(parsePpm(ppm));
    }
    return images;
  });
}

// Binary PPM (P6, 8 bits per channel) as written by pdftoppm.
function parsePpm(buf) {
  const head = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(buf.subarray(0, 64).toString('latin1'));
  if (!head) throw new Error('not a P6 picture');
  const width = Number(head[1]);
  const height = Number(head[2]);
  const data = buf.subarray(head[0].length);
  return {
    width, height,
    rgb: (x, y) => { const i = (y * width + x) * 3; return [data[i], data[i + 1], data[i + 2]]; },
  };
}

// Checks that every expected line occurs in the text, in the given order.
// Returns the first line that is missing (or out of order), or null.
function firstMissingInOrder(text, lines) {
  const hay = normalise(text);
  let at = 0;
  for (const line of lines) {
    const i = hay.indexOf(normalise(line), at);
    if (i < 0) return line;
    at = i + normalise(line).length;
  }
  return null;
}

// Waits for the hosted save to write its copies; returns { binaries, calls }.
async function waitForHostedSave(page, count = 1) {
  await page.waitForFunction((n) => Object.keys(window.__stubHost.binaries).length >= n, count, { timeout: 30_000 });
  return page.evaluate(() => ({ binaries: window.__stubHost.binaries, calls: window.__stubHost.calls }));
}

async function downloadBytes(download) {
  const file = await download.path();
  return fs.readFileSync(file);
}

module.exports = {
  pdfText, pdfImageCount, pdfImagePages, pdfPageCount, pdfLayoutPages, pdfWordBoxes, renderPageTops,
  normalise, firstMissingInOrder, waitForHostedSave, downloadBytes,
};
