// The settings file and the user-dirs file are read without waiting: a FIFO in
// their place (at start or swapped in while running) leaves the defaults, and the
// key, the Documents folder and the commands behind them still answer.
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test, expect } = require('../support/app');
const { downloadBlobs } = require('../support/page-actions');

// Each call's answer, or 'still waiting' when it has not come within a generous
// time. (A hang on the window's thread also stops the protocol that carries the
// answer: such a test fails at its time limit instead.)
const ask = (page, file) => page.evaluate(async (historyFile) => {
  const settle = (p) => Promise.race([
    p.then((v) => ({ ok: v }), (e) => ({ error: String(e) })),
    new Promise((resolve) => setTimeout(() => resolve('still waiting'), 20_000)),
  ]);
  const n = window.__NATIVO__;
  const [key, documents, read] = await Promise.all([
    settle(n.core.invoke('get_ai_key', {})),
    settle(n.path.documentDir()),
    settle(n.core.invoke('ler_arquivo', { caminho: historyFile })),
  ]);
  return { key, documents, read };
}, file);

const fifoIn = (file) => {
  fs.rmSync(file, { force: true });
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('mkfifo', ['-m', '600', file]);
};

test('a FIFO as the settings file at start leaves the defaults', async ({ launchApp }) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-e2e-'));
  try {
    fifoIn(path.join(home, '.config', 'qoa', 'settings.json'));
    const app = await launchApp({ home });
    const history = path.join(app.documents, 'h.json');
    fs.writeFileSync(history, '[]');
    expect(await ask(app.page, history)).toEqual({ key: { ok: '' }, documents: { ok: app.documents }, read: { ok: '[]' } });
    expect(await app.page.evaluate(() => window.__NATIVO__.config.aiOrigin))
      .toBe('https://generativelanguage.googleapis.com');
    await app.close();
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('FIFOs swapped in for the settings and user-dirs files while running leave the defaults', async ({ launchApp }) => {
  const app = await launchApp({ settings: { aiKey: 'k'.repeat(39) } });
  const history = path.join(app.documents, 'h.json');
  fs.writeFileSync(history, '[]');
  expect(await ask(app.page, history)).toEqual({ key: { ok: 'k'.repeat(39) }, documents: { ok: app.documents }, read: { ok: '[]' } });

  fifoIn(path.join(app.home, '.config', 'qoa', 'settings.json'));
  fifoIn(path.join(app.home, '.config', 'user-dirs.dirs'));
  // Without the user-dirs file, Documents is the home's folder of that name.
  expect(await ask(app.page, history)).toEqual({ key: { ok: '' }, documents: { ok: app.documents }, read: { ok: '[]' } });
  // The file goes back: a FIFO left there through a download and the exit is the
  // next test's matter.
  fs.rmSync(path.join(app.home, '.config', 'user-dirs.dirs'));
  fs.writeFileSync(path.join(app.home, '.config', 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
});

test('a FIFO as the user-dirs file at start: the app starts, answers and ends with 0', async ({ launchApp }) => {
  // The harness writes its own user-dirs file; this run's configuration folder is
  // another, holding the FIFO and a settings file that must still be read.
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-e2e-'));
  try {
    const config = path.join(home, 'cfg');
    fifoIn(path.join(config, 'user-dirs.dirs'));
    fs.mkdirSync(path.join(config, 'qoa'), { mode: 0o700 });
    fs.writeFileSync(path.join(config, 'qoa', 'settings.json'), JSON.stringify({ aiKey: 'c'.repeat(39) }), { mode: 0o600 });
    const app = await launchApp({ home, env: { XDG_CONFIG_HOME: config } });
    const history = path.join(app.documents, 'h.json');
    fs.writeFileSync(history, '[]');
    expect(await ask(app.page, history)).toEqual({ key: { ok: 'c'.repeat(39) }, documents: { ok: app.documents }, read: { ok: '[]' } });
    await downloadBlobs(app.page, ['relatorio.pdf']);
    await expect.poll(() => fs.existsSync(path.join(app.downloads, 'relatorio.pdf')), { timeout: 15_000 }).toBe(true);
    expect(fs.statSync(path.join(config, 'user-dirs.dirs')).isFIFO()).toBe(true);
    expect(await app.close()).toEqual({ code: 0, signal: null });
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('a FIFO swapped in for the user-dirs file while running: a download lands in ~/Downloads, the exit is 0', async ({ launchApp }) => {
  const app = await launchApp();
  fifoIn(path.join(app.home, '.config', 'user-dirs.dirs'));
  await downloadBlobs(app.page, ['QOA_Resultados.xlsx']);
  await expect.poll(() => fs.existsSync(path.join(app.downloads, 'QOA_Resultados.xlsx')), { timeout: 15_000 }).toBe(true);
  // The window's thread is still free.
  expect(await ask(app.page, path.join(app.documents, 'nada.json')))
    .toEqual(expect.objectContaining({ documents: { ok: app.documents } }));
  expect(await app.close()).toEqual({ code: 0, signal: null });
});

test('a FIFO as the user-dirs file and no data folder: the run leaves no configuration folder behind', async ({ launchApp }) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-e2e-'));
  try {
    const config = path.join(home, 'cfg');
    fifoIn(path.join(config, 'user-dirs.dirs'));
    const tmp = path.join(home, 'tmp');
    fs.mkdirSync(tmp);
    // A file where the data folder should be: no folder can be made there.
    const data = path.join(home, 'dados');
    fs.writeFileSync(data, '');
    const app = await launchApp({ home, env: { XDG_CONFIG_HOME: config, XDG_DATA_HOME: data, TMPDIR: tmp } });
    const made = fs.readdirSync(tmp).filter((n) => n.startsWith('qoa-config-'));
    expect(made).toHaveLength(1);
    expect(await app.close()).toEqual({ code: 0, signal: null });
    expect(fs.readdirSync(tmp).filter((n) => n.startsWith('qoa-config-'))).toEqual([]);
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});
