// The fixture reuses one page per worker: whatever a test leaves behind must
// not reach the next one. The first test leaves as much as it can; the second,
// run right after it on the same worker, must see a fresh page.
const { test, expect } = require('./fixtures');

test.describe.configure({ mode: 'serial' });

let firstRun;

test('a test that leaves storage, scripts, routes, missing files, a fake clock and a held key behind', async ({ openPage, page }) => {
  await page.clock.install({ time: new Date('2001-02-03T04:05:06Z') });
  await page.addInitScript(() => { window.__deixado = true; });
  await page.route('**/style.css', (route) => route.fulfill({ status: 404, body: '' }));
  const { consoleLines } = await openPage({ hostConfig: { aiKey: 'k'.repeat(39) }, localStorage: { nome: 'Ana' }, seed: 7, missing: ['/libs/chart.min.js'] });
  await page.evaluate(() => {
    localStorage.setItem('dataNascimento', '1990-05-15');
    sessionStorage.setItem('marca', '1');
    document.cookie = 'marca=1';
    console.log('marca da primeira');
    window.__NATIVO__.core.invoke('get_ai_key');
  });
  await page.keyboard.down('Shift');
  const seen = await page.evaluate(() => ({
    year: new Date().getFullYear(), left: window.__deixado, key: window.__stubHost.aiKey, name: localStorage.getItem('nome'),
    chart: typeof Chart,
  }));
  expect(seen).toEqual({ year: 2001, left: true, key: 'k'.repeat(39), name: 'Ana', chart: 'undefined' });
  expect(consoleLines).toContain('marca da primeira');
  firstRun = { page };
});

test('the next test gets a fresh page on the same worker', async ({ openPage, page }) => {
  test.skip(!firstRun, 'runs after the first test');
  const { consoleLines, dialogs, pageErrors } = await openPage();
  const seen = await page.evaluate(() => ({
    year: new Date().getFullYear(),
    left: window.__deixado,
    local: Object.keys(localStorage),
    session: Object.keys(sessionStorage),
    cookie: document.cookie,
    key: window.__stubHost.aiKey,
    commands: window.__stubHost.calls.map((c) => c.cmd),
    chart: typeof Chart,
    styled: [...document.styleSheets].some((s) => s.href && s.href.endsWith('/style.css') && s.cssRules.length > 0),
  }));
  expect(seen).toMatchObject({ left: undefined, local: [], session: [], cookie: '', key: '', styled: true, chart: 'function' });
  expect(seen.year).toBeGreaterThanOrEqual(2025);
  expect(seen.commands).not.toContain('get_ai_key');
  expect(consoleLines).not.toContain('marca da primeira');
  expect(dialogs).toEqual([]);
  expect(pageErrors).toEqual([]);
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.id = '__tecla';
    document.body.prepend(input);
  });
  await page.locator('#__tecla').press('a');
  expect(await page.locator('#__tecla').inputValue()).toBe('a');
  firstRun.random = await page.evaluate(() => [Math.random(), Math.random()]);
});

test('the page is reused from the test before when nothing lasting changed; the seed gives the same numbers', async ({ openPage, page }) => {
  test.skip(!firstRun || !firstRun.random, 'runs after the first tests');
  await openPage();
  expect(page).toBe(firstRun.page);
  expect(await page.evaluate(() => [Math.random(), Math.random()])).toEqual(firstRun.random);
});
