// Page tests: the real frontend/ served from disk to Debian's Chromium,
// with a stub host object in place of the desktop shell.
const { defineConfig } = require('@playwright/test');
const { chromiumLaunchOptions } = require('../support/chromium');

module.exports = defineConfig({
  testDir: __dirname,
  testMatch: '**/*.test.js',
  workers: 2,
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
