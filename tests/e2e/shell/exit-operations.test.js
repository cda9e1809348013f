// Leaving in the middle of the page's operations: the AI report's wait ends at
// once and the report is written without the opinion; the Excel workbook handed
// to the downloads is written before the end; and when the page itself goes (a
// signal to the whole process group, its renderer killed) the operations it left
// open are never passed off as done: the exit is not 0 and one line names them,
// and after a crash the page that comes back names them in a box.
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const ExcelJS = require('exceljs');
const { test, expect } = require('../support/app');
const { test: xtest, MAIN_TITLE } = require('../support/app-on-x');
const { startFakeAi } = require('../../support/fake-ai-server');
const { rendererPids } = require('../../support/qoa-process');
const { pressReportButton, pressButton } = require('../support/form');

const CLOSE_TITLE = 'QOA 2.3 — Fechar';
const KEY = 'AIzaTestKey0123456789abcdefghijklmnopqr';
// The simulated data set's patient.
const PATIENT = 'Fulano de Tal';

const historyFile = (app) => path.join(`${app.documents}QOA`, 'qoa_historico.json');
const readHistory = (app) => (fs.existsSync(historyFile(app)) ? JSON.parse(fs.readFileSync(historyFile(app), 'utf8')) : []);
const pdfsIn = (folder) => (fs.existsSync(folder) ? fs.readdirSync(folder).filter((f) => f.endsWith('.pdf')) : []);
const reportLines = (app) => app.stderr().split('\n').filter((l) => l.startsWith('qoa: '));

let ai;
test.beforeEach(async () => { ai = await startFakeAi(); });
test.afterEach(async () => { await ai.close(); });

// The simulated data set and the side panel's report button, the AI service
// taking the request and never answering. The settings take an HTTPS origin
// only: the page's requests to it are sent to the local fake instead.
async function reportWithSilentAi(app) {
  ai.answer({ held: true });
  await app.page.evaluate((origin) => {
    const realFetch = window.fetch;
    window.fetch = (url, options) => realFetch(String(url).replace(/^https:\/\/[^/]+/, origin), options);
    gerarDadosSimulados();
  }, ai.origin);
  await pressReportButton(app.page);
  await expect.poll(() => ai.posts().length).toBe(1);
  await app.page.waitForFunction(() => document.getElementById('avisoIA') !== null);
}

function expectReportWritten(app) {
  const folder = path.join(app.documents, 'QOA');
  const pdfs = pdfsIn(folder);
  expect(pdfs).toHaveLength(1);
  const text = execFileSync('pdftotext', ['-raw', path.join(folder, pdfs[0]), '-'], { encoding: 'utf8' });
  expect(text).toContain(`Nome: ${PATIENT}`);
  expect(text).not.toContain('ANÁLISE CLÍNICA ASSISTIDA POR IA');
  expect(readHistory(app).map((e) => e.nome)).toEqual([PATIENT]);
}

test.describe('leaving during a silent AI wait', () => {
  test('SIGTERM: the wait ends at once, the PDF and the history entry are written, exit 0', async ({ launchApp }) => {
    const app = await launchApp({ settings: { aiKey: KEY } });
    await reportWithSilentAi(app);
    const signalled = Date.now();
    process.kill(app.pid, 'SIGTERM');
    expect(await app.exited).toEqual({ code: 0, signal: null });
    // The wait's own limit is 30 s from the press, the exit's 30 s from the signal.
    expect(Date.now() - signalled).toBeLessThan(20_000);
    expectReportWritten(app);
    expect(reportLines(app)).toEqual([]);
  });

  xtest('"Sair": the wait ends at once, the PDF and the history entry are written, exit 0', async ({ launchOnX, x }) => {
    const app = await launchOnX({ settings: { aiKey: KEY } });
    const main = await x.waitForWindow(MAIN_TITLE);
    await reportWithSilentAi(app);
    await x.close(main.id);
    const question = await x.waitForWindow(CLOSE_TITLE);
    await x.activate(question.id);
    await x.key('shift+Tab', 'space');  // from Cancelar, the default, to Sair
    const chosen = Date.now();
    expect(await app.exited).toEqual({ code: 0, signal: null });
    expect(Date.now() - chosen).toBeLessThan(20_000);
    expectReportWritten(app);
  });
});

// The export ends in a download the webview writes; the program's end waits for it.
test.describe('an exit at the Excel export\'s click', () => {
  for (const delayMs of [0, 100, 300]) {
    test(`SIGTERM ${delayMs} ms after the click: the workbook is in Downloads, whole, exit 0`, async ({ launchApp }) => {
      const app = await launchApp({ settings: {} });
      const entries = ['Ana', 'Bruno', 'Carla'].map((nome, i) => ({
        id: `P${i}`, nome, idade: '30 anos', sexo: 'feminino', data: '10/03/2025', hora: '10:00:00',
        paciente: { nome }, concentrada: { taxaAcerto: 80 + i, tempoMedio: 450, statusTeste: 'CONCLUÍDO' },
      }));
      fs.mkdirSync(path.dirname(historyFile(app)), { recursive: true });
      fs.writeFileSync(historyFile(app), JSON.stringify(entries, null, 2));
      await pressButton(app.page, '📥 Exportar Excel');
      if (delayMs) await new Promise((r) => setTimeout(r, delayMs));
      process.kill(app.pid, 'SIGTERM');
      expect(await app.exited).toEqual({ code: 0, signal: null });

      const files = fs.existsSync(app.downloads) ? fs.readdirSync(app.downloads) : [];
      expect(files).toHaveLength(1);
      expect(files[0]).toMatch(/^QOA_Resultados_\d{4}-\d{2}-\d{2}\.xlsx$/);
      const book = new ExcelJS.Workbook();
      await book.xlsx.readFile(path.join(app.downloads, files[0]));
      const sheet = book.getWorksheet('QOA Resultados');
      expect(sheet.rowCount).toBe(4);
      expect(sheet.getRow(4).getCell(2).value).toBe('Carla');
      expect(reportLines(app)).toEqual([]);
    });
  }
});

// A signal to the whole group ends the renderer with the program: what the page
// had begun is either whole on disk, or named with a non-zero exit.
test.describe('a SIGTERM to the whole process group after the report press', () => {
  for (const delayMs of [0, 300, 1200]) {
    test(`${delayMs} ms after: the PDF and the entry are there, or the exit is not 0 and the line names the report`, async ({ launchApp }) => {
      // No service key: the AI report gives up at once, and the report runs on.
      const app = await launchApp({ ownGroup: true, settings: {} });
      await app.page.evaluate(() => gerarDadosSimulados());
      await pressReportButton(app.page);
      if (delayMs) await new Promise((r) => setTimeout(r, delayMs));
      process.kill(-app.pid, 'SIGTERM');
      const ended = await app.exited;
      expect(ended.signal).toBeNull();

      const pdfWritten = pdfsIn(path.join(app.documents, 'QOA')).length === 1;
      const registered = readHistory(app).some((e) => e.nome === PATIENT);
      const lines = reportLines(app);
      if (pdfWritten && registered) {
        expect(ended.code).toBe(0);
        expect(lines).toEqual([]);
        return;
      }
      expect(ended.code).not.toBe(0);
      const lost = lines.find((l) => l.startsWith('qoa: not completed, the page went during: '));
      expect(lost, lines.join('\n')).toBeDefined();
      if (!pdfWritten) expect(lost).toContain(`the report of ${PATIENT}`);
      if (!registered) expect(lost).toMatch(new RegExp(`the (history registration|report) of ${PATIENT}`));
    });
  }

  test('during a silent AI wait: exit 1, the line names the report and its patient', async ({ launchApp }) => {
    const app = await launchApp({ ownGroup: true, settings: { aiKey: KEY } });
    await reportWithSilentAi(app);
    process.kill(-app.pid, 'SIGTERM');
    expect(await app.exited).toEqual({ code: 1, signal: null });
    expect(reportLines(app)).toEqual([`qoa: not completed, the page went during: the report of ${PATIENT}`]);
    expect(pdfsIn(path.join(app.documents, 'QOA'))).toEqual([]);
  });
});

test('a renderer killed during the report: the page that comes back names it in a box; the exit is 1 and says so', async ({ launchApp }) => {
  const app = await launchApp({ settings: { aiKey: KEY } });
  await reportWithSilentAi(app);
  const renderers = rendererPids(app.pid);
  expect(renderers.length).toBeGreaterThan(0);
  for (const pid of renderers) process.kill(pid, 'SIGKILL');

  await app.reconnect();
  await expect.poll(() => app.page.evaluate(() => {
    const box = document.getElementById('avisoOperacoesInterrompidas');
    return box ? box.textContent : null;
  }).catch(() => null), { timeout: 30_000 }).toContain(`o relatório de ${PATIENT}`);

  expect(await app.close()).toEqual({ code: 1, signal: null });
  expect(reportLines(app)).toEqual([`qoa: not completed, the page went during: the report of ${PATIENT}`]);
});
