// The real application and what stands at the history's path: a damaged history is
// copied aside for its owner alone, one that another program is still writing is
// waited for, and a link planted by another user in a shared
// folder is neither read, copied nor written through; without a Documents folder
// the history and the PDF copies live in the home, wherever the program starts.
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { test, expect } = require('./support/app');
const { fillPatientForm, pressReportButton, pressReportWithOneTest } = require('./support/form');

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

// ----- another program still writing the history when the application registers -----

// Entries all of one length, so that a half of one text written over another
// splits them at the same places.
function evenEntries(n, prefix = 'Paciente', idLetter = 'P') {
  return entries(n, (i) => `${prefix} ${String(i).padStart(3, '0')}`)
    .map((e, i) => ({ ...e, id: `${idLetter}${String(i).padStart(7, '0')}` }));
}
const OURS = 'Maria Teste';

// The other program: its own version of the history, written by
// support/history-writer.js as `plan` says once the test lets it go.
function startWriter(file, spec) {
  const specFile = `${file}.spec-${process.pid}`;
  fs.writeFileSync(specFile, JSON.stringify({ file, ...spec }));
  const child = spawn(process.execPath, [path.join(__dirname, 'support', 'history-writer.js'), specFile],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const said = { half: null, done: null };
  const heard = {};
  for (const word of Object.keys(said)) said[word] = new Promise((r) => { heard[word] = r; });
  let out = '';
  child.stdout.on('data', (chunk) => {
    out += chunk;
    for (const word of Object.keys(said)) if (out.split('\n').includes(word)) heard[word]();
  });
  const ended = new Promise((r) => child.on('exit', r));
  return {
    go: () => { child.stdin.write('go\n'); return said.half; },
    done: said.done,
    stop: async () => { fs.rmSync(specFile, { force: true }); if (child.exitCode === null) child.kill(); await ended; },
  };
}

// The registration that follows the report waits for the test, so that the other
// program's write begins at a known moment before it; then lines on the page's
// console can be awaited.
async function holdRegistration(page) {
  await page.evaluate(() => {
    const registrar = window.registrarPacienteHistorico;
    let release;
    const gate = new Promise((r) => { release = r; });
    window.__registrationReached = false;
    window.__letRegistrationGo = release;
    window.registrarPacienteHistorico = async () => {
      window.__registrationReached = true;
      await gate;
      return registrar();
    };
  });
}
const registeredLine = (page) => page.waitForEvent('console', {
  predicate: (m) => m.text().startsWith('📊 Paciente registrado no histórico: ') ||
    m.text().startsWith('❌ Histórico'),
  timeout: 80_000,
});

// Presses the report with the other program's write begun under the registration;
// resolves with the file's entries once the registration has said how it went.
async function registerWhileWriting(app, file, spec) {
  const { page } = app;
  await app.answerBoxes({ save: null });
  await fillPatientForm(page, { nome: OURS, dataNascimento: '1990-05-15' });
  await holdRegistration(page);
  const writer = startWriter(file, spec);
  try {
    await pressReportWithOneTest(page);
    await page.waitForFunction(() => window.__registrationReached, null, { timeout: 60_000 });
    await writer.go();
    const line = registeredLine(page);
    await page.evaluate(() => window.__letRegistrationGo());
    expect((await line).text()).toBe(`📊 Paciente registrado no histórico: ${OURS}`);
    await writer.done;
  } finally {
    await writer.stop();
  }
  return {
    names: namesIn(file),
    folder: fs.readdirSync(path.dirname(file)),
    historyBoxes: await page.evaluate(() => window.__boxes.map((b) => b.message).filter((m) => m.includes('histórico'))),
  };
}

test.describe('another program still writing the history', () => {
  const before = evenEntries(200);
  const theirEntry = evenEntries(1, 'Terceiro', 'Q')[0];  // as long as each of the others
  const theirs = historyText([theirEntry, ...before]);
  const everyEntry = [theirEntry.nome, ...before.map((e) => e.nome), OURS].sort();
  // The middle entry boundary of their text: a half there, written over the old
  // text, still reads as a history, with one patient missing.
  const split = theirs.indexOf('\n  {', theirs.length >> 1) + 1;

  for (const [what, truncate] of [['cut first', true], ['over the old text, entries of equal length', false]]) {
    test(`a writer stalled 2.5 s after the first half (${what}) keeps every entry of both programs`, async ({ launchApp }) => {
      const app = await launchApp({ settings });
      const folder = `${app.documents}QOA`;
      const file = path.join(folder, 'qoa_historico.json');
      fs.mkdirSync(folder);
      fs.writeFileSync(file, historyText(before));
      if (!truncate) expect(JSON.parse(theirs.slice(0, split) + historyText(before).slice(split))).toHaveLength(200);
      const got = await registerWhileWriting(app, file, { text: theirs, split, truncate, plan: 'stalled', pauseMs: 2500 });
      expect(got.names).toHaveLength(202);
      expect([...got.names].sort()).toEqual(everyEntry);
      expect(got.folder).toEqual(['qoa_historico.json']);
      expect(got.historyBoxes).toEqual([]);
    });
  }

  test('a writer rewriting the file in two halves 50 ms apart, over and over, then stopping: no new history, every entry', async ({ launchApp }) => {
    const app = await launchApp({ settings });
    const folder = `${app.documents}QOA`;
    const file = path.join(folder, 'qoa_historico.json');
    fs.mkdirSync(folder);
    fs.writeFileSync(file, historyText(before));
    const got = await registerWhileWriting(app, file,
      { text: theirs, split: theirs.length >> 1, truncate: true, plan: 'loop', gapMs: 50, loopMs: 6000 });
    expect([...got.names].sort()).toEqual(everyEntry);
    expect(got.folder).toEqual(['qoa_historico.json']);
    expect(got.historyBoxes).toEqual([]);
  });

  test('a second report pressed at once is not held by the first one\'s write', async ({ launchApp }) => {
    const app = await launchApp({ settings });
    const folder = `${app.documents}QOA`;
    const file = path.join(folder, 'qoa_historico.json');
    const { page } = app;
    await app.answerBoxes({ save: null });
    await fillPatientForm(page, { nome: OURS, dataNascimento: '1990-05-15' });
    let line = registeredLine(page);
    await pressReportWithOneTest(page);
    await line;
    // What the second registration asks of the file, in order.
    await page.evaluate(() => {
      const invoke = window.__NATIVO__.core.invoke;
      window.__historyCalls = [];
      window.__NATIVO__.core.invoke = async (cmd, args) => {
        const answer = await invoke(cmd, args);
        if (String(args && args.caminho).endsWith('qoa_historico.json')) {
          window.__historyCalls.push(cmd === 'estado_arquivo' ? `${cmd} ${JSON.parse(answer).propria}` : cmd);
        }
        return answer;
      };
    });
    line = registeredLine(page);
    await pressReportButton(page);
    expect((await line).text()).toBe(`📊 Paciente registrado no histórico: ${OURS}`);
    // The file was the program's own last write: read at once, no second look after a wait.
    const calls = await page.evaluate(() => window.__historyCalls);
    const registration = calls.slice(calls.indexOf('estado_arquivo true'));
    expect(registration.slice(0, 4)).toEqual(['estado_arquivo true', 'ler_arquivo', 'estado_arquivo true', 'salvar_historico_json']);
    expect(namesIn(file)).toEqual([OURS, OURS]);
  });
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
