// Shared helpers of the report tests: PDF text through pdftotext, and the PDF
// that a report run saved (stub host) or downloaded (plain browser).
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

function tmpFile(bytes, ext) {
  const file = path.join(os.tmpdir(), `qoa-report-${process.pid}-${Date.now()}-${Math.random().toString(36).slice(2)}${ext}`);
  fs.writeFileSync(file, bytes);
  return file;
}

// Reading-order text of a PDF, white space collapsed (pdfmake breaks words
// after "-" and "/", pdftotext then puts a blank there: drop it).
function normalise(text) {
  return text.replace(/\s+/g, ' ').replace(/([-/]) /g, '$1').trim();
}

function pdfText(bytes) {
  const file = tmpFile(bytes, '.pdf');
  try {
    return execFileSync('pdftotext', ['-raw', '-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
  } finally {
    fs.unlinkSync(file);
  }
}

function pdfImageCount(bytes) {
  const file = tmpFile(bytes, '.pdf');
  try {
    const out = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' });
    return out.split('\n').slice(2).filter((l) => l.trim().split(/\s+/)[2] === 'image').length;
  } finally {
    fs.unlinkSync(file);
  }
}

function pdfPageCount(bytes) {
  const file = tmpFile(bytes, '.pdf');
  try {
    const out = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    return Number(/Pages:\s+(\d+)/.exec(out)[1]);
  } finally {
    fs.unlinkSync(file);
  }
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
  pdfText, pdfImageCount, pdfPageCount, normalise, firstMissingInOrder,
  waitForHostedSave, downloadBytes,
};
