// The real application (build/qoa) as a process, for the end-to-end harness and
// the benchmarks alike: a free port for its remote-debugging endpoint, the
// environment of a run, the wait for its page, Playwright attached over the
// endpoint, and the processes it started.
const { chromium } = require('@playwright/test');
const fs = require('fs');
const net = require('net');
const path = require('path');

const ROOT = path.resolve(__dirname, '../..');
const QOA = process.env.QOA_EXECUTABLE || path.join(ROOT, 'build', 'qoa');

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The application's environment for `home`, with its debugging endpoint on
// `port`; its own runtime folder makes each start a first start. An override
// set to undefined leaves that variable out.
function qoaEnv(home, port, overrides = {}) {
  const env = {
    PATH: process.env.PATH,
    LANG: 'pt_BR.UTF-8',
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: home,
    QT_QPA_PLATFORM: 'offscreen',
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...overrides,
  };
  for (const k of Object.keys(env)) if (env[k] === undefined) delete env[k];
  return env;
}

// Until the endpoint on `port` lists a page whose address starts with `prefix`.
async function waitForPage(port, proc, { prefix = 'qoa://', timeoutMs = 30_000, pollMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (proc.exitCode !== null || proc.signalCode !== null) {
      throw new Error(`${path.basename(proc.spawnfile)} ended before its page came up (code ${proc.exitCode}, signal ${proc.signalCode})`);
    }
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      if (list.some((t) => t.type === 'page' && t.url.startsWith(prefix))) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, pollMs));
  }
  throw new Error(`${path.basename(proc.spawnfile)} did not open its remote-debugging endpoint in time`);
}

// Playwright attached to the endpoint on `port`, and its page at `prefix`.
async function connect(port, prefix = 'qoa://') {
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
  const page = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith(prefix));
  if (!page) {
    await browser.close().catch(() => {});
    throw new Error(`no page at ${prefix} on the endpoint`);
  }
  return { browser, page };
}

// Each running process's parent, from /proc.
function parents() {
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
  return parent;
}

// `rootPid` and every process below it (in `parent`, a map from parents()).
function descendants(rootPid, parent = parents()) {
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

// Pids of the renderer processes under `pid`: those its zygotes forked (a
// forked process keeps the zygote's command line).
function rendererPids(pid) {
  const parent = parents();
  const cmdline = (p) => { try { return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8'); } catch { return ''; } };
  const underZygote = (p) => parent.get(p) !== pid && cmdline(parent.get(p)).includes('--type=zygote');
  return descendants(pid, parent).filter((p) => p !== pid && (cmdline(p).includes('--type=renderer') || underZygote(p)));
}

module.exports = { ROOT, QOA, freePort, qoaEnv, waitForPage, connect, parents, descendants, rendererPids };
