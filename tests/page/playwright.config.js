// Page tests: the real frontend/ served from memory to Debian's Chromium,
// with a stub host object in place of the desktop shell.
const os = require('os');
const { defineConfig } = require('@playwright/test');
const { chromiumLaunchOptions } = require('../support/chromium');

module.exports = defineConfig({
  testDir: __dirname,
  testMatch: '**/*.test.js',
  // Each worker keeps its page and loads it from the browser's cache, so workers
  // no longer contend for page loads: half the cores, two to four of them.
  workers: Math.min(4, Math.max(2, Math.floor(os.cpus().length / 2))),
  fullyParallel: true,
  timeout: 60_000,
  reporter: [['list'], ['json', { outputFile: '../../build/test-results/page.json' }]],
  outputDir: '../../build/test-results/page',
  use: {
    baseURL: 'http://qoa.test/',
    launchOptions: chromiumLaunchOptions(),
    locale: 'pt-BR',
    timezoneId: 'America/Sao_Paulo',
  },
});
