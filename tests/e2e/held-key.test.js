// A key held past the keyboard's repeat delay, in the real application on an X display
// whose server repeats it, with real key presses (XTest): the hold is one press.
const { expect } = require('./support/app');
const { test } = require('./support/app-on-x');
const { fillPatientForm, pressButton } = require('./support/form');

// A short repeat delay, as a patient who rests on a key meets it within one stimulus.
const REPEAT_DELAY_MS = 100;
const REPEAT_INTERVAL_MS = 30;
const HOLDS = 5;

// concentrada (adult band): each trial is 500 ms of fixation, the pair for 1500 ms,
// then 600 ms blank. A pair's onset is kept by wrapping the function that draws it.
const RESPONSE_WINDOW_MS = 1500;
const TRIAL_MS = 500 + RESPONSE_WINDOW_MS + 600;

// Resolves, in page time, once the pair of trial `i` is on the screen.
const pairOnset = (page, i) => page.evaluate((k) => new Promise((resolve) => {
  const look = () => (window.__pares.length > k ? resolve(window.__pares[k]) : setTimeout(look, 5));
  look();
}), i);

// Waits until `ms` on the page's clock.
const untilPageTime = (page, ms) => page.evaluate((t) => new Promise((resolve) => {
  setTimeout(resolve, Math.max(0, t - performance.now()));
}), ms);

test('a key held from the blank into the next pair answers nothing; a tap on the following pair counts', async ({ launchOnX, x }) => {
  test.setTimeout(120_000);
  const app = await launchOnX();
  const { page } = app;
  await x.repeat(REPEAT_DELAY_MS, REPEAT_INTERVAL_MS);
  await fillPatientForm(page, { nome: 'Ana', dataNascimento: '1990-05-15' });
  await pressButton(page, 'Iniciar Testes');
  await page.evaluate(() => {
    window.__pares = [];
    const desenhar = window.drawLinesConc;
    window.drawLinesConc = function () {
      const r = desenhar.apply(this, arguments);
      window.__pares.push(performance.now());
      return r;
    };
  });
  await pressButton(page, 'Iniciar Teste de Atenção Concentrada');
  await expect.poll(() => page.evaluate(() => isTestRunningConc)).toBe(true);
  await x.key('space');

  // Trial 2h: a tap on its pair. Trial 2h+1: Right held from 200 ms into the blank
  // before it until 900 ms into its pair, so that the one press comes before the pair.
  const toques = [];
  for (let h = 0; h < HOLDS; h++) {
    const k = 2 * h;
    const onset = await pairOnset(page, k);
    await untilPageTime(page, onset + 300);
    await x.key('Right');
    toques.push(k);
    await untilPageTime(page, onset + RESPONSE_WINDOW_MS + 200);
    await x.hold('Right', TRIAL_MS - RESPONSE_WINDOW_MS - 200 + 900);
  }
  await expect.poll(() => page.evaluate(() => trialDataConc.length), { timeout: 10_000 })
    .toBeGreaterThanOrEqual(2 * HOLDS);

  const trials = await page.evaluate(() => trialDataConc);
  const respostas = trials.slice(0, 2 * HOLDS).map((t) => t.response);
  expect(respostas).toEqual(Array.from({ length: 2 * HOLDS }, (_, i) => (i % 2 === 0 ? 'ArrowRight' : null)));
  // the taps' times are their own: from the pair's frame, about 300 ms
  for (const k of toques) expect(trials[k].rt).toBeGreaterThan(150);
});
