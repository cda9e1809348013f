// The real application and what stands at the history's path: a damaged history is
// copied aside for its owner alone, and a link planted by another user in a shared
// folder is neither read, copied nor written through; without a Documents folder
// the history and the PDF copies live in the home, wherever the program starts.
const fs = require('fs');
const path = require('path');
const { test, expect } = require('./support/app');
const { fillPatientForm, pressReportWithOneTest } = require('./support/form');

const settings = { aiOrigin: 'http://127.0.0.1:9' };

test('a damaged history is copied aside readable by its owner alone, then a new one is started', async ({ launchApp }) => {
  const app = await launchApp({ settings });
  const folder = `${app.documents}QOA`;
  const file = path.join(folder, 'qoa_historico.json');
  fs.mkdirSync(folder);
  const damaged = '[{"id": "P1", "nome": "Cortado';
  fs.writeFileSync(file, damaged, { mode: 0o600 });
  const { page } = app;
  await app.answerBoxes({ save: null });
  await fillPatientForm(page, { nome: 'Maria Teste', dataNascimento: '1990-05-15' });
  await pressReportWithOneTest(page);

  const copies = () => fs.readdirSync(folder).filter((n) => n.startsWith('qoa_historico.corrompido-'));
  await expect.poll(() => copies().length, { timeout: 60_000 }).toBe(1);
  const copy = path.join(folder, copies()[0]);
  expect(fs.readFileSync(copy, 'utf8')).toBe(damaged);
  expect(fs.statSync(copy).mode & 0o777).toBe(0o600);
  await expect.poll(() => {
    try { return JSON.parse(fs.readFileSync(file, 'utf8')).map((e) => e.nome); } catch (e) { return null; }
  }, { timeout: 60_000 }).toEqual(['Maria Teste']);
  const boxes = await page.evaluate(() => window.__boxes.map((b) => b.message));
  expect(boxes.some((m) => m.includes('Um novo histórico foi iniciado.'))).toBe(true);
});

test('a link planted by another user in a shared history folder is shown as such and never followed', async ({ launchApp }) => {
  test.skip(process.getuid() !== 0, 'a link of another user takes root');
  const app = await launchApp({ settings });
  const folder = `${app.documents}QOA`;
  const link = path.join(folder, 'qoa_historico.json');
  const secret = path.join(app.home, '.config', 'qoa', 'settings.json');
  const before = fs.readFileSync(secret, 'utf8');
  fs.mkdirSync(folder);
  fs.chownSync(folder, 0, 5000);
  fs.chmodSync(folder, 0o2770);
  fs.symlinkSync(secret, link);
  fs.lchownSync(link, 4244, 5000);

  let { page } = app;
  await app.restart();  // the panel reads the history afresh
  page = app.page;
  await expect(page.locator('#painelContador')).toHaveText(
    `⚠️ Não foi possível ler o histórico: Erro ao ler: o arquivo ${link} é um link simbólico ` +
    'de outro usuário numa pasta compartilhada, e o programa não segue esse link');
  await app.answerBoxes({ save: null });
  await fillPatientForm(page, { nome: 'Maria Teste', dataNascimento: '1990-05-15' });
  await pressReportWithOneTest(page);
  await expect.poll(() => page.evaluate(() => window.__boxes.length), { timeout: 60_000 }).toBeGreaterThan(0);
  const boxes = await page.evaluate(() => window.__boxes.map((b) => b.message));
  expect(boxes.some((m) => m.includes('o paciente não foi registrado'))).toBe(true);
  expect(fs.readFileSync(secret, 'utf8')).toBe(before);
  expect(fs.statSync(secret).mode & 0o777).toBe(0o600);
  expect(fs.lstatSync(link).isSymbolicLink()).toBe(true);
  expect(fs.readdirSync(folder)).toEqual(['qoa_historico.json']);
});

test('without a Documents folder the history and the PDF go to the home, found again from another working folder', async ({ launchApp }, testInfo) => {
  const home = testInfo.outputPath('home');
  const starts = [testInfo.outputPath('um'), testInfo.outputPath('dois')];
  for (const dir of starts) fs.mkdirSync(dir, { recursive: true });
  const first = await launchApp({ settings, home, noDocuments: true, cwd: starts[0] });
  await first.answerBoxes({ save: null });
  await fillPatientForm(first.page, { nome: 'Maria Teste', dataNascimento: '1990-05-15' });
  await pressReportWithOneTest(first.page);
  const alerts = () => first.page.evaluate(() => window.__boxes.map((b) => b.message));
  await expect.poll(async () => (await alerts()).some((m) => m.startsWith('PDF salvo!')), { timeout: 60_000 }).toBe(true);
  const saved = (await alerts()).find((m) => m.startsWith('PDF salvo!'));
  const backup = /Backup: (.*)/.exec(saved)[1];
  expect(path.dirname(backup)).toBe(path.join(home, 'QOA'));
  expect(fs.existsSync(backup)).toBe(true);
  const history = path.join(home, 'QOA', 'qoa_historico.json');
  await expect.poll(() => fs.existsSync(history), { timeout: 60_000 }).toBe(true);
  await expect(first.page.locator('#painelContador')).toHaveText('1 paciente(s) testado(s)');
  await first.close();

  const second = await launchApp({ settings, home, noDocuments: true, cwd: starts[1] });
  await expect(second.page.locator('#painelContador')).toHaveText('1 paciente(s) testado(s)');
  for (const dir of starts) expect(fs.readdirSync(dir)).toEqual([]);
});
