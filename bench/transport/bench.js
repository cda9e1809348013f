#!/usr/bin/env node
// Host channel benchmark in the real application (build/qoa, headless): file
// contents between the page and the native side, through core.invoke.
//
//   ler_arquivo of the history        against  the page's JSON.parse of the same text   goal <= 3x
//   salvar_pdf_desktop of a 1 MiB PDF                                                 goal <= 300 ms
//   salvar_historico_json of the history  against  Node writing and syncing the same bytes
//   a round trip (path.documentDir) while a history read is in flight                goal <= 100 ms
//
// Usage: node bench/transport/bench.js [entries] [runs]   (defaults 10000 entries, 5 runs)
const { chromium } = require('@playwright/test');
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const ROOT = path.resolve(__dirname, '../..');
const QOA = process.env.QOA_EXECUTABLE || path.join(ROOT, 'build', 'qoa');
const ENTRIES = Number(process.argv[2]) || 10000;
const RUNS = Number(process.argv[3]) || 5;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// A history shaped like real registrations (as the panel benchmark builds it).
function history(n) {
  const testes = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];
  const status = ['CONCLUÍDO', 'CONCLUÍDO', 'CONCLUÍDO', 'PARADO', 'BYPASSADO'];
  let seed = 7;
  const rnd = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const hist = [];
  for (let i = 0; i < n; i++) {
    const id = 'P' + (100000 + (i % 4000)).toString(36).toUpperCase();
    const paciente = {
      idTeste: id, nome: `Paciente de Teste ${i}`, dataNascimento: '1990-05-15', sexo: 'feminino',
      cpf: '123.456.789-01', profissao: 'Engenheira', escolaridade: 'superior-completo', lateralidade: 'destro',
      observacoes: 'Não informado', nomePsicologo: 'Dra. Psicóloga', crp: '06/12345-6', email: 'psi@exemplo.com.br',
      telefone: '(11)99999-9999', dataAplicacao: '10/03/2025', idade: '34 anos, 9 meses e 23 dias', idadeAnos: 34,
    };
    const e = { id, nome: paciente.nome, idade: paciente.idade, sexo: paciente.sexo, data: '10/03/2025', hora: '10:45:07', paciente };
    for (const t of testes) {
      const st = status[Math.floor(rnd() * status.length)];
      e[t] = {
        acertos: Math.round(rnd() * 40), erros: Math.round(rnd() * 5), omissoes: Math.round(rnd() * 5),
        taxaAcerto: st === 'BYPASSADO' ? 0 : Math.round(rnd() * 1000) / 10,
        tempoMedio: Math.round((300 + rnd() * 400) * 10) / 10, duracaoTeste: 120, faixaEtaria: 'adulto',
        statusTeste: st, abandonado: st !== 'CONCLUÍDO',
        acertosPorSextante: { S1: 3, S2: 4, S3: 2, S4: 5, S5: 1, S6: 3 },
        temposReacao: Array.from({ length: 30 }, () => Math.round(300 + rnd() * 400)),
      };
    }
    hist.push(e);
  }
  return JSON.stringify(hist, null, 2);
}

function freePort() {
  return new Promise((resolve) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => { const { port } = srv.address(); srv.close(() => resolve(port)); });
  });
}

async function launch(home) {
  const port = await freePort();
  const env = {
    PATH: process.env.PATH, LANG: 'pt_BR.UTF-8', HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'), XDG_RUNTIME_DIR: home,
    QT_QPA_PLATFORM: 'offscreen', QTWEBENGINE_DISABLE_SANDBOX: '1', QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  const proc = spawn(QOA, [], { cwd: home, env, stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  for (let i = 0; i < 300; i++) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      if (list.some((t) => t.type === 'page' && t.url.startsWith('qoa://'))) break;
    } catch { /* not up yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
  const page = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith('qoa://'));
  await page.waitForLoadState('load');
  return {
    page,
    close: async () => { await browser.close().catch(() => {}); proc.kill('SIGTERM'); await exited; },
  };
}

const ms = (x) => `${x.toFixed(0)} ms`;
const line = (name, value, floor, goal) =>
  console.log(`${name.padEnd(44)} ${ms(value).padStart(9)}${floor === undefined ? '' : ` vs ${ms(floor)} → ${(value / floor).toFixed(2)}x`}   (${goal})`);

async function main() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-bench-transport-'));
  for (const d of ['Desktop', 'Documents', '.config', '.local/share']) fs.mkdirSync(path.join(home, d), { recursive: true });
  fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'),
    'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n');
  const text = history(ENTRIES);
  const file = path.join(home, 'Documents', 'historico.json');
  fs.writeFileSync(file, text);
  console.log(`history: ${ENTRIES} entries, ${(Buffer.byteLength(text) / 1048576).toFixed(1)} MiB; ${RUNS} runs, medians`);

  // The floor of a write: the same bytes written and synced by Node.
  const diskWrite = [];
  for (let i = 0; i < RUNS; i++) {
    const t = process.hrtime.bigint();
    const fd = fs.openSync(file + '.node', 'w');
    fs.writeSync(fd, text);
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    diskWrite.push(Number(process.hrtime.bigint() - t) / 1e6);
  }

  const app = await launch(home);
  try {
    const r = await app.page.evaluate(async ({ file, runs }) => {
      const invoke = window.__NATIVO__.core.invoke;
      const out = { read: [], parse: [], write: [], pdf: [], roundTrip: [], gap: [] };
      const pdf = new Uint8Array(1 << 20);
      for (let i = 0; i < pdf.length; i++) pdf[i] = (i * 7919) & 255;
      let bin = '';
      for (let i = 0; i < pdf.length; i += 8192) bin += String.fromCharCode.apply(null, pdf.subarray(i, i + 8192));
      const dataUrl = 'data:application/pdf;base64,' + btoa(bin);
      let text = '';
      for (let k = 0; k < runs; k++) {
        let t = performance.now();
        text = await invoke('ler_arquivo', { caminho: file });
        out.read.push(performance.now() - t);
        t = performance.now();
        JSON.parse(text);
        out.parse.push(performance.now() - t);
        t = performance.now();
        await invoke('salvar_historico_json', { caminho: file + '.page', conteudo: text });
        out.write.push(performance.now() - t);
        t = performance.now();
        await invoke('salvar_pdf_desktop', { nomeArquivo: 'bench.pdf', dataUrl });
        out.pdf.push(performance.now() - t);
        // A round trip and the page's timers while a read is in flight.
        const reading = invoke('ler_arquivo', { caminho: file });
        let last = performance.now();
        let gap = 0;
        const timer = setInterval(() => { const now = performance.now(); gap = Math.max(gap, now - last); last = now; }, 5);
        await new Promise((r) => setTimeout(r, 10));
        t = performance.now();
        await window.__NATIVO__.path.documentDir();
        out.roundTrip.push(performance.now() - t);
        await reading;
        clearInterval(timer);
        out.gap.push(gap);
      }
      out.length = text.length;
      return out;
    }, { file, runs: RUNS });
    if (!fs.readFileSync(file + '.page').equals(fs.readFileSync(file))) throw new Error('the written history differs');
    line('ler_arquivo vs JSON.parse', median(r.read), median(r.parse), 'goal <= 3x');
    line('salvar_historico_json vs Node write+fsync', median(r.write), median(diskWrite), 'no goal');
    line('salvar_pdf_desktop, 1 MiB', median(r.pdf), undefined, 'goal <= 300 ms');
    line('round trip during a history read', median(r.roundTrip), undefined, 'goal <= 100 ms');
    line('longest page timer gap during that read', median(r.gap), undefined, 'timer every 5 ms');
  } finally {
    await app.close();
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
