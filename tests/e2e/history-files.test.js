// The real application and what stands at the history's path: a damaged history is
// copied aside for its owner alone, and a link planted by another user in a shared
// folder is neither read, copied nor written through; without a Documents folder
// the history and the PDF copies live in the home, wherever the program starts.
const { execFileSync } = require('child_process');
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

// ----- another program writing the history while the application registers -----

function entries(n, name = (i) => `Paciente ${i}`) {
  return Array.from({ length: n }, (_, i) => ({
    id: `P${String(i).padStart(7, '0')}`, nome: name(i), data: '10/03/2025', hora: '10:00:00',
    paciente: { nome: name(i), observacao: 'x'.repeat(200) },
    concentrada: { taxaAcerto: 80, statusTeste: 'CONCLUÍDO' }, seletiva: null, dividida: null, alternada: null, sustentada: null,
  }));
}
const historyText = (list) => JSON.stringify(list, null, 2);
const namesIn = (file) => {
  try { return JSON.parse(fs.readFileSync(file, 'utf8')).map((e) => e.nome); } catch (e) { return null; }
};

// The page's next read of the history is held back once it has been answered,
// until the test lets it go: what another program does meanwhile lands between
// the application's read and what it does with it. Installed once the page has
// nothing in flight, so only the registration's read is held.
async function holdNextHistoryRead(page) {
  await page.waitForFunction(() => window.__nativoPendentes() === 0);
  await page.evaluate(() => {
    const invoke = window.__NATIVO__.core.invoke;
    let release;
    window.__readHeld = false;
    window.__releaseRead = new Promise((r) => { release = r; });
    window.__letReadGo = () => release();
    window.__NATIVO__.core.invoke = async (cmd, args) => {
      const answer = invoke(cmd, args);
      if (cmd !== 'ler_arquivo' || window.__readHeld || !String(args.caminho).endsWith('qoa_historico.json')) return answer;
      window.__readHeld = true;
      try {
        return await answer;
      } finally {
        await window.__releaseRead;
      }
    };
  });
}

test('a history another program writes in place in two halves loses no entry', async ({ launchApp }) => {
  const app = await launchApp({ settings });
  const folder = `${app.documents}QOA`;
  const file = path.join(folder, 'qoa_historico.json');
  fs.mkdirSync(folder);
  const whole = historyText(entries(174));
  fs.writeFileSync(file, whole);
  const { page } = app;
  await app.answerBoxes({ save: null });
  await fillPatientForm(page, { nome: 'Maria Teste', dataNascimento: '1990-05-15' });
  await holdNextHistoryRead(page);

  // The script's first half, in place; its second half comes once the application has read the first.
  const bytes = Buffer.from(whole);
  const half = bytes.length >> 1;
  const fd = fs.openSync(file, 'r+');
  fs.ftruncateSync(fd, 0);
  fs.writeSync(fd, bytes, 0, half, 0);
  await pressReportWithOneTest(page);
  await page.waitForFunction(() => window.__readHeld, null, { timeout: 60_000 });
  fs.writeSync(fd, bytes, half, bytes.length - half, half);
  fs.closeSync(fd);
  await page.evaluate(() => window.__letReadGo());

  await expect.poll(() => (namesIn(file) || []).length, { timeout: 60_000 }).toBe(175);
  expect(namesIn(file).slice(-2)).toEqual(['Paciente 173', 'Maria Teste']);
  expect(fs.readdirSync(folder)).toEqual(['qoa_historico.json']);
  const boxes = await page.evaluate(() => window.__boxes.map((b) => b.message));
  expect(boxes.some((m) => m.includes('danificado'))).toBe(false);
});

test('a registration racing another program\'s write of the history keeps both entries', async ({ launchApp }) => {
  const app = await launchApp({ settings });
  const folder = `${app.documents}QOA`;
  const file = path.join(folder, 'qoa_historico.json');
  fs.mkdirSync(folder);
  fs.writeFileSync(file, historyText(entries(3)));
  const { page } = app;
  await app.answerBoxes({ save: null });
  await fillPatientForm(page, { nome: 'Maria Teste', dataNascimento: '1990-05-15' });
  await holdNextHistoryRead(page);
  await pressReportWithOneTest(page);
  await page.waitForFunction(() => window.__readHeld, null, { timeout: 60_000 });
  // The other program's record lands after the application's read.
  fs.writeFileSync(file, historyText([...entries(3), ...entries(1, () => 'Outro Programa')]));
  await page.evaluate(() => window.__letReadGo());

  await expect.poll(() => namesIn(file), { timeout: 60_000 })
    .toEqual(['Paciente 0', 'Paciente 1', 'Paciente 2', 'Outro Programa', 'Maria Teste']);
  const boxes = await page.evaluate(() => window.__boxes.map((b) => b.message));
  expect(boxes.some((m) => m.includes('não foi registrado'))).toBe(false);
});

test('another user\'s link as the history folder or the application folder is not followed', async ({ launchApp }) => {
  test.skip(process.getuid() !== 0, 'a link of another user takes root');
  const app = await launchApp({ settings });
  // The Documents folder lies in a public sticky folder, and is one itself.
  const shared = path.join(app.home, 'publico');
  const documents = path.join(shared, 'Documents');
  fs.mkdirSync(documents, { recursive: true });
  fs.chmodSync(shared, 0o1777);
  fs.chmodSync(documents, 0o1777);
  fs.writeFileSync(path.join(app.home, '.config', 'user-dirs.dirs'),
    'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/publico/Documents"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  // Another user's folders, with a history of theirs, linked in by them as
  // "DocumentsQOA" beside the Documents folder and as "QOA" inside it.
  const theirs = path.join(app.home, 'outro');
  const theirHistory = historyText(entries(2, (i) => `Deles ${i}`));
  for (const sub of ['historico', 'QOA']) fs.mkdirSync(path.join(theirs, sub), { recursive: true });
  fs.writeFileSync(path.join(theirs, 'historico', 'qoa_historico.json'), theirHistory);
  execFileSync('chown', ['-R', '4244:4244', theirs]);
  const historyLink = `${documents}QOA`;
  const appLink = path.join(documents, 'QOA');
  fs.symlinkSync(path.join(theirs, 'historico'), historyLink);
  fs.symlinkSync(path.join(theirs, 'QOA'), appLink);
  fs.lchownSync(historyLink, 4244, 4244);
  fs.lchownSync(appLink, 4244, 4244);
  const refusal = (p) => `a pasta ${p} é um link simbólico de outro usuário numa pasta compartilhada, ` +
    'e o programa não segue esse link';

  await app.restart();  // the Documents folder and the panel afresh
  const { page } = app;
  await expect(page.locator('#painelContador')).toHaveText(
    `⚠️ Não foi possível ler o histórico: Erro ao ler: ${refusal(historyLink)}`);
  await app.answerBoxes({ save: null });
  await fillPatientForm(page, { nome: 'Maria Teste', dataNascimento: '1990-05-15' });
  await pressReportWithOneTest(page);
  const boxes = () => page.evaluate(() => window.__boxes.map((b) => b.message));
  await expect.poll(async () => (await boxes()).some((m) => m.includes(`Erro ao salvar: ${refusal(appLink)}`)),
    { timeout: 60_000 }).toBe(true);
  expect((await boxes()).some((m) => m.includes('o paciente não foi registrado') &&
    m.includes(`Erro ao ler: ${refusal(historyLink)}`))).toBe(true);
  // Nothing of the patient's reached the other user's folders, and their history is as it was.
  expect(fs.readdirSync(path.join(theirs, 'QOA'))).toEqual([]);
  expect(fs.readdirSync(path.join(theirs, 'historico'))).toEqual(['qoa_historico.json']);
  expect(fs.readFileSync(path.join(theirs, 'historico', 'qoa_historico.json'), 'utf8')).toBe(theirHistory);
  expect(fs.lstatSync(historyLink).isSymbolicLink() && fs.lstatSync(appLink).isSymbolicLink()).toBe(true);
});

test('a pipe or a folder where the history file should be is named as such', async ({ launchApp }) => {
  const app = await launchApp({ settings });
  const folder = `${app.documents}QOA`;
  const file = path.join(folder, 'qoa_historico.json');
  fs.mkdirSync(folder);
  for (const [make, what] of [
    [() => execFileSync('mkfifo', [file]), 'um pipe (FIFO)'],
    [() => fs.mkdirSync(file), 'uma pasta'],
  ]) {
    fs.rmSync(file, { recursive: true, force: true });
    make();
    await app.restart();
    await expect(app.page.locator('#painelContador')).toHaveText(
      `⚠️ Não foi possível ler o histórico: Erro ao ler: o caminho ${file} é ${what}, não um arquivo`);
  }
});
