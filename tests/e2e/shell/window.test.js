// The window as the user meets it, on a private X display with real key
// presses: F5 and Ctrl+R reload (asking first on a test screen, doing nothing
// while a test runs), the history's clear question keeps it on Enter, a download
// ends with a notice, and a second start only brings the window forward.
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { expect, QOA } = require('../support/app');
const { test: xtest, MAIN_TITLE } = require('../support/app-on-x');
const { fillPatientForm, pressButton } = require('../support/form');

const BOX_TITLE = 'QOA 2.3';

// A mark in the page's globals: gone once the page has been reloaded.
const mark = (page) => page.evaluate(() => { window.__marca = 'antes'; });
const marked = (page) => page.evaluate(() => window.__marca === 'antes');
// This webview lacks what Playwright's visibility checks call.
const panelShown = (page) => page.evaluate(() => document.getElementById('telaPainel').offsetParent !== null)
  .catch(() => false);
const boxes = async (x) => (await x.windows()).filter((w) => w.title === BOX_TITLE);

xtest.describe('reload', () => {
  xtest('F5 and Ctrl+R reload the page back to the panel', async ({ launchOnX, x }) => {
    const app = await launchOnX();
    for (const key of ['F5', 'ctrl+r']) {
      await fillPatientForm(app.page, { nome: 'Ana' });
      await mark(app.page);
      await x.key(key);
      await expect.poll(() => marked(app.page).catch(() => true), { message: key }).toBe(false);
      await expect.poll(() => panelShown(app.page)).toBe(true);
      expect(await boxes(x), key).toEqual([]);
    }
  });

  xtest('while a test runs F5 and Ctrl+R do nothing; between tests they ask, Cancelar first', async ({ launchOnX, x }) => {
    const app = await launchOnX();
    const { page } = app;
    await fillPatientForm(page, { nome: 'Ana', dataNascimento: '1990-05-15' });
    await pressButton(page, 'Iniciar Testes');
    await pressButton(page, 'Iniciar Teste de Atenção Concentrada');
    await expect.poll(() => page.evaluate(() => isTestRunningConc)).toBe(true);
    await mark(page);
    const main = (await x.windows()).find((w) => w.title === MAIN_TITLE);

    // No box over the stimuli, the keyboard stays the test's, the page stays.
    for (const key of ['F5', 'ctrl+r']) {
      await x.activate(main.id);
      await x.key(key);
      await page.waitForTimeout(2000);  // well past the shell's look at the page
      expect(await boxes(x), key).toEqual([]);
      expect(await marked(page), key).toBe(true);
      expect(await page.evaluate(() => isTestRunningConc), key).toBe(true);
    }

    // Stopped, the test screen stays between two tests: now F5 asks, and a stray
    // Enter in the question is its default answer, Cancelar.
    await page.evaluate(() => pararTeste());
    await expect.poll(() => page.evaluate(() => isTestRunningConc)).toBe(false);
    // Settled first: the stopped test makes its own "Próximo Teste" 4 s after the stop.
    await page.waitForTimeout(5000);
    await x.activate(main.id);
    await x.key('F5');
    const question = await x.waitForWindow(BOX_TITLE);
    await x.activate(question.id);  // what a window manager does with a new dialog
    await x.key('Return');
    await expect.poll(async () => (await boxes(x)).length).toBe(0);
    expect(await marked(page)).toBe(true);

    // Recarregar, reached from the keyboard, reloads.
    await x.activate(main.id);
    await x.key('F5');
    const again = await x.waitForWindow(BOX_TITLE);
    await x.activate(again.id);
    await x.key('shift+Tab', 'space');
    await expect.poll(() => marked(page).catch(() => true)).toBe(false);
    await expect.poll(() => panelShown(page)).toBe(true);
  });
});

xtest('Enter on the question of "Limpar Histórico" keeps the history', async ({ launchOnX, x }, testInfo) => {
  const home = testInfo.outputPath('home');
  const history = path.join(home, 'DocumentsQOA', 'qoa_historico.json');
  fs.mkdirSync(path.dirname(history), { recursive: true });
  const text = JSON.stringify([{
    id: 'P1A2B3C', nome: 'Maria Teste', data: '16/12/2026',
    concentrada: { acertos: 26, erros: 1, omissoes: 3, taxaAcerto: 86.7, tempoMedio: 485.4 },
    seletiva: null, dividida: null, alternada: null, sustentada: null,
  }], null, 2);
  fs.writeFileSync(history, text);
  const app = await launchOnX({ home });
  await expect(app.page.locator('#painelContador')).toHaveText('1 paciente(s) testado(s)');
  // The page waits on the question until it is answered.
  const pressed = pressButton(app.page, '🗑️ Limpar Histórico');
  const question = await x.waitForWindow(BOX_TITLE);
  await x.activate(question.id);
  await x.key('Return');
  await pressed;
  await expect.poll(async () => (await boxes(x)).length).toBe(0);
  await expect(app.page.locator('#painelContador')).toHaveText('1 paciente(s) testado(s)');
  expect(fs.readFileSync(history, 'utf8')).toBe(text);
});

xtest('an Excel export ends with a notice, and a repeat lands beside it as "(1)"', async ({ launchOnX, x }, testInfo) => {
  // A history of one patient, where the page's own join puts it.
  const home = testInfo.outputPath('home');
  const history = path.join(home, 'DocumentsQOA', 'qoa_historico.json');
  fs.mkdirSync(path.dirname(history), { recursive: true });
  fs.writeFileSync(history, JSON.stringify([{
    id: 'P1A2B3C', nome: 'Maria Teste', data: '16/12/2026', dataNascimento: '1990-05-15',
    concentrada: { acertos: 26, erros: 1, omissoes: 3, taxaAcerto: 86.7, tempoMedio: 485.4 },
    seletiva: null, dividida: null, alternada: null, sustentada: null,
  }], null, 2));
  const app = await launchOnX({ home });
  await expect(app.page.locator('#painelContador')).toHaveText('1 paciente(s) testado(s)');
  const name = `QOA_Resultados_${new Date().toISOString().slice(0, 10)}.xlsx`;
  await pressButton(app.page, '📥 Exportar Excel');
  await expect.poll(() => fs.existsSync(path.join(app.downloads, name))).toBe(true);
  await x.waitForWindow(BOX_TITLE);
  await testInfo.attach('notice', { body: await x.shot(), contentType: 'image/png' });

  await pressButton(app.page, '📥 Exportar Excel');
  const repeat = name.replace('.xlsx', ' (1).xlsx');
  await expect.poll(() => fs.existsSync(path.join(app.downloads, repeat))).toBe(true);
  await expect.poll(async () => (await boxes(x)).length).toBe(2);
  expect(fs.readdirSync(app.downloads).sort()).toEqual([repeat, name].sort());
});

xtest('a second start brings the running window forward and exits with 0', async ({ launchOnX, x }) => {
  const app = await launchOnX();
  await mark(app.page);
  const main = (await x.windows()).find((w) => w.title === MAIN_TITLE);
  await x.unfocus();
  expect(await x.focus()).not.toBe(main.id);

  const second = spawn(QOA, [], { cwd: app.home, env: app.env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  second.stderr.on('data', (d) => { stderr += d; });
  const ended = await new Promise((resolve) => second.on('exit', (code, signal) => resolve({ code, signal })));
  expect(ended).toEqual({ code: 0, signal: null });
  expect(stderr).toBe('');

  await expect.poll(() => x.focus()).toBe(main.id);
  expect((await x.windows()).filter((w) => w.title === MAIN_TITLE)).toHaveLength(1);
  // The same run, its page untouched.
  expect(await marked(app.page)).toBe(true);
});
