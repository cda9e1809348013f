// Shared fixture of the page tests: `openPage` loads the real page from
// frontend/, with or without the stub host, with a seeded Math.random and
// with the page's alert/confirm boxes recorded and answered.
//
// A page load costs far more than most test bodies (the browser parses
// pdfmake, its fonts, ExcelJS and Chart.js each time), so each worker keeps
// one browser context and one page and loads the page again for every test:
// the libraries then come from the browser's HTTP and code caches. Between
// tests the page is put back to what a fresh one would be (see `Lease`); after
// a test that did not pass, or that changed what cannot be put back, the next
// test gets a new context and page.
const fs = require('fs');
const path = require('path');
const base = require('@playwright/test');
const { serveFrontend, startFrontendServer, CACHED_PATHS } = require('./serve-frontend');

const STUB_HOST_SOURCE = fs.readFileSync(path.join(__dirname, 'stub-host.js'), 'utf8');
const ORIGIN = 'http://qoa.test';

// Everything a page can keep of an origin, except the caches that make the
// next load fast.
const STORAGE_TYPES = [
  'cookies', 'file_systems', 'indexeddb', 'local_storage', 'websql',
  'service_workers', 'cache_storage', 'shared_storage', 'storage_buckets',
].join(',');

// Page methods whose effect outlives the test and that a reset cannot undo.
const LASTING_PAGE_METHODS = [
  'setViewportSize', 'emulateMedia', 'setExtraHTTPHeaders', 'setDefaultTimeout',
  'setDefaultNavigationTimeout', 'routeFromHAR', 'routeWebSocket', 'addLocatorHandler',
  'bringToFront', 'close',
];

// The same for the page's context (tests reach it through page.context()).
const LASTING_CONTEXT_METHODS = [
  'route', 'routeFromHAR', 'routeWebSocket', 'addInitScript', 'exposeBinding', 'exposeFunction',
  'grantPermissions', 'clearPermissions', 'setGeolocation', 'setExtraHTTPHeaders', 'setOffline',
  'setHTTPCredentials', 'setDefaultTimeout', 'setDefaultNavigationTimeout', 'newPage', 'close',
];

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

// The server side of a context, reachable when the browser runs in this
// process (it does under the test runner); used to take a fake clock off.
function serverSideOf(context) {
  try {
    const impl = context._connection && context._connection.toImpl && context._connection.toImpl(context);
    return impl && impl.clock && typeof impl.clock.uninstall === 'function' ? impl : null;
  } catch {
    return null;
  }
}

const PASS_THROUGH_PROGRESS = { race: (promise) => promise };

// One test's use of the worker's page: records what the test adds to the page
// so that `release` can take it off again.
class Lease {
  constructor(shared) {
    this.shared = shared;
    this.page = shared.page;
    this.disposables = [];
    this.pressedKeys = new Set();
    this.pressedButtons = new Set();
    this.clockUsed = false;
    this.restorers = [];
    this.listenersBefore = new Map(this.page.eventNames().map((name) => [name, new Set(this.page.listeners(name))]));
    this.instrument();
  }

  patch(target, name, wrapper) {
    const own = Object.getOwnPropertyDescriptor(target, name);
    const original = target[name];
    target[name] = wrapper(original.bind(target));
    this.restorers.push(() => {
      if (own) Object.defineProperty(target, name, own);
      else delete target[name];
    });
  }

  instrument() {
    const page = this.page;
    for (const name of ['addInitScript', 'exposeFunction', 'exposeBinding']) {
      this.patch(page, name, (original) => async (...args) => {
        const disposable = await original(...args);
        if (disposable && typeof disposable.dispose === 'function') this.disposables.push(disposable);
        return disposable;
      });
    }
    for (const name of LASTING_PAGE_METHODS) {
      if (typeof page[name] !== 'function') continue;
      this.patch(page, name, (original) => (...args) => {
        this.shared.dirty = true;
        return original(...args);
      });
    }
    const context = this.shared.context;
    for (const name of LASTING_CONTEXT_METHODS) {
      if (typeof context[name] !== 'function') continue;
      this.patch(context, name, (original) => (...args) => {
        this.shared.dirty = true;
        return original(...args);
      });
    }
    const keyboard = page.keyboard;
    this.patch(keyboard, 'down', (original) => async (key) => {
      await original(key);
      this.pressedKeys.add(key);
    });
    this.patch(keyboard, 'up', (original) => async (key) => {
      await original(key);
      this.pressedKeys.delete(key);
    });
    const mouse = page.mouse;
    this.patch(mouse, 'down', (original) => async (options = {}) => {
      await original(options);
      this.pressedButtons.add(options.button || 'left');
    });
    this.patch(mouse, 'up', (original) => async (options = {}) => {
      await original(options);
      this.pressedButtons.delete(options.button || 'left');
    });
    for (const owner of [page, context]) this.watchClock(owner);
  }

  watchClock(owner) {
    const descriptor = Object.getOwnPropertyDescriptor(owner, 'clock');
    const clock = owner.clock;
    Object.defineProperty(owner, 'clock', {
      configurable: true,
      enumerable: true,
      get: () => {
        this.clockUsed = true;
        return clock;
      },
    });
    this.restorers.push(() => {
      if (descriptor) Object.defineProperty(owner, 'clock', descriptor);
      else delete owner.clock;
    });
  }

  // Puts the page back to a fresh one's state; on any doubt the context is
  // dropped and the next test gets a new one.
  async release(testPassed) {
    const { page, shared } = this;
    for (const restore of this.restorers.reverse()) restore();
    for (const name of page.eventNames()) {
      const before = this.listenersBefore.get(name) || new Set();
      for (const listener of page.listeners(name)) {
        if (!before.has(listener)) page.off(name, listener);
      }
    }
    if (!testPassed || shared.dirty || page.isClosed() || shared.context.pages().length !== 1) {
      await shared.discard();
      return;
    }
    if (this.clockUsed && !shared.serverSide) {
      await shared.discard();
      return;
    }
    try {
      const input = async () => {
        for (const key of this.pressedKeys) await page.keyboard.up(key);
        for (const button of this.pressedButtons) await page.mouse.up({ button });
        // Out of the viewport: nothing of the next page starts hovered.
        await page.mouse.move(-1, -1);
      };
      await Promise.all([
        ...this.disposables.map((d) => d.dispose()),
        page.unrouteAll({ behavior: 'ignoreErrors' }),
        input(),
        shared.serverSide && shared.serverSide.clock.uninstall(PASS_THROUGH_PROGRESS),
      ]);
      // A leaving page may ask before it goes; it goes.
      const leave = (dialog) => (dialog.type() === 'beforeunload' ? dialog.accept() : dialog.dismiss()).catch(() => {});
      page.on('dialog', leave);
      try {
        // The tab's own session storage outlives its documents.
        if (new URL(page.url()).origin === ORIGIN) {
          await page.evaluate(() => sessionStorage.clear()).catch(() => {});
        }
        await page.goto('about:blank');
      } finally {
        page.off('dialog', leave);
      }
      await Promise.all([
        shared.cdp.send('Storage.clearDataForOrigin', { origin: ORIGIN, storageTypes: STORAGE_TYPES }),
        shared.context.clearCookies(),
      ]);
    } catch {
      await shared.discard();
    }
  }
}

// The worker's context and page, made on first use and after a discard.
class SharedPage {
  constructor(browser) {
    this.browser = browser;
    this.context = null;
    this.optionsKey = null;
  }

  async acquire(contextOptions) {
    const key = JSON.stringify(contextOptions);
    if (this.context && key !== this.optionsKey) await this.discard();
    if (!this.context) {
      this.optionsKey = key;
      this.context = await this.browser.newContext(contextOptions);
      this.page = await this.context.newPage();
      this.cdp = await this.context.newCDPSession(this.page);
      this.serverSide = serverSideOf(this.context);
      this.dirty = false;
    }
    return new Lease(this);
  }

  async discard() {
    const context = this.context;
    this.context = null;
    this.page = null;
    this.cdp = null;
    if (context) await context.close().catch(() => {});
  }
}

function withoutUndefined(options) {
  return Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined));
}

const test = base.test.extend({
  // Answers for http://qoa.test, one server per worker.
  _frontendServer: [async ({}, use) => {
    const server = await startFrontendServer();
    await use(server);
    await server.close();
  }, { scope: 'worker' }],

  // The browser reaches the server as qoa.test; every other name fails to
  // resolve (loopback fakes are reached by address), so nothing leaves the machine.
  browser: [async ({ playwright, launchOptions, headless, _frontendServer }, use) => {
    const args = [...(launchOptions.args || [])];
    args.push(`--host-resolver-rules=MAP qoa.test 127.0.0.1:${_frontendServer.port}, MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1`);
    const browser = await playwright.chromium.launch({ headless, ...launchOptions, args });
    await use(browser);
    await browser.close();
  }, { scope: 'worker' }],

  _sharedPage: [async ({ browser }, use) => {
    const shared = new SharedPage(browser);
    await use(shared);
    await shared.discard();
  }, { scope: 'worker' }],

  page: async ({
    _sharedPage, acceptDownloads, bypassCSP, colorScheme, deviceScaleFactor, extraHTTPHeaders,
    geolocation, hasTouch, httpCredentials, ignoreHTTPSErrors, isMobile, javaScriptEnabled, locale,
    offline, permissions, reducedMotion, serviceWorkers, timezoneId, userAgent, viewport, baseURL,
    contextOptions,
  }, use, testInfo) => {
    const named = {
      acceptDownloads, bypassCSP, colorScheme, deviceScaleFactor, extraHTTPHeaders, geolocation,
      hasTouch, httpCredentials, ignoreHTTPSErrors, isMobile, javaScriptEnabled, locale, offline,
      permissions, reducedMotion, serviceWorkers, timezoneId, userAgent, viewport, baseURL,
    };
    const lease = await _sharedPage.acquire(withoutUndefined({ ...contextOptions, ...named }));
    await use(lease.page);
    await lease.release(testInfo.status === 'passed');
  },

  // A test that asks for the context may change it: it is not reused.
  context: async ({ page, _sharedPage }, use) => {
    _sharedPage.dirty = true;
    await use(_sharedPage.context);
  },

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
  openPage: async ({ page, _frontendServer }, use) => {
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
      _frontendServer.missing.clear();
      for (const urlPath of missing) _frontendServer.missing.add(urlPath);
      if (missing.some((urlPath) => CACHED_PATHS.has(urlPath))) await serveFrontend(page, { missing });
      // One init script, in this order: seed, stored entries, host object.
      const parts = [];
      if (seed !== null) parts.push(seededRandomSource(seed));
      if (options.localStorage) {
        parts.push(`(() => {
          for (const [k, v] of Object.entries(${JSON.stringify(options.localStorage)})) localStorage.setItem(k, v);
        })();`);
      }
      if (host) parts.push(`(${STUB_HOST_SOURCE.trim().replace(/;$/, '')})(${JSON.stringify(hostConfig)});`);
      if (parts.length) await page.addInitScript(parts.join('\n'));
      await page.goto('/index.html');
      return { page, dialogs, consoleLines, pageErrors };
    });
    _frontendServer.missing.clear();
  },
});

module.exports = { test, expect: base.expect };
