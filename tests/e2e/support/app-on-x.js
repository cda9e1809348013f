// The application on a private X display (support/xserver.js), as fixtures:
//
//   const { test, MAIN_TITLE } = require('../support/app-on-x');
//   test('...', async ({ launchOnX, x }) => {
//     const app = await launchOnX(options);   // launchApp's options; resolves once
//                                            // the main window is mapped
//   });
const base = require('./app');
const { startX } = require('./xserver');

const MAIN_TITLE = 'QOA 2.3 — Qoavelta';

// One X display per test, gone after the application it served.
const test = base.test.extend({
  x: async ({}, use) => {
    const x = await startX();
    await use(x);
    await x.stop();
  },
  // Launches on the test's display; closes before the display goes.
  launchOnX: async ({ launchApp, x }, use) => {
    const apps = [];
    await use(async (options = {}) => {
      const app = await launchApp({ ...options, env: { ...x.env, ...options.env } });
      apps.push(app);
      await x.waitForWindow(MAIN_TITLE);
      return app;
    });
    for (const app of apps) await app.close();
  },
});

module.exports = { test, MAIN_TITLE };
