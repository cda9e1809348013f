#!/usr/bin/env node
// Host channel benchmark in the real application (build/qoa, headless): file
// contents between the page and the native side, through core.invoke.
//
//   ler_arquivo of the history        against  the page's JSON.parse of the same text   goal <= 3x
//   salvar_pdf_desktop of a 1 MiB PDF                                                 goal <= 300 ms
//   salvar_historico_json of the history  against  Node writing and syncing the same bytes
//   the history's hand-over: from the call to its arguments held natively   against  the page's UTF-8 encoding of it alone
//   a round trip (path.documentDir) while a history read is in flight                goal <= 100 ms
//
// Usage: node bench/transport/bench.js [entries] [runs]   (defaults 10000 entries, 5 runs)
const fs = require('fs');
const path = require('path');
const { QOA, USER_DIRS, makeHome, launchQoa, removeDir } = require('../support/real-app');
const { median } = require('../support/stats');
const { fillHistory } = require('../support/history');

const ENTRIES = Number(process.argv[2]) || 10000;
const RUNS = Number(process.argv[3]) || 5;

const ms = (x) => `${x.toFixed(0)} ms`;
const line = (name, value, floor, goal) =>
  console.log(`${name.padEnd(44)} ${ms(value).padStart(9)}${floor === undefined ? '' : ` vs ${ms(floor)} → ${(value / floor).toFixed(2)}x`}   (${goal})`);

async function main() {
  if (!fs.existsSync(QOA)) throw new Error(`${QOA} is missing: build first (scripts/build.sh)`);
  const home = makeHome('qoa-bench-transport-', { dirs: ['Desktop', 'Documents', '.config', '.local/share'], userDirs: USER_DIRS });
  const text = fillHistory(ENTRIES);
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

  let app = null;
  try {
    app = await launchQoa({ home });
    const r = await app.page.evaluate(async ({ file, runs }) => {
      const invoke = window.__NATIVO__.core.invoke;
      const out = { read: [], parse: [], write: [], pdf: [], roundTrip: [], gap: [], handOver: [], encode: [], refusals: [] };
      const pdf = new Uint8Array(1 << 20);
      for (let i = 0; i < pdf.length; i++) pdf[i] = (i * 7919) & 255;
      let bin = '';
      for (let i = 0; i < pdf.length; i += 8192) bin += String.fromCharCode.apply(null, pdf.subarray(i, i + 8192));
      const dataUrl = 'data:application/pdf;base64,' + btoa(bin);
      const utf8 = new TextEncoder();
      const buffer = new Uint8Array(3 << 21);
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
        // Until it is held natively the text is lost with the renderer. A write
        // refused at once (a NUL in its path) answers as soon as its arguments
        // are held, so its answer bounds that time from above.
        t = performance.now();
        out.refusals.push(await invoke('salvar_historico_json', { caminho: file + '\0', conteudo: text }).then(() => null, String));
        out.handOver.push(performance.now() - t);
        // The least any hand-over of it as UTF-8 costs: the encoding, piece by piece into one buffer.
        t = performance.now();
        for (let at = 0; at < text.length; at += 1 << 21) utf8.encodeInto(text.slice(at, at + (1 << 21)), buffer);
        out.encode.push(performance.now() - t);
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
    if (!r.refusals.every((e) => e && e.startsWith('Erro ao salvar'))) throw new Error(`the refused write answered ${r.refusals[0]}`);
    line('ler_arquivo vs JSON.parse', median(r.read), median(r.parse), 'goal <= 3x');
    line('salvar_historico_json vs Node write+fsync', median(r.write), median(diskWrite), 'no goal');
    line('history hand-over vs its UTF-8 encoding', median(r.handOver), median(r.encode), 'as short as it can be');
    line('salvar_pdf_desktop, 1 MiB', median(r.pdf), undefined, 'goal <= 300 ms');
    line('round trip during a history read', median(r.roundTrip), undefined, 'goal <= 100 ms');
    line('longest page timer gap during that read', median(r.gap), undefined, 'timer every 5 ms');
  } finally {
    if (app) await app.close();
    await removeDir(home);
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
