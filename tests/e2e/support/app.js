// End-to-end harness: starts the real application (build/qoa) headless and
// drives its page over the remote-debugging protocol.
//
//   const { test, expect } = require('../support/app');
//
//   test('...', async ({ launchApp }) => {
//     const app = await launchApp(options);
//     app.page      Playwright Page of the main window (qoa://localhost/index.html),
//                   already loaded; the panel is on screen.
//     app.home      the temporary home folder of this run, with Desktop/ and
//                   Documents/ (XDG user dirs point there), .config/ and .local/
//     app.desktop, app.documents, app.downloads   those folders' paths
//     app.stderr()  everything the process wrote to standard error so far
//     app.env       the environment the process was started with (another start
//                   with it is a second start of the same user)
//     await app.restart()   ends the process the orderly way (as a session end
//                   does) and starts it again on the same home; app.page is the
//                   new page afterwards
//     await app.close()     ends it (also done after each test); resolves with
//                   { code, signal }
//     app.exited    resolves with { code, signal } once the process has ended by itself
//     await app.reconnect() connects to the running process again (after its
//                   renderer was killed, say); app.page is its page afterwards
//   });
//
// options:
//   settings   object written as the user's settings file (.config/qoa/settings.json,
//              mode 0600), e.g. { aiKey, aiOrigin, updateHost, updatePublicKey }
//   noDesktop / noDocuments   leave that folder out (the user dirs still name it)
//   env        extra environment variables for the process
//   ownGroup   start it in a process group of its own (app.pid is the group's
//              id), as a desktop session does, so a test can signal the whole group
//   home       reuse this home folder instead of a new one
//   cwd        the folder the program is started from (default: the home)
//
// Native message boxes (alerts, questions, the save dialog) cannot be answered
// over the protocol: call `await app.answerBoxes({ confirm: true, save: path })`
// before a step that opens one; it replaces window.alert/confirm and the host's
// dialog functions in the page with recorders (`window.__boxes` lists them).
const base = require('@playwright/test');
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { ROOT, QOA, freePort, qoaEnv, waitForPage, connect: attach } = require('../../support/qoa-process');

function makeHome(options) {
  const home = options.home || fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-e2e-'));
  const desktop = path.join(home, 'Desktop');
  const documents = path.join(home, 'Documents');
  const downloads = path.join(home, 'Downloads');
  const config = path.join(home, '.config');
  fs.mkdirSync(config, { recursive: true });
  fs.mkdirSync(path.join(home, '.local', 'share'), { recursive: true });
  if (!options.noDesktop) fs.mkdirSync(desktop, { recursive: true });
  if (!options.noDocuments) fs.mkdirSync(documents, { recursive: true });
  fs.writeFileSync(
    path.join(config, 'user-dirs.dirs'),
    `XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n`
  );
  if (options.settings) {
    fs.mkdirSync(path.join(config, 'qoa'), { recursive: true, mode: 0o700 });
    const file = path.join(config, 'qoa', 'settings.json');
    fs.writeFileSync(file, JSON.stringify(options.settings), { mode: 0o600 });
    fs.chmodSync(file, 0o600);
  }
  return { home, desktop, documents, downloads };
}

async function connect(state) {
  const { browser, page } = await attach(state.port);
  state.browser = browser;
  await page.waitForLoadState('load');
  state.page = page;
}

async function start(state) {
  const port = await freePort();
  state.port = port;
  const env = qoaEnv(state.home, port, state.options.env);
  state.env = env;
  const proc = spawn(QOA, [], {
    cwd: state.options.cwd || state.home, env, stdio: ['ignore', 'ignore', 'pipe'],
    detached: Boolean(state.options.ownGroup),
  });
  state.stderrText = '';
  proc.stderr.on('data', (d) => { state.stderrText += d.toString(); });
  state.exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  state.proc = proc;
  await waitForPage(port, proc, { timeoutMs: 30_000 });
  await connect(state);
}

async function stop(state) {
  if (!state.proc) return null;
  const proc = state.proc;
  state.proc = null;
  if (state.browser) {
    // Leaves the application running: only the protocol connection goes.
    await state.browser.close().catch(() => {});
    state.browser = null;
  }
  if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
  const timer = setTimeout(() => proc.kill('SIGKILL'), 15_000);
  const result = await state.exited;
  clearTimeout(timer);
  return result;
}

const test = base.test.extend({
  launchApp: async ({}, use) => {
    const launched = [];
    await use(async (options = {}) => {
      const state = { options, ...makeHome(options) };
      // Ended after the test even when it never came up (a hung start).
      launched.push({ state, keep: options.home !== undefined });
      await start(state);
      const app = {
        get page() { return state.page; },
        home: state.home,
        desktop: state.desktop,
        documents: state.documents,
        downloads: state.downloads,
        stderr: () => state.stderrText,
        get env() { return state.env; },
        get pid() { return state.proc ? state.proc.pid : null; },
        get exited() { return state.exited; },
        reconnect: async () => {
          await state.browser.close().catch(() => {});
          // A page coming back after its renderer went may be listed a moment
          // before its address is ours again: attach until it is.
          const deadline = Date.now() + 30_000;
          for (;;) {
            await waitForPage(state.port, state.proc, { timeoutMs: Math.max(1, deadline - Date.now()) });
            try {
              return await connect(state);
            } catch (err) {
              await state.browser.close().catch(() => {});
              if (Date.now() > deadline) throw err;
              await new Promise((r) => setTimeout(r, 200));
            }
          }
        },
        close: () => stop(state),
        restart: async () => {
          const result = await stop(state);
          await start(state);
          return result;
        },
        answerBoxes: (answers = {}) => state.page.evaluate((a) => {
          window.__boxes = window.__boxes || [];
          const record = (kind, message) => window.__boxes.push({ kind, message: String(message) });
          window.alert = (m) => record('alert', m);
          window.confirm = (m) => { record('confirm', m); return a.confirm !== false; };
          if (window.__NATIVO__ && window.__NATIVO__.dialog) {
            const d = window.__NATIVO__.dialog;
            d.confirm = async (m) => { record('dialog.confirm', m); return a.confirm !== false; };
            d.ask = async (m) => { record('dialog.ask', m); return a.confirm !== false; };
            d.message = async (m) => { record('dialog.message', m); };
            d.save = async () => { record('dialog.save', ''); return a.save === undefined ? null : a.save; };
          }
        }, answers),
      };
      return app;
    });
    for (const { state, keep } of launched) {
      await stop(state);
      if (!keep) fs.rmSync(state.home, { recursive: true, force: true });
    }
  },
});

module.exports = { test, expect: base.expect, QOA, ROOT };
