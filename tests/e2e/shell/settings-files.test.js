// The settings file and the user-dirs file are read without waiting: a FIFO in
// their place (at start or swapped in while running) leaves the defaults, and the
// key, the Documents folder and the commands behind them still answer.
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test, expect } = require('../support/app');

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
  // The webview library reads the user-dirs file itself, with a plain open, when
  // it makes a profile (also at the program's end): the file goes back first.
  fs.rmSync(path.join(app.home, '.config', 'user-dirs.dirs'));
  fs.writeFileSync(path.join(app.home, '.config', 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
});
