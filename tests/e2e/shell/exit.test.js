// Leaving the program never drops what the page has sent: large history and
// PDF writes queued while the page is busy, then "Sair" or an end signal, and
// the program ends with 0 once every file is written whole. A start meanwhile
// waits for that end and then opens its own window.
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { test, expect, QOA } = require('../support/app');
const { freePort, waitForPage, connect } = require('../../support/qoa-process');
const { test: xtest, MAIN_TITLE } = require('../support/app-on-x');

const CLOSE_TITLE = 'QOA 2.3 — Fechar';
const HISTORY_UNIT = 'Paciente "Ana Lúcia" ção 🏁 {"taxa": 83.4}\n';
const HISTORY_CHARS = 24 << 20;
const PDF_BYTES = 16 << 20;
const pdfByte = (i) => (i * 7919 + (i >> 8)) & 0xff;

// Queues the writes, then keeps the page busy, so their large arguments are
// still in the page when the end comes.
async function queueWritesThenBusy(app, busyMs, { historyChars = HISTORY_CHARS, pdfBytes = PDF_BYTES } = {}) {
  const caminho = path.join(app.documents, 'QOA', 'qoa_historico.json');
  await app.page.evaluate(([caminho, unit, chars, pdfBytes, busy]) => {
    const bytes = new Uint8Array(pdfBytes);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919 + (i >> 8)) & 0xff;
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    const invoke = window.__NATIVO__.core.invoke;
    invoke('salvar_historico_json', { caminho, conteudo: unit.repeat(Math.ceil(chars / unit.length)) });
    invoke('salvar_pdf_desktop', { nomeArquivo: 'laudo.pdf', dataUrl: 'data:application/pdf;base64,' + btoa(binary) });
    invoke('salvar_resultados', { nomeArquivo: 'QOA_resultados.json', conteudo: '{"ok":true}' });
    setTimeout(() => { for (const end = Date.now() + busy; Date.now() < end;); }, 0);
  }, [caminho, HISTORY_UNIT, historyChars, pdfBytes, busyMs]);
  return caminho;
}

function expectFilesWhole(app, historyPath) {
  const history = HISTORY_UNIT.repeat(Math.ceil(HISTORY_CHARS / HISTORY_UNIT.length));
  expect(fs.readFileSync(historyPath).equals(Buffer.from(history, 'utf8')), 'history').toBe(true);
  const pdf = Buffer.alloc(PDF_BYTES);
  for (let i = 0; i < pdf.length; i++) pdf[i] = pdfByte(i);
  expect(fs.readFileSync(path.join(app.documents, 'QOA', 'laudo.pdf')).equals(pdf), 'PDF').toBe(true);
  expect(fs.readFileSync(path.join(app.desktop, 'QOA_resultados.json'), 'utf8')).toBe('{"ok":true}');
}

test.describe('leaving with writes pending', () => {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    test(`${signal} waits until every write is whole, then exits with 0`, async ({ launchApp }) => {
      const app = await launchApp();
      const historyPath = await queueWritesThenBusy(app, 3000);
      process.kill(app.pid, signal);
      expect(await app.exited).toEqual({ code: 0, signal: null });
      expectFilesWhole(app, historyPath);
    });
  }

  xtest('"Sair" waits until every write is whole, then exits with 0', async ({ launchOnX, x }) => {
    const app = await launchOnX();
    const main = await x.waitForWindow(MAIN_TITLE);
    const historyPath = await queueWritesThenBusy(app, 3000);
    await x.close(main.id);
    const question = await x.waitForWindow(CLOSE_TITLE);
    await x.activate(question.id);
    await x.key('shift+Tab', 'space');  // from Cancelar, the default, to Sair
    expect(await app.exited).toEqual({ code: 0, signal: null });
    expectFilesWhole(app, historyPath);
  });

  xtest('a start while the last run drains waits for its end, then shows a window of its own', async ({ launchOnX, x }) => {
    const app = await launchOnX();
    const mainWindows = async () => (await x.windows()).filter((w) => w.title === MAIN_TITLE);
    const historyPath = await queueWritesThenBusy(app, 3000);
    process.kill(app.pid, 'SIGTERM');
    await expect.poll(async () => (await mainWindows()).length, { message: 'hidden while it drains' }).toBe(0);

    const port = await freePort();
    const env = { ...app.env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` };
    const later = spawn(QOA, [], { cwd: app.home, env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    later.stderr.on('data', (d) => { stderr += d; });
    const laterExited = new Promise((resolve) => later.on('exit', (code, signal) => resolve({ code, signal })));
    let browser = null;
    try {
      expect(await app.exited).toEqual({ code: 0, signal: null });
      expectFilesWhole(app, historyPath);
      expect(later.exitCode, 'the later start ended with the run it was handed to').toBe(null);

      await waitForPage(port, later);
      await x.waitForWindow(MAIN_TITLE, 30_000);
      expect(await mainWindows()).toHaveLength(1);
      // Its page answers: the run is a whole one, not one on its way out.
      const attached = await connect(port);
      browser = attached.browser;
      const { page } = attached;
      await page.waitForLoadState('load');
      expect(await page.evaluate(() => window.__NATIVO__.core.invoke('get_ai_key', {}))).toBe('');
      expect(stderr).toBe('');
    } finally {
      if (browser) await browser.close().catch(() => {});
      if (later.exitCode === null && later.signalCode === null) later.kill('SIGTERM');
      const timer = setTimeout(() => later.kill('SIGKILL'), 15_000);
      await laterExited;
      clearTimeout(timer);
    }
    expect(await laterExited).toEqual({ code: 0, signal: null });
  });
});

// A signal to the whole process group (a system shutdown, a closed terminal)
// ends the renderer along with the program: what the page had not yet handed
// over is gone, and the program must not pass that off as an orderly end.
test.describe('a SIGTERM to the whole process group', () => {
  const GROUP_HISTORY_CHARS = 4 << 20;
  const GROUP_PDF_BYTES = 1 << 20;
  const groupHistory = HISTORY_UNIT.repeat(Math.ceil(GROUP_HISTORY_CHARS / HISTORY_UNIT.length));

  // busyMs: how long the page keeps its thread after the calls (0: free at once).
  const cases = [
    { name: 'with the page busy, the lost writes are named and the exit is not 0', busyMs: 5000, lost: true },
    { name: 'right after the calls: each file is whole, or it is named and the exit is not 0', busyMs: 0, lost: false },
  ];
  for (const { name, busyMs, lost } of cases) {
    test(name, async ({ launchApp }) => {
      const app = await launchApp({ ownGroup: true });
      const pdfPath = path.join(app.documents, 'QOA', 'laudo.pdf');
      const resultsPath = path.join(app.desktop, 'QOA_resultados.json');
      const historyPath = await queueWritesThenBusy(app, busyMs, { historyChars: GROUP_HISTORY_CHARS, pdfBytes: GROUP_PDF_BYTES });
      // The calls have left the page; with it busy their large arguments have not.
      if (busyMs) await new Promise((r) => setTimeout(r, 500));
      process.kill(-app.pid, 'SIGTERM');
      const ended = await app.exited;
      expect(ended.signal).toBeNull();

      const pdf = Buffer.alloc(GROUP_PDF_BYTES);
      for (let i = 0; i < pdf.length; i++) pdf[i] = pdfByte(i);
      const whole = (file, bytes) => fs.existsSync(file) && fs.readFileSync(file).equals(bytes);
      const missing = [
        [historyPath, Buffer.from(groupHistory, 'utf8')],
        [pdfPath, pdf],
      ].filter(([file, bytes]) => !whole(file, bytes)).map(([file]) => file);
      // What arrived whole in the call itself is written either way.
      expect(fs.readFileSync(resultsPath, 'utf8')).toBe('{"ok":true}');
      const reports = app.stderr().split('\n').filter((l) => l.startsWith('qoa: '));
      if (lost) expect(missing.length).toBeGreaterThan(0);
      if (missing.length === 0) {
        expect(ended.code).toBe(0);
        expect(reports).toEqual([]);
        return;
      }
      expect(ended.code).not.toBe(0);
      expect(reports).toHaveLength(1);
      for (const file of missing) expect(reports[0]).toContain(file);
      expect(reports[0]).not.toContain(resultsPath);
    });
  }
});
