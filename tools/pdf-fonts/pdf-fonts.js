#!/usr/bin/env node
'use strict';
// The PDF report's fallback fonts, for letters the Roboto faces lack. Each face
// named in frontend/page-fonts.json (Debian's font files, families in the order
// the page tries them) reaches the page as a script that adds the face to
// pdfMake.vfs: the page cannot fetch its own scheme, but it can load a script.
// A small index script tells the page, before any face is loaded, which
// characters each family draws (fontconfig's reading of the files), so a
// report loads only the families its texts need.
//
//   node tools/pdf-fonts/pdf-fonts.js OUTDIR   writes the scripts (the build)
//   servedFiles()                               the same files, for the page tests' server
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const ROOT = path.resolve(__dirname, '..', '..');
const LIST = path.join(ROOT, 'frontend', 'page-fonts.json');
const SERVED_DIR = 'libs/fontes';
const INDEX = 'indice.js';
const FACES = ['normal', 'bold', 'italics', 'bolditalics'];

function families() {
  const list = JSON.parse(fs.readFileSync(LIST, 'utf8'));
  return Object.keys(list).map((name) => ({
    name,
    faces: FACES.filter((f) => list[name][f]).map((face) => ({ face, file: list[name][face] })),
  }));
}

const scriptName = (file) => `${path.basename(file, path.extname(file))}.js`;
const vfsName = (file) => path.basename(file);
const query = (file, format) => execFileSync('fc-query', ['-i', '0', `--format=${format}`, file], { encoding: 'utf8' }).trim();

// How pdfmake names a face: its file, and in a collection (.ttc) also the
// PostScript name of the collection's first font, the one the ranges describe.
function faceEntry(file) {
  return /\.ttc$/i.test(file) ? [vfsName(file), query(file, '%{postscriptname}')] : vfsName(file);
}

// Code points a font file (a collection's first font) draws, as sorted [first, last] ranges.
function charset(file) {
  const text = query(file, '%{charset}');
  if (!text) throw new Error(`fc-query read no characters from ${file}`);
  return text.split(/\s+/).map((r) => {
    const [a, b] = r.split('-').map((h) => parseInt(h, 16));
    return [a, b === undefined ? a : b];
  });
}

// What every face of a family draws: a bold or italic text may use any of them.
function intersect(a, b) {
  const out = [];
  for (let i = 0, j = 0; i < a.length && j < b.length;) {
    const lo = Math.max(a[i][0], b[j][0]);
    const hi = Math.min(a[i][1], b[j][1]);
    if (lo <= hi) out.push([lo, hi]);
    if (a[i][1] < b[j][1]) i++; else j++;
  }
  return out;
}

function indexScript() {
  const table = families().map(({ name, faces }) => ({
    familia: name,
    faces: Object.fromEntries(faces.map(({ face, file }) => [face, faceEntry(file)])),
    scripts: faces.map(({ file }) => `${SERVED_DIR}/${scriptName(file)}`),
    faixas: faces.map(({ file }) => charset(file)).reduce(intersect),
  }));
  return '// Gerado na construção a partir de page-fonts.json: as fontes de reserva do PDF\n' +
    '// e os caracteres que cada família desenha.\n' +
    `GlifosPDF.registrarReservas(${JSON.stringify(table)});\n`;
}

function faceScript(file) {
  const data = fs.readFileSync(file).toString('base64');
  return `// Gerado na construção: ${path.basename(file)}, fonte de reserva do PDF.\n` +
    `pdfMake.vfs[${JSON.stringify(vfsName(file))}] = "${data}";\n`;
}

// Served path ("/libs/fontes/…") -> a function giving the file's text.
function servedFiles() {
  const out = new Map([[`/${SERVED_DIR}/${INDEX}`, indexScript]]);
  for (const { faces } of families()) {
    for (const { file } of faces) out.set(`/${SERVED_DIR}/${scriptName(file)}`, () => faceScript(file));
  }
  return out;
}

if (require.main === module) {
  const outDir = process.argv[2];
  if (!outDir) {
    console.error('usage: pdf-fonts.js OUTDIR');
    process.exit(2);
  }
  fs.mkdirSync(outDir, { recursive: true });
  for (const [served, make] of servedFiles()) {
    const target = path.join(outDir, path.basename(served));
    const text = make();
    // An unchanged file keeps its time, so the assets are not compressed again.
    if (!fs.existsSync(target) || fs.readFileSync(target, 'utf8') !== text) fs.writeFileSync(target, text);
  }
}

module.exports = { servedFiles, SERVED_DIR };
