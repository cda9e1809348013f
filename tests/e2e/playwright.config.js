// End-to-end tests: the real application (build/qoa) started headless and
// driven over its remote-debugging endpoint (see support/app.js).
const { defineConfig } = require('@playwright/test');

module.exports = defineConfig({
  testDir: __dirname,
  testMatch: '**/*.test.js',
  workers: 2,
  fullyParallel: true,
  timeout: 90_000,
  reporter: [['list'], ['json', { outputFile: '../../build/test-results/e2e.json' }]],
  outputDir: '../../build/test-results/e2e',
});
