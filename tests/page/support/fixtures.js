// Shared fixture of the page tests: `openPage` loads the real page from
// frontend/, with or without the stub host, with a seeded Math.random and
// with the page's alert/confirm boxes recorded and answered.
const fs = require('fs');
const path = require('path');
const base = require('@playwright/test');
const { serveFrontend } = require('./serve-frontend');

const STUB_HOST_SOURCE = fs.readFileSync(path.join(__dirname, 'stub-host.js'), 'utf8');

// mulberry32: small, fast and good enough to make test runs repeatable.
function seededRandomSource(seed) {
  return `(() => {
    let s = ${seed >>> 0};
    Math.random = function () {
      s = (s + 0x6D2B79F5) >>> 0;
      let t = s;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  })();`;
}

const test = base.test.extend({
  /**
   * await openPage({ host, hostConfig, seed, missing, confirm, beforeLoad })
   *   host        true (default): install the stub host object; false: plain browser
   *   hostConfig  initial fields of window.__stubHost (files, aiKey, ...)
   *   seed        seeds Math.random (default 12345); null keeps the real one
   *   missing     url paths answered 404 (e.g. ['/libs/chart.min.js'])
   *   confirm     answer of window.confirm boxes: true (default), false, or a function(message)
   *   localStorage  { key: value } written before the page's scripts run
   * Returns { page, dialogs, consoleLines, pageErrors }. Install page.clock
   * before calling it when a test needs fake time.
   */
  openPage: async ({ page }, use) => {
    const dialogs = [];
    const consoleLines = [];
    const pageErrors = [];
    page.on('console', (msg) => consoleLines.push(msg.text()));
    page.on('pageerror', (err) => pageErrors.push(err));
    let confirmAnswer = true;
    page.on('dialog', async (dialog) => {
      dialogs.push({ type: dialog.type(), message: dialog.message() });
      const answer = typeof confirmAnswer === 'function' ? confirmAnswer(dialog.message()) : confirmAnswer;
      if (dialog.type() === 'alert' || answer) await dialog.accept();
      else await dialog.dismiss();
    });

    await use(async (options = {}) => {
      const { host = true, hostConfig = {}, seed = 12345, missing = [], confirm = true } = options;
      confirmAnswer = confirm;
      await serveFrontend(page, { missing });
      if (seed !== null) await page.addInitScript(seededRandomSource(seed));
      if (options.localStorage) {
        await page.addInitScript((entries) => {
          for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
        }, options.localStorage);
      }
      if (host) await page.addInitScript(`(${STUB_HOST_SOURCE.trim().replace(/;$/, '')})(${JSON.stringify(hostConfig)});`);
      await page.goto('/index.html');
      return { page, dialogs, consoleLines, pageErrors };
    });
  },
});

module.exports = { test, expect: base.expect };
