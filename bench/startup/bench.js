#!/usr/bin/env node
// Start-up benchmark: the application (build/qoa) against Debian's Chromium
// loading the same page from a local folder, side by side in one run.
//
//   node bench/startup/bench.js [--runs N] [--settle MS]
//
// Start-up: from spawning the process to the page's first contentful paint
// (the control panel is the only screen rendered at that point), read from the
// page's own performance timeline in wall-clock time, so the protocol
// connection used to read it does not count. Memory: the proportional set size
// (PSS, shared pages split among the processes sharing them) summed over the
// whole process tree once the page has settled; the resident size is printed
// too. Goals: start-up within 1.2x and memory within 1.0x of plain Chromium.
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {
  ROOT, QOA, freePort, makeHome, qoaEnv, waitForPage, connect, descendants, stopTree, removeDir,
} = require('../support/real-app');
const { median, numberOption } = require('../support/stats');

const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const RUNS = numberOption('--runs', 5);
const SETTLE_MS = numberOption('--settle', 2000);

// The page as the program embeds it: frontend/ plus the libraries under libs/.
function pageFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-bench-page-'));
  fs.cpSync(path.join(ROOT, 'frontend'), dir, { recursive: true });
  fs.rmSync(path.join(dir, 'page-libs.json'), { force: true });
  const libs = JSON.parse(fs.readFileSync(path.join(ROOT, 'frontend', 'page-libs.json'), 'utf8'));
  for (const [to, from] of Object.entries(libs)) {
    fs.mkdirSync(path.dirname(path.join(dir, to)), { recursive: true });
    fs.copyFileSync(path.join(ROOT, from), path.join(dir, to));
  }
  return dir;
}

function treeMemory(rootPid) {
  let pss = 0;
  let rss = 0;
  const pids = descendants(rootPid);
  for (const pid of pids) {
    try {
      const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      pss += Number((text.match(/^Pss:\s+(\d+) kB/m) || [0, 0])[1]);
      rss += Number((text.match(/^Rss:\s+(\d+) kB/m) || [0, 0])[1]);
    } catch {
      // gone meanwhile
    }
  }
  return { pssKiB: pss, rssKiB: rss, processes: pids.length };
}

// Both start from the same environment, without a locale (the application's
// own variables only for the application).
const NOT_QOA = { QT_QPA_PLATFORM: undefined, QTWEBENGINE_DISABLE_SANDBOX: undefined, QTWEBENGINE_REMOTE_DEBUGGING: undefined };

async function measure(kind, page) {
  const port = await freePort();
  const home = makeHome('qoa-bench-home-');
  let cmd;
  let argv;
  let prefix;
  // Its own runtime folder: each run is a first start, never a second one.
  const env = qoaEnv(home, port, { LANG: undefined, ...(kind === 'qoa' ? {} : NOT_QOA) });
  if (kind === 'qoa') {
    cmd = QOA;
    argv = [];
    prefix = 'qoa://';
  } else {
    cmd = CHROMIUM;
    prefix = 'file://';
    argv = ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${path.join(home, 'chromium')}`, `--remote-debugging-port=${port}`,
      '--window-size=1200,800', `file://${page}/index.html`];
  }
  const started = Date.now();
  const proc = spawn(cmd, argv, { env, stdio: 'ignore' });
  const exited = new Promise((r) => proc.on('exit', r));
  let browser = null;
  try {
    await waitForPage(port, proc, { prefix, timeoutMs: 60_000, pollMs: 25 });
    const attached = await connect(port, prefix);
    browser = attached.browser;
    const target = attached.page;
    await target.waitForFunction(() => performance.getEntriesByType('paint')
      .some((e) => e.name === 'first-contentful-paint'), null, { polling: 25, timeout: 60_000 });
    const t = await target.evaluate(() => {
      const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
      const panel = document.getElementById('telaPainel');
      return { painted: performance.timeOrigin + fcp.startTime, panel: !!panel && panel.offsetParent !== null };
    });
    if (!t.panel) throw new Error(`${kind}: the control panel is not rendered`);
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    const mem = treeMemory(proc.pid);
    return { startupMs: t.painted - started, ...mem };
  } finally {
    if (browser) await browser.close().catch(() => {});
    await stopTree(proc, exited, { killAfterMs: 10_000 });
    await removeDir(home);
  }
}

async function main() {
  if (!fs.existsSync(QOA)) throw new Error(`${QOA} is missing: run scripts/build.sh first`);
  const page = pageFolder();
  const results = { qoa: [], chromium: [] };
  try {
    for (let i = 0; i < RUNS; i++) {
      // Alternate which goes first so that warm caches favour neither.
      const order = i % 2 ? ['chromium', 'qoa'] : ['qoa', 'chromium'];
      for (const kind of order) results[kind].push(await measure(kind, page));
    }
  } finally {
    fs.rmSync(page, { recursive: true, force: true });
  }
  const summary = {};
  for (const kind of ['qoa', 'chromium']) {
    summary[kind] = {
      startupMs: median(results[kind].map((r) => r.startupMs)),
      pssMiB: median(results[kind].map((r) => r.pssKiB)) / 1024,
      rssMiB: median(results[kind].map((r) => r.rssKiB)) / 1024,
      processes: median(results[kind].map((r) => r.processes)),
    };
  }
  const row = (name, s) => `${name.padEnd(10)} ${s.startupMs.toFixed(0).padStart(8)} ms ${s.pssMiB.toFixed(1).padStart(9)} MiB ${s.rssMiB.toFixed(1).padStart(9)} MiB ${String(s.processes).padStart(6)}`;
  console.log(`median of ${RUNS} runs          start-up       PSS       RSS  procs`);
  console.log(row('qoa', summary.qoa));
  console.log(row('chromium', summary.chromium));
  const startRatio = summary.qoa.startupMs / summary.chromium.startupMs;
  const memRatio = summary.qoa.pssMiB / summary.chromium.pssMiB;
  console.log(`start-up ratio ${startRatio.toFixed(2)}x (goal <= 1.20x) ${startRatio <= 1.2 ? 'met' : 'NOT met'}`);
  console.log(`memory ratio   ${memRatio.toFixed(2)}x (goal <= 1.00x) ${memRatio <= 1.0 ? 'met' : 'NOT met'}`);
}

main().catch((err) => {
  console.error(err.message || err);
  process.exit(1);
});
