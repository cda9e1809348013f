// Starting the real application (build/qoa) for a benchmark: a home of its
// own, the remote-debugging endpoint, Playwright attached over it, and the
// whole process tree stopped afterwards (removeDir then removes its folders).
//
//   const app = await launchQoa({ home });
//   app.page        the main window's page, loaded
//   app.spawnedAt   Date.now() just before the spawn
//   await app.close()
//
// The end-to-end harness (tests/e2e/support/app.js) does the same inside a
// Playwright test fixture, with the same pieces (tests/support/qoa-process.js);
// a benchmark is a plain script, with its own polls, time limits and a browser
// beside the application, so it starts it here.
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {
  ROOT, QOA, freePort, qoaEnv, waitForPage, connect, descendants,
} = require('../../tests/support/qoa-process');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const USER_DIRS = 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n';
const USER_DIRS_WITH_DOWNLOADS = `${USER_DIRS}XDG_DOWNLOAD_DIR="$HOME/Downloads"\n`;

// A temporary home: `dirs` made inside it, `userDirs` (if any) as its XDG user
// dirs file, `settings` (if any) as the user's settings file (mode 0600).
function makeHome(prefix, { dirs = ['Desktop', 'Documents', '.config', '.local/share', '.cache'], userDirs = null, settings = null } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  for (const d of dirs) fs.mkdirSync(path.join(home, d), { recursive: true });
  if (userDirs !== null) {
    fs.mkdirSync(path.join(home, '.config'), { recursive: true });
    fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), userDirs);
  }
  if (settings !== null) {
    fs.mkdirSync(path.join(home, '.config', 'qoa'), { recursive: true });
    fs.writeFileSync(path.join(home, '.config', 'qoa', 'settings.json'), JSON.stringify(settings), { mode: 0o600 });
  }
  return home;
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
    await sleep(50);
    left = left.filter(alive);
  }
  for (const pid of left) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
  }
  const killedBy = Date.now() + 5_000;
  while (left.length && Date.now() < killedBy) {
    await sleep(50);
    left = left.filter(alive);
  }
}

// Ends `proc` (SIGTERM, SIGKILL after `killAfterMs`) and waits for its whole
// tree: a browser's helper processes may outlive the main one for a moment
// and still write into the profile.
async function stopTree(proc, exited, { killAfterMs = 15_000 } = {}) {
  const tree = descendants(proc.pid);
  if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
  const timer = setTimeout(() => proc.kill('SIGKILL'), killAfterMs);
  await exited;
  clearTimeout(timer);
  await processesGone(tree, 10_000);
}

async function removeDir(dir) {
  for (let i = 0; i < 20; i++) {
    try {
      fs.rmSync(dir, { recursive: true, force: true });
      return;
    } catch {
      await sleep(250);
    }
  }
  fs.rmSync(dir, { recursive: true, force: true });
}

// Starts build/qoa on `home` and attaches to its page.
//   env              overrides of qoaEnv's variables
//   timeoutMs/pollMs how long and how often to look for the endpoint
//   pageTimeout      the page's default Playwright timeout
//   killAfterMs      how long close() waits before SIGKILL
async function launchQoa({ home, env: overrides = {}, timeoutMs = 30_000, pollMs = 100, pageTimeout, killAfterMs = 15_000 }) {
  const port = await freePort();
  const env = qoaEnv(home, port, overrides);
  const spawnedAt = Date.now();
  const proc = spawn(QOA, [], { cwd: home, env, stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  let browser = null;
  const close = async () => {
    if (browser) await browser.close().catch(() => {});
    browser = null;
    await stopTree(proc, exited, { killAfterMs });
  };
  try {
    await waitForPage(port, proc, { timeoutMs, pollMs });
    const attached = await connect(port);
    browser = attached.browser;
    if (pageTimeout !== undefined) attached.page.setDefaultTimeout(pageTimeout);
    await attached.page.waitForLoadState('load');
    return { proc, env, home, spawnedAt, browser, page: attached.page, close };
  } catch (err) {
    await close();
    throw err;
  }
}

module.exports = {
  ROOT, QOA, USER_DIRS, USER_DIRS_WITH_DOWNLOADS, sleep, freePort, makeHome, qoaEnv, waitForPage, connect,
  descendants, stopTree, removeDir, launchQoa,
};
