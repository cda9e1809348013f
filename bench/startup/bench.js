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
const { chromium } = require('@playwright/test');
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const ROOT = path.resolve(__dirname, '../..');
const QOA = process.env.QOA_EXECUTABLE || path.join(ROOT, 'build', 'qoa');
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : dflt;
};
const RUNS = opt('--runs', 5);
const SETTLE_MS = opt('--settle', 2000);

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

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

function freshHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-bench-home-'));
  for (const d of ['Desktop', 'Documents', '.config', '.local/share', '.cache']) {
    fs.mkdirSync(path.join(home, d), { recursive: true });
  }
  return home;
}

function descendants(rootPid) {
  const parent = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(entry), Number(fields[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Set([rootPid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of parent) {
      if (!tree.has(pid) && tree.has(ppid)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return [...tree];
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

async function waitForPage(port, proc, prefix) {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    if (proc.exitCode !== null) throw new Error(`process ended early (code ${proc.exitCode})`);
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      if (list.some((t) => t.type === 'page' && t.url.startsWith(prefix))) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error('no page in time');
}

async function measure(kind, page) {
  const port = await freePort();
  const home = freshHome();
  let cmd;
  let argv;
  let prefix;
  const env = { PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache'),
    // Its own runtime folder: each run is a first start, never a second one.
    XDG_RUNTIME_DIR: home };
  if (kind === 'qoa') {
    cmd = QOA;
    argv = [];
    prefix = 'qoa://';
    Object.assign(env, {
      QT_QPA_PLATFORM: 'offscreen',
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    });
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
  try {
    await waitForPage(port, proc, prefix);
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
    const target = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith(prefix));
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
    await browser.close().catch(() => {});
    return { startupMs: t.painted - started, ...mem };
  } finally {
    // The browser's helper processes may outlive the main one for a moment and
    // still write into the profile: wait for the whole tree, then remove.
    const tree = descendants(proc.pid);
    proc.kill('SIGTERM');
    const timer = setTimeout(() => proc.kill('SIGKILL'), 10_000);
    await exited;
    clearTimeout(timer);
    await processesGone(tree, 10_000);
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

// Waits until none of `pids` runs; what still runs after `timeoutMs` is killed.
async function processesGone(pids, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  let left = pids.filter(alive);
  while (left.length && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
    left = left.filter(alive);
  }
  for (const pid of left) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
  }
  const killedBy = Date.now() + 5_000;
  while (left.length && Date.now() < killedBy) {
    await new Promise((r) => setTimeout(r, 50));
    left = left.filter(alive);
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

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
