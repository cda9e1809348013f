#!/usr/bin/env node
// A registration during a slow flush, in the real application: every fsync of
// build/qoa is held 1.5 s (strace's fault injection), and another program renames
// a new history over the file while the registration's own flush is held. Each
// round counts whether the other program's text stayed (the goal) or the
// registration wrote over it. Needs strace and the right to trace the program.
//   node bench/history-race/slow-flush.js [--rounds N]
// (QOA_EXECUTABLE=PATH runs another build, such as an earlier commit's).
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const { makeHome, launchQoa, removeDir, sleep } = require('../support/real-app');
const { numberOption: opt } = require('../support/stats');

const ROUNDS = opt('--rounds', 5);
const DELAY_US = 1_500_000;

function entries(n, who) {
  const list = [];
  for (let i = 0; i < n; i++) list.push({ id: `${who}-${i}`, nome: `Paciente ${who} ${i}` });
  return list;
}

async function traced(pid) {
  const strace = spawn('strace', ['-f', '-qq', '-p', String(pid), '-e', 'trace=fsync,fdatasync',
    '-e', `inject=fsync,fdatasync:delay_enter=${DELAY_US}`, '-o', '/dev/null'], { stdio: ['ignore', 'ignore', 'pipe'] });
  await sleep(1000); // attaching has no signal of its own; the rounds start well after it
  return strace;
}

(async () => {
  const home = makeHome('qoa-slow-flush-');
  const folder = path.join(home, 'DocumentsQOA');
  const file = path.join(folder, 'qoa_historico.json');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(file, JSON.stringify(entries(1000, 'antes'), null, 2));
  const app = await launchQoa({ home });
  const strace = await traced(app.proc.pid);
  let kept = 0, overwritten = 0, otherwise = 0;
  try {
    for (let round = 0; round < ROUNDS; round++) {
      const theirs = JSON.stringify(entries(1000 + round + 1, 'outro'), null, 2);
      const started = Date.now();
      const registration = app.page.evaluate(async ({ caminho, round }) => {
        const invoke = window.__NATIVO__.core.invoke;
        const lido = await invoke('ler_arquivo', { caminho });
        const versaoLida = await _marcaDoTexto(lido);
        const lista = JSON.parse(lido);
        lista.push({ id: `nosso-${round}`, nome: 'Paciente nosso' });
        return invoke('salvar_historico_json', { caminho, conteudo: JSON.stringify(lista, null, 2), versaoLida })
          .then((t) => ({ ok: true, t }), (t) => ({ ok: false, t: String(t) }));
      }, { caminho: file, round });
      // Well inside the held flush of the registration's temporary file.
      await sleep(DELAY_US / 2000);
      fs.writeFileSync(file + '.outro', theirs);
      fs.renameSync(file + '.outro', file);
      const answer = await registration;
      const took = Date.now() - started;
      const now = fs.readFileSync(file, 'utf8');
      if (now === theirs && !answer.ok) kept++;
      else if (answer.ok && now !== theirs) overwritten++;
      else otherwise++;
      console.log(`round ${round + 1} (${took} ms): answer ${answer.ok ? 'OK' : answer.t}; ` +
        `the other program's text ${now === theirs ? 'stayed' : 'was written over'}`);
    }
  } finally {
    strace.kill('SIGINT');
    await app.close();
    await removeDir(home);
  }
  console.log(`slow flush (${DELAY_US / 1e6} s), ${ROUNDS} rounds: other program's write kept ${kept}, ` +
    `written over ${overwritten}, other ${otherwise} (goal: kept ${ROUNDS})`);
})().catch((e) => { console.error(e); process.exit(1); });
