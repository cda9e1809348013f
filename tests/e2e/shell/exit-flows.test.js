// Leaving waits for the page's whole operation, not only for the command in
// flight: an end signal or "Sair" at points inside a history registration
// (between its read and its write no command is open) still leaves the new
// patient in the file; and a box the page has open when the end comes is
// closed as its default answer, so the exit takes only what the writes need.
const fs = require('fs');
const path = require('path');
const { test, expect } = require('../support/app');
const { test: xtest, MAIN_TITLE } = require('../support/app-on-x');

const CLOSE_TITLE = 'QOA 2.3 — Fechar';
const BOX_TITLE = 'QOA 2.3';
const PACIENTE = { idTeste: 'P2T3MM64', nome: 'Ana Lúcia Saída', sexo: 'feminino', idade: '34 anos' };

// About 8 MB once written as the page writes it (indented by two).
function largeHistory() {
  const nota = 'Observação longa do atendimento — ção 🏁. '.repeat(48);
  return Array.from({ length: 3600 }, (_, i) => ({
    id: `P${String(i).padStart(7, '0')}`,
    nome: `Paciente ${i}`,
    data: '10/03/2025',
    hora: '10:00:00',
    paciente: { idTeste: `P${String(i).padStart(7, '0')}`, nome: `Paciente ${i}`, nota },
    concentrada: { taxaAcerto: 80, tempoMedio: 450, statusTeste: 'CONCLUÍDO' },
  }));
}

function writeHistory(app) {
  // The Documents folder and "QOA" with no separator: where the history has always been.
  const file = path.join(`${app.documents}QOA`, 'qoa_historico.json');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const hist = largeHistory();
  fs.writeFileSync(file, JSON.stringify(hist, null, 2));
  expect(fs.statSync(file).size).toBeGreaterThan(7 << 20);
  return { file, count: hist.length };
}

// Starts the registration without waiting for it; the page logs "qoa-ponto:
// lido" once the history's read is answered, before it parses the text.
const startRegistration = (app) => app.page.evaluate((paciente) => {
  const core = window.__NATIVO__.core;
  const invoke = core.invoke;
  core.invoke = function (cmd, args) {
    const answer = invoke.call(core, cmd, args);
    if (cmd === 'ler_arquivo') answer.then(() => console.log('qoa-ponto: lido'), () => {});
    return answer;
  };
  window.resultadosQOA = { paciente };
  registrarPacienteHistorico();
}, PACIENTE);

const readAnswered = (app) => new Promise((resolve) => {
  app.page.on('console', (msg) => { if (msg.text() === 'qoa-ponto: lido') resolve(); });
});

function expectRegistered({ file, count }) {
  const hist = JSON.parse(fs.readFileSync(file, 'utf8'));
  expect(hist.length).toBe(count + 1);
  expect(hist[count].nome).toBe(PACIENTE.nome);
  expect(hist[count - 1].nome).toBe(`Paciente ${count - 1}`);
}

// When, counted from the registration's start, the end comes.
const POINTS = [
  { name: 'at its start', wait: () => Promise.resolve() },
  { name: 'as its read is answered', wait: (app, read) => read },
  { name: '100 ms in', wait: () => new Promise((r) => setTimeout(r, 100)) },
  { name: '400 ms in', wait: () => new Promise((r) => setTimeout(r, 400)) },
];

test.describe('SIGTERM inside a registration with a large history', () => {
  for (const point of POINTS) {
    test(`${point.name}: the new patient is in the file, exit 0`, async ({ launchApp }) => {
      const app = await launchApp();
      const history = writeHistory(app);
      const read = readAnswered(app);
      await startRegistration(app);
      await point.wait(app, read);
      process.kill(app.pid, 'SIGTERM');
      expect(await app.exited).toEqual({ code: 0, signal: null });
      expectRegistered(history);
    });
  }
});

// A signal to the whole group ends the renderer with the program: the
// registration either got its write out whole, or it is named with a non-zero exit.
test.describe('a SIGTERM to the whole process group inside a registration with a large history', () => {
  for (const point of POINTS.slice(0, 3)) {
    test(`${point.name}: the new patient is in the file, or the exit is not 0 and the line names the registration`, async ({ launchApp }) => {
      const app = await launchApp({ ownGroup: true });
      const history = writeHistory(app);
      const read = readAnswered(app);
      await startRegistration(app);
      await point.wait(app, read);
      process.kill(-app.pid, 'SIGTERM');
      const ended = await app.exited;
      expect(ended.signal).toBeNull();
      const lines = app.stderr().split('\n').filter((l) => l.startsWith('qoa: '));
      const hist = JSON.parse(fs.readFileSync(history.file, 'utf8'));
      if (hist.length === history.count + 1) {
        expectRegistered(history);
        expect(ended.code).toBe(0);
        expect(lines).toEqual([]);
        return;
      }
      expect(hist.length).toBe(history.count);
      expect(ended.code).not.toBe(0);
      expect(lines.find((l) => l.startsWith('qoa: not completed, the page went during: ')), lines.join('\n'))
        .toContain(`the history registration of ${PACIENTE.nome}`);
    });
  }
});

xtest('"Sair" as the registration\'s read is answered: the new patient is in the file, exit 0', async ({ launchOnX, x }) => {
  const app = await launchOnX();
  const main = await x.waitForWindow(MAIN_TITLE);
  const history = writeHistory(app);
  await x.close(main.id);
  const question = await x.waitForWindow(CLOSE_TITLE);
  await x.activate(question.id);
  const read = readAnswered(app);
  await startRegistration(app);
  await read;
  await x.key('shift+Tab', 'space');  // from Cancelar, the default, to Sair
  expect(await app.exited).toEqual({ code: 0, signal: null });
  expectRegistered(history);
});

// A box open when the end comes: the page's own (alert, confirm, prompt), which
// holds the page until it is answered, or one of the host's. A large write sent
// before it still needs the page to hand over its text; the box's answer is
// written after it.
const BOXES = [
  { kind: 'alert', answer: 'undefined' },
  { kind: 'confirm', answer: 'false' },
  { kind: 'prompt', answer: 'null' },
  { kind: 'dialog.confirm', answer: 'false' },
  { kind: 'dialog.save', answer: 'null' },
];
const LARGE = 'Texto grande — ção 🏁 '.repeat(100_000);

xtest.describe('SIGTERM while a box is open', () => {
  for (const box of BOXES) {
    xtest(`${box.kind}: closed as its default answer, the exit is prompt and the writes are whole`, async ({ launchOnX, x }) => {
      const app = await launchOnX();
      await x.waitForWindow(MAIN_TITLE);
      await app.page.evaluate(([kind, large]) => {
        const host = window.__NATIVO__;
        const open = {
          alert: () => alert('Aviso'),
          confirm: () => confirm('Continuar?'),
          prompt: () => prompt('Nome?', 'padrão'),
          'dialog.confirm': () => host.dialog.confirm('Continuar?'),
          'dialog.save': () => host.dialog.save({ title: 'QOA 2.3', defaultPath: 'x.pdf' }),
        }[kind];
        setTimeout(async () => {
          host.core.invoke('salvar_resultados', { nomeArquivo: 'antes.txt', conteudo: large });
          const answer = await open();
          await host.core.invoke('salvar_resultados', { nomeArquivo: 'resposta.txt', conteudo: String(answer) });
        }, 0);
      }, [box.kind, LARGE]);
      await x.waitForWindow(BOX_TITLE);
      const signalled = Date.now();
      process.kill(app.pid, 'SIGTERM');
      expect(await app.exited).toEqual({ code: 0, signal: null });
      // The limit is 30 s; a closed box leaves only the writes to wait for.
      expect(Date.now() - signalled).toBeLessThan(15_000);
      expect(fs.readFileSync(path.join(app.desktop, 'antes.txt'), 'utf8')).toBe(LARGE);
      expect(fs.readFileSync(path.join(app.desktop, 'resposta.txt'), 'utf8')).toBe(box.answer);
    });
  }
});
