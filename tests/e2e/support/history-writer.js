#!/usr/bin/env node
// Another program writing the history in place, as a sync client, a copy over a
// share or a colleague's program does. Run as a child process of a test:
//
//   node history-writer.js <spec.json>
//
// spec: { file, text, split, truncate, plan, pauseMs, loopMs, gapMs }
//   text      what the program writes, `split` the byte offset of its two halves
//   truncate  the file is cut to nothing before the first half (else overwritten)
//   plan      'stalled': the first half, a pause of pauseMs, then the rest, once;
//             'loop': both halves gapMs apart, over and over for loopMs, then stops
//
// It waits for a line "go" on its standard input, says "half" once the first
// half is written for the first time, and "done" when it has stopped.
const fs = require('fs');

const spec = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const bytes = Buffer.from(spec.text);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function writeHalf(fd, from, to) {
  for (let at = from; at < to;) at += fs.writeSync(fd, bytes, at, to - at, at);
  fs.fsyncSync(fd);
}

async function rewrite(pauseMs, onHalf) {
  // Opened by name each time, as a program that rewrites the file in place does.
  const fd = fs.openSync(spec.file, spec.truncate ? 'w' : 'r+');
  try {
    writeHalf(fd, 0, spec.split);
    onHalf();
    await sleep(pauseMs);
    writeHalf(fd, spec.split, bytes.length);
    if (!spec.truncate) fs.ftruncateSync(fd, bytes.length);
  } finally {
    fs.closeSync(fd);
  }
}

async function run() {
  let saidHalf = false;
  const half = () => {
    if (!saidHalf) process.stdout.write('half\n');
    saidHalf = true;
  };
  if (spec.plan === 'stalled') {
    await rewrite(spec.pauseMs, half);
  } else {
    const end = Date.now() + spec.loopMs;
    while (Date.now() < end) {
      await rewrite(spec.gapMs, half);
      await sleep(spec.gapMs);
    }
  }
  process.stdout.write('done\n');
}

let input = '';
process.stdin.on('data', (chunk) => {
  input += chunk;
  if (input.includes('go\n')) {
    process.stdin.pause();
    run().catch((e) => { process.stderr.write(`${e.stack}\n`); process.exit(1); });
  }
});
