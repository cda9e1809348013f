#!/usr/bin/env node
// Onset benchmark: how far a stored reaction time is from the time the patient really
// had, in the real application (build/qoa) on an X server (Xvfb), with real key
// events sent through XTest (xdotool).
//
//   node bench/onset/bench.js [--trials N] [--stimuli N]
//
// It runs the first N trials of the concentrated test and N stimuli of the sustained
// test (every one a target, 1.5 s apart, so that a short run has many answers), and
// presses the answering key at scheduled delays after each onset. For every answer it
// takes, next to the stored time, the key event's timeStamp and the timestamp of the
// second animation frame after the stimulus was put on the screen (the first frame in
// which it can be visible), read by a probe of its own in the page, and prints the
// distribution of
//     stored reaction time - (key event.timeStamp - second-frame time)
// Goal: median <= 2 ms and SD <= 2 ms. For comparison it also prints how far the
// reading at the moment of the change lies before that frame (what a time taken at
// the change carries on top of the patient's own).
const { spawn, execFile } = require('child_process');
const { makeHome, launchQoa, removeDir, sleep } = require('../support/real-app');
const { summary: stats, numberOption: opt } = require('../support/stats');

const TRIALS = opt('--trials', 25);
const STIMULI = opt('--stimuli', 25);
const DELAYS = [180, 230, 290, 340, 410];   // ms after the onset; all within both tests' windows
const GOAL_MS = 2;

function run(cmd, argv, env) {
  return new Promise((resolve, reject) => {
    execFile(cmd, argv, { env }, (err, stdout) => (err ? reject(err) : resolve(stdout.trim())));
  });
}

// Xvfb picks a free display and writes its number to fd 3.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let out = '';
    proc.stdio[3].on('data', (d) => {
      out += d.toString();
      if (out.includes('\n')) resolve({ proc, display: `:${out.trim()}` });
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb ended (code ${code})`)));
  });
}

// The probe: for each stimulus, the reading at the change and the second frame after it
// (its own frame requests, made right after the change, as the test's are), and every
// keydown's timeStamp. Installed by wrapping the function that puts the stimulus up.
function probe([nomeFuncao, nomeLista]) {
  const rec = { estimulos: [], teclas: [], esperando: [] };
  window.__probe = rec;
  const original = window[nomeFuncao];
  window[nomeFuncao] = function () {
    const r = original.apply(this, arguments);
    // how many times the test had stored when this stimulus came up
    const e = { i: rec.estimulos.length, mudanca: performance.now(), quadro: null, guardados: nomeLista ? window[nomeLista].length : null };
    rec.estimulos.push(e);
    requestAnimationFrame(() => requestAnimationFrame((t) => {
      e.quadro = t;
      rec.esperando.splice(0).forEach((fn) => fn(e));
    }));
    return r;
  };
  window.addEventListener('keydown', (ev) => rec.teclas.push({ t: ev.timeStamp, key: ev.key, estimulo: rec.estimulos.length - 1 }), true);
  window.__proximoQuadro = (depois) => new Promise((resolve) => {
    const ultimo = rec.estimulos[rec.estimulos.length - 1];
    if (ultimo && ultimo.quadro !== null && ultimo.i > depois) resolve(ultimo);
    else rec.esperando.push(resolve);
  });
}

const fmt = (st) => `n=${st.n}  median ${st.median.toFixed(2)}  mean ${st.mean.toFixed(2)}  SD ${st.sd.toFixed(2)}  ` +
  `min ${st.min.toFixed(2)}  p90 ${st.p90.toFixed(2)}  max ${st.max.toFixed(2)} ms`;

const ARROW = { left: 'Left', right: 'Right', top: 'Up', bottom: 'Down' };

async function main() {
  const xvfb = await startXvfb();
  const home = makeHome('qoa-bench-onset-');
  let app = null;
  try {
    app = await launchQoa({ home, env: { DISPLAY: xvfb.display, QT_QPA_PLATFORM: 'xcb' }, killAfterMs: 10_000 });
    const { page, proc, env } = app;
    await page.waitForFunction(() => document.readyState === 'complete' && typeof TestesComum === 'object');

    // XTest events go to the window with the input focus: give it to ours.
    const ids = (await run('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(proc.pid)], env)).split('\n');
    const win = ids[ids.length - 1];
    await run('xdotool', ['windowfocus', '--sync', win], env);
    const key = (name) => run('xdotool', ['key', '--clearmodifiers', name], env);

    const results = {};
    for (const teste of ['concentrada', 'sustentada']) {
      await page.evaluate(() => localStorage.setItem('dataNascimento', '1990-05-15'));
      const tela = teste === 'concentrada' ? 'testeConcentrada' : 'testeSustentada';
      await page.evaluate((id) => {
        for (const el of document.body.children) {
          if (el.id && (el.id.startsWith('tela') || el.id.startsWith('teste') || el.id === 'paginaTesteAlternado')) el.style.display = 'none';
        }
        document.getElementById(id).style.display = 'block';
      }, tela);
      await page.evaluate(probe, teste === 'concentrada' ? ['drawLinesConc', null] : ['exibirEstimulo', 'temposReacaoSustentada']);
      await run('xdotool', ['windowfocus', '--sync', win], env);

      let n;
      if (teste === 'concentrada') {
        await page.evaluate(() => document.getElementById('startConcentrada').click());
        await run('xdotool', ['windowfocus', '--sync', win], env);
        await key('space');
        n = TRIALS;
      } else {
        // every stimulus a target, 1.5 s apart: many answers in a short run
        await page.evaluate((quantos) => {
          window.gerarSequenciaEstimulosSustentada = function () {
            sequenciaEstimulosSustentada = Array(quantos + 1).fill('alvo');
            estimulosAlvo = quantos + 1;
            intervalosAleatoriosSustentada = Array(quantos + 1).fill(1500);
            return sequenciaEstimulosSustentada;
          };
        }, STIMULI);
        await page.evaluate(() => document.getElementById('iniciarSustentada').click());
        await sleep(1200);
        await page.evaluate(() => document.querySelector('.botao-entendi-sustentada').click());
        await run('xdotool', ['windowfocus', '--sync', win], env);
        n = STIMULI;
      }

      let ultimo = -1;
      for (let k = 0; k < n; k++) {
        const e = await page.evaluate((d) => window.__proximoQuadro(d), ultimo);
        ultimo = e.i;
        const agora = await page.evaluate(() => performance.now());
        const espera = DELAYS[k % DELAYS.length] - (agora - e.quadro);
        if (espera > 0) await sleep(espera);
        const alvo = teste === 'concentrada' ? await page.evaluate((i) => trialsConc[i].target, k) : null;
        await key(teste === 'concentrada' ? ARROW[alvo] : 'space');
      }
      await sleep(teste === 'concentrada' ? 2200 : 200);

      const dados = await page.evaluate((t) => ({
        probe: window.__probe,
        guardados: t === 'concentrada' ? trialDataConc.map((x) => x.rt) : temposReacaoSustentada.slice(),
      }), teste);
      if (teste === 'concentrada') await page.evaluate(() => pararTesteConcentrada());
      else await page.evaluate(() => pararTesteSustentada());

      // the first answering key of each stimulus, against that stimulus's stored time
      const porEstimulo = new Map();
      for (const t of dados.probe.teclas) {
        if (t.estimulo >= 0 && !porEstimulo.has(t.estimulo)) porEstimulo.set(t.estimulo, t);
      }
      // each stimulus's own stored time: its trial's, or the one stored while it was up
      const guardadoDe = (e) => {
        if (teste === 'concentrada') return dados.guardados[e.i];
        const proximo = dados.probe.estimulos[e.i + 1];
        const fim = proximo ? proximo.guardados : dados.guardados.length;
        return fim > e.guardados ? dados.guardados[e.guardados] : null;
      };
      const desvios = [];
      const antes = [];
      for (const e of dados.probe.estimulos) {
        const t = porEstimulo.get(e.i);
        const g = guardadoDe(e);
        if (!t || e.quadro === null || g === null || g === undefined) continue;
        desvios.push(g - (t.t - e.quadro));
        antes.push(e.quadro - e.mudanca);
      }
      const guardados = dados.guardados.filter((v) => v !== null && v !== undefined);
      results[teste] = { desvios, antes, respostas: guardados.length, estimulos: dados.probe.estimulos.length };
    }

    let ok = true;
    console.log('stored reaction time - (key event.timeStamp - second-frame time), real qoa under Xvfb, keys via XTest');
    for (const [teste, r] of Object.entries(results)) {
      if (r.desvios.length === 0) {
        console.log(`${teste}: no answer was taken (${r.estimulos} stimuli)`);
        ok = false;
        continue;
      }
      const st = stats(r.desvios);
      const pass = Math.abs(st.median) <= GOAL_MS && st.sd <= GOAL_MS;
      ok = ok && pass;
      console.log(`${teste.padEnd(11)} ${fmt(st)}  ${pass ? 'PASS' : 'FAIL'} (goal: |median| <= ${GOAL_MS}, SD <= ${GOAL_MS})`);
      console.log(`${''.padEnd(11)} second frame after the reading at the change: ${fmt(stats(r.antes))}`);
    }
    process.exitCode = ok ? 0 : 1;
  } finally {
    if (app) await app.close();
    xvfb.proc.kill('SIGTERM');
    await removeDir(home);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
