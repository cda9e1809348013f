#!/usr/bin/env node
// Patient-history benchmark in the real application (build/qoa, headless,
// driven over remote debugging), with histories of 1,000 and 10,000 entries
// shaped like real registrations, each against the same measure with an empty
// history, side by side in one run:
//
//   read          ler_arquivo of the history file       against  JSON.parse of the same text in the page
//   PDF write     salvar_pdf_desktop of a 1 MB document  (goal <= 300 ms)
//   panel         start to filled panel                  against  the same start with an empty history
//   typing        per-key latency, 12 characters into the name field with the
//                 birth date filled (key due -> the page has handled it and
//                 reached its next frame)                  against  the same with an empty history
//   busy read     page round trips while a 48 MB read is in flight (goal <= 100 ms),
//                 and a native command's round trips beside them
//   registration  registrarPacienteHistorico over the history at rest, one after
//                 another (read, entry added, written), against a plain read,
//                 flush and parse of the same file (fs.readFileSync, a copy
//                 written and fsynced beside it, JSON.parse)
//
// Then the page-only figures against the stub host (panel fill and Excel
// export of 10,000 entries). Usage:
//   node bench/panel/bench.js [--starts N] [--runs N] [--typing-rounds N] [--no-page-only] [--verbose]
const fs = require('fs');
const path = require('path');
const { chromium } = require('@playwright/test');
const { ROOT, QOA, USER_DIRS_WITH_DOWNLOADS, makeHome: tempHome, launchQoa, removeDir } = require('../support/real-app');
const { median, quantile, numberOption: opt } = require('../support/stats');
const { fillHistory: history } = require('../support/history');

const args = process.argv.slice(2);
const STARTS = opt('--starts', 3);
const RUNS = opt('--runs', 5);
const SIZES = [1000, 10000];
const TYPED = 'Paciente Tes'; // 12 characters; with 1990-05-15 its identifier is P2T3MM64
const KEY_GAP_MS = 80;
const TYPING_ROUNDS = opt('--typing-rounds', 3); // the 12 keys typed this many times, for a steadier p95

// Every 500th entry is the typed patient, so the banner has an answer.
const fillHistory = (n) => history(n, { retestId: 'P2T3MM64' });

// ----- the real application -----

// A home of its own: XDG user dirs point into it; the history file sits where
// the page composes it (the Documents folder's path, then "QOA").
function makeHome(historyText) {
  const home = tempHome('qoa-bench-panel-', {
    dirs: ['Desktop', 'Documents', 'Downloads', '.config/qoa', '.local/share', '.cache'],
    userDirs: USER_DIRS_WITH_DOWNLOADS,
    // The AI service points at a closed local port.
    settings: { aiOrigin: 'http://127.0.0.1:9' },
  });
  if (historyText !== null) {
    fs.mkdirSync(path.join(home, 'DocumentsQOA'), { recursive: true });
    fs.writeFileSync(path.join(home, 'DocumentsQOA', 'qoa_historico.json'), historyText);
  }
  return home;
}

function launch(home) {
  return launchQoa({ home, timeoutMs: 120_000, pollMs: 50, pageTimeout: 300_000 });
}

// Spawn to the panel drawn from the history, in wall-clock time read from the
// page's own timeline (the protocol connection does not count).
async function startToPanel(app) {
  await app.page.waitForFunction(() => performance.getEntriesByName('qoa-painel-pronto').length > 0, null, { polling: 50 });
  const at = await app.page.evaluate(() => performance.timeOrigin + performance.getEntriesByName('qoa-painel-pronto')[0].startTime);
  return at - app.spawnedAt;
}

async function readVsParse(page, runs) {
  return page.evaluate(async (n) => {
    const caminho = await obterCaminhoHistorico();
    const read = [];
    const parse = [];
    let size = 0;
    for (let i = 0; i < n; i++) {
      let t = performance.now();
      const text = await window.__NATIVO__.core.invoke('ler_arquivo', { caminho });
      read.push(performance.now() - t);
      size = text.length;
      t = performance.now();
      JSON.parse(text);
      parse.push(performance.now() - t);
    }
    return { read, parse, size };
  }, runs);
}

async function pdfWrite(page, runs) {
  return page.evaluate(async (n) => {
    const bytes = new Uint8Array(1024 * 1024);
    let x = 1;
    for (let i = 0; i < bytes.length; i++) { x = (x * 1103515245 + 12345) >>> 0; bytes[i] = x >>> 24; }
    let bin = '';
    for (let i = 0; i < bytes.length; i += 8192) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    const dataUrl = 'data:application/pdf;base64,' + btoa(bin);
    const out = [];
    for (let i = 0; i < n; i++) {
      const t = performance.now();
      await window.__NATIVO__.core.invoke('salvar_pdf_desktop', { nomeArquivo: `bench_${i}.pdf`, dataUrl });
      out.push(performance.now() - t);
    }
    return out;
  }, runs);
}

// Types into the name field as a quick typist does, one key every KEY_GAP_MS,
// the input event the field's handlers listen to. A key's latency runs from
// the moment it was due to the page's first frame after its handlers, so a
// busy page shows up both as late keys and as slow ones. Then how long a
// check takes to bring the banner up to date once typing stops (the worst round).
async function typing(page) {
  await page.evaluate(() => {
    Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '▶ Iniciar Nova Avaliação').click();
    const data = document.getElementById('dataNascimento');
    data.value = '1990-05-15';
    data.dispatchEvent(new Event('change', { bubbles: true }));
  });
  return page.evaluate(async ({ text, gap, rounds }) => {
    const field = document.getElementById('nome');
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const latency = [];
    let settle = 0;
    // Long tasks on the page's thread while typing: what of the latency is the page's own work.
    const longTasks = [];
    let observer = null;
    try {
      observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push(e.duration); });
      observer.observe({ entryTypes: ['longtask'] });
    } catch (e) { /* no long-task timing here */ }
    for (let round = 0; round < rounds; round++) {
      field.value = '';
      field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'deleteContentBackward' }));
      field.focus();
      await verificarReteste();
      await frame();
      const start = performance.now() + 20;
      for (let i = 0; i < text.length; i++) {
        const due = start + i * gap;
        const wait = due - performance.now();
        if (wait > 0) await new Promise((r) => setTimeout(r, wait));
        field.value += text[i];
        field.dispatchEvent(new InputEvent('input', { bubbles: true, data: text[i], inputType: 'insertText' }));
        await frame();
        latency.push(performance.now() - due);
      }
      const t = performance.now();
      await verificarReteste();
      settle = Math.max(settle, performance.now() - t);
    }
    if (observer) observer.disconnect();
    const banner = document.getElementById('alertaReteste');
    return {
      latency, settle, banner: banner.style.display === 'block' ? banner.textContent : '(hidden)',
      longTasks: observer ? longTasks : null,
    };
  }, { text: TYPED, gap: KEY_GAP_MS, rounds: TYPING_ROUNDS });
}

// The history as a day's first report finds it: written well before, at rest.
async function historyAtRest(file) {
  const QUIET_MS = 3000;  // the page's quiet period (frontend/js/painel-controle.js)
  for (;;) {
    const st = fs.statSync(file);
    const ago = Date.now() - Math.max(st.mtimeMs, st.ctimeMs);
    if (ago > QUIET_MS + 500) return;
    await new Promise((r) => setTimeout(r, QUIET_MS + 500 - ago));
  }
}

// Registrations one after another, each adding an entry, against a plain read,
// flush and parse of the file. The first finds the file at rest; the others the
// program's own last write.
async function registrations(page, home, runs) {
  const file = path.join(home, 'DocumentsQOA', 'qoa_historico.json');
  await historyAtRest(file);
  const before = JSON.parse(fs.readFileSync(file, 'utf8')).length;
  const ms = await page.evaluate(async (n) => {
    const out = [];
    for (let i = 0; i < n; i++) {
      window.resultadosQOA = { paciente: { nome: `Paciente Bench ${i}`, idTeste: 'PBENCH' } };
      const t = performance.now();
      await registrarPacienteHistorico();
      out.push(performance.now() - t);
    }
    return out;
  }, runs);
  const after = JSON.parse(fs.readFileSync(file, 'utf8')).length;
  if (after !== before + runs) throw new Error(`registrations wrote ${after - before} entries of ${runs}`);
  const plain = [];
  const copy = `${file}.bench-copy`;
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    const text = fs.readFileSync(file, 'utf8');
    const fd = fs.openSync(copy, 'w');
    fs.writeSync(fd, text);
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    JSON.parse(text);
    plain.push(performance.now() - t);
  }
  fs.rmSync(copy, { force: true });
  return { ms, plain };
}

// While a read of the big history is in flight: a protocol round trip to the
// page and a native command's round trip, every 20 ms until the read is done.
async function busyRead(page) {
  await page.evaluate(async () => {
    const caminho = await obterCaminhoHistorico();
    window.__bigRead = { done: false, ms: 0 };
    const t = performance.now();
    window.__NATIVO__.core.invoke('ler_arquivo', { caminho }).then((text) => {
      window.__bigRead = { done: true, ms: performance.now() - t, size: text.length };
    }, (e) => { window.__bigRead = { done: true, ms: performance.now() - t, error: String(e) }; });
  });
  const pageTrips = [];
  const nativeTrips = [];
  for (;;) {
    let t = Date.now();
    const state = await page.evaluate(() => window.__bigRead);
    pageTrips.push(Date.now() - t);
    if (state.done) return { pageTrips, nativeTrips, read: state };
    t = Date.now();
    await page.evaluate(() => window.__NATIVO__.core.invoke('get_ai_key', {}));
    nativeTrips.push(Date.now() - t);
    await new Promise((r) => setTimeout(r, 20));
  }
}

const fmt = (x) => (x === undefined || Number.isNaN(x) ? '   n/a' : `${x.toFixed(0).padStart(6)} ms`);
const verdict = (ok) => (ok ? 'met' : 'MISSED');

async function realApp() {
  const results = {};
  for (const size of [0, ...SIZES]) {
    const text = size ? fillHistory(size) : null;
    const r = { size, bytes: text ? Buffer.byteLength(text) : 0, starts: [] };
    for (let s = 0; s < STARTS; s++) {
      const home = makeHome(text);
      const app = await launch(home);
      try {
        r.starts.push(await startToPanel(app));
        r.counter = await app.page.evaluate(() => document.getElementById('painelContador').textContent);
        if (s === STARTS - 1) {
          if (size) Object.assign(r, await readVsParse(app.page, Math.min(RUNS, size >= 10000 ? 3 : RUNS)));
          if (!size) r.pdf = await pdfWrite(app.page, RUNS);
          r.typing = await typing(app.page);
          if (size >= 10000) r.busy = await busyRead(app.page);
          if (size) r.registration = await registrations(app.page, home, Math.min(RUNS, size >= 10000 ? 3 : RUNS));
        }
      } finally {
        await app.close();
        await removeDir(home);
      }
    }
    results[size] = r;
    console.error(`  measured ${size} entries`);
    if (args.includes('--verbose')) {
      console.error(`    key latencies (ms): ${r.typing.latency.map((x) => x.toFixed(0)).join(' ')}`);
      console.error(`    long tasks while typing (ms): ${r.typing.longTasks ? r.typing.longTasks.map((x) => x.toFixed(0)).join(' ') || 'none' : 'not measured'}`);
    }
  }

  const empty = results[0];
  const emptyStart = median(empty.starts);
  const emptyP95 = quantile(empty.typing.latency, 0.95);
  console.log(`real application (${QOA}), ${STARTS} start(s) per history, medians`);
  console.log(`empty history: start to panel ${fmt(emptyStart)}; keys p50 ${fmt(quantile(empty.typing.latency, 0.5))} p95 ${fmt(emptyP95)}`);
  const pdf = median(empty.pdf);
  console.log(`1 MB PDF salvar_pdf_desktop: ${fmt(pdf)} (goal <= 300 ms) ${verdict(pdf <= 300)}`);
  console.log('');
  console.log('history        size   ler_arquivo  JSON.parse  ratio      | start to panel  vs empty  | keys p50    p95      p95/empty | banner after typing');
  for (const size of SIZES) {
    const r = results[size];
    const read = median(r.read);
    const parse = median(r.parse);
    const start = median(r.starts);
    const p50 = quantile(r.typing.latency, 0.5);
    const p95 = quantile(r.typing.latency, 0.95);
    const mb = `${(r.bytes / 1048576).toFixed(1)} MB`;
    console.log(`${String(size).padStart(6)} entries ${mb.padStart(8)} ${fmt(read)} ${fmt(parse)} ${(read / parse).toFixed(1).padStart(6)}x ${verdict(read <= 3 * parse).padEnd(6)} |`
      + ` ${fmt(start)} ${(start / emptyStart).toFixed(2).padStart(6)}x ${verdict(start <= 3 * emptyStart).padEnd(6)} |`
      + ` ${fmt(p50)} ${fmt(p95)} ${(p95 / emptyP95).toFixed(1).padStart(5)}x ${verdict(p95 <= 50 && p95 <= 3 * emptyP95).padEnd(6)} |`
      + ` ${fmt(r.typing.settle)}  ${r.typing.banner}`);
    if (r.typing.longTasks) {
      const lt = r.typing.longTasks;
      console.log(`${' '.repeat(24)}long tasks on the page's thread while typing: ${lt.length}, longest ${fmt(lt.length ? Math.max(...lt) : 0)}, total ${fmt(lt.reduce((a, b) => a + b, 0))}`);
    }
  }
  console.log('');
  console.log('history        registration   plain read, flush and parse   ratio   (each registration: read, entry added, written)');
  for (const size of SIZES) {
    const reg = results[size].registration;
    const ms = median(reg.ms);
    const plain = median(reg.plain);
    console.log(`${String(size).padStart(6)} entries   ${fmt(ms)}      ${fmt(plain)}                 ${(ms / plain).toFixed(1).padStart(5)}x`
      + `   (runs: ${reg.ms.map((x) => x.toFixed(0)).join(' ')} ms)`);
  }
  const busy = results[SIZES[SIZES.length - 1]].busy;
  const worstPage = Math.max(...busy.pageTrips);
  const worstNative = nativeMax(busy.nativeTrips);
  console.log('');
  console.log(`during a ${(busy.read.size / 1048576 || 0).toFixed(0)} M-character read of ${fmt(busy.read.ms)}: `
    + `${busy.pageTrips.length} page round trips, worst ${fmt(worstPage)} (goal <= 100 ms) ${verdict(worstPage <= 100)}; `
    + `${busy.nativeTrips.length} get_ai_key round trips, worst ${fmt(worstNative)} (commands answer in turn, so one may wait for the read)`);
  console.log(`goals: read <= 3x JSON.parse; panel <= 3x the empty start; key p95 <= 50 ms and <= 3x empty`);
}

function nativeMax(xs) {
  return xs.length ? Math.max(...xs) : NaN;
}

// ----- page only, against the stub host -----

async function pageOnly() {
  const { chromiumLaunchOptions } = require('../../tests/support/chromium');
  const { serveFrontend } = require('../../tests/page/support/serve-frontend');
  const STUB_HOST = fs.readFileSync(path.join(ROOT, 'tests/page/support/stub-host.js'), 'utf8');
  const ENTRIES = 10000;
  const runs = Math.max(3, Math.min(RUNS, 5));
  const browser = await chromium.launch(chromiumLaunchOptions());
  const context = await browser.newContext({ baseURL: 'http://qoa.test/', locale: 'pt-BR', timezoneId: 'America/Sao_Paulo' });
  const page = await context.newPage();
  await serveFrontend(page);
  await page.addInitScript(`(${STUB_HOST.trim().replace(/;$/, '')})({});`);
  await page.goto('/index.html');
  await page.waitForLoadState('load');
  await page.evaluate(async (text) => {
    window.__stubHost.files[await obterCaminhoHistorico()] = text;
    window.__histText = text;
  }, fillHistory(ENTRIES));

  // Panel fill against JSON.parse of the same text plus one insertion of 20 rows.
  const panel = [];
  const floor = [];
  for (let r = 0; r < runs; r++) {
    panel.push(await page.evaluate(async () => {
      // A text not seen before, as after a registration: no summary to reuse.
      window.__stubHost.files[await obterCaminhoHistorico()] = window.__histText + ' '.repeat(window.__runs = (window.__runs || 0) + 1);
      const t0 = performance.now();
      await atualizarPainel();
      void document.getElementById('painelTabela').offsetHeight;
      return performance.now() - t0;
    }));
    floor.push(await page.evaluate(() => {
      const esc = (v) => String(v === undefined || v === null ? '' : v)
        .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
      const t0 = performance.now();
      const hist = JSON.parse(window.__histText);
      let html = '<table><tbody>';
      for (let n = 0; n < Math.min(20, hist.length); n++) {
        const e = hist[hist.length - 1 - n];
        html += `<tr><td>${esc(e.id)}</td><td>${esc(e.nome)}</td><td>${esc(e.data)}</td>`;
        for (const t of ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada']) {
          html += `<td>${e[t] ? Math.round(e[t].taxaAcerto) : '—'}%</td>`;
        }
        html += '<td></td><td><button>📄</button></td></tr>';
      }
      html += '</tbody></table>';
      const box = document.createElement('div');
      document.body.appendChild(box);
      box.innerHTML = html;
      void box.offsetHeight;
      const ms = performance.now() - t0;
      box.remove();
      return ms;
    }));
  }

  // Excel export until the download is handed over, against ExcelJS given the same rows.
  await page.evaluate(() => {
    HTMLAnchorElement.prototype.click = function () {
      if (window.__onDownload) window.__onDownload(this.download);
    };
  });
  const ours = [];
  const direct = [];
  for (let r = 0; r < runs; r++) {
    ours.push(await page.evaluate(async () => {
      const done = new Promise((resolve) => { window.__onDownload = resolve; });
      const t0 = performance.now();
      await exportarExcel();
      await done;
      return performance.now() - t0;
    }));
    direct.push(await page.evaluate(async () => {
      const rows = JSON.parse(window.__histText).map(_linhaExcel);
      const t0 = performance.now();
      const wb = new ExcelJS.Workbook();
      const ws = wb.addWorksheet('QOA Resultados');
      ws.columns = _COLUNAS_EXCEL;
      ws.getRow(1).font = { bold: true, color: { argb: 'FFFFFFFF' } };
      ws.getRow(1).fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FF2E7D32' } };
      for (const row of rows) ws.addRow(row);
      const buf = await wb.xlsx.writeBuffer();
      const blob = new Blob([buf], { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
      void blob.size;
      return performance.now() - t0;
    }));
  }
  await browser.close();

  const p = median(panel);
  const f = median(floor);
  const o = median(ours);
  const d = median(direct);
  console.log('');
  console.log(`page only (Debian's Chromium, stub host), ${ENTRIES} entries, ${runs} runs, medians`);
  console.log(`panel fill:   ${fmt(p)}   floor (JSON.parse + one insertion): ${fmt(f)}   ratio ${(p / f).toFixed(2)}x (goal <= 2.00x) ${verdict(p / f <= 2)}`);
  console.log(`excel export: ${fmt(o)}   ExcelJS directly: ${fmt(d)}   ratio ${(o / d).toFixed(2)}x (goal < 1.50x) ${verdict(o / d < 1.5)}`);
}

async function main() {
  if (!fs.existsSync(QOA)) throw new Error(`${QOA} is missing: build first (scripts/build.sh)`);
  await realApp();
  if (!args.includes('--no-page-only')) await pageOnly();
}

main().catch((e) => { console.error(e); process.exit(1); });
