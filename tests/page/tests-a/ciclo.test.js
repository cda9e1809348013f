// The per-run lifecycle of the shared helper: what stops when a test's screen is left, and what a failing store does not stop.
const { test, expect } = require('../support/fixtures');
const { abrirTeste } = require('./apoio');

// A throw-away screen with a run that counts its timer ticks and key presses.
async function montar(page) {
  await page.evaluate(() => {
    const tela = document.createElement('div');
    tela.id = 'telaCiclo';
    tela.style.display = 'block';
    document.body.appendChild(tela);
    window.__c = { ticks: 0, teclas: 0, abandonos: 0, fora: 0 };
    window.__ciclo = TestesComum.criarCiclo('telaCiclo', () => { window.__c.abandonos++; });
    document.addEventListener('keydown', () => { window.__c.fora++; });
    __ciclo.iniciar();
    __ciclo.setTimeout(() => { __c.ticks += 100; }, 5000);
    __ciclo.setInterval(() => { __c.ticks++; }, 1000);
    __ciclo.ouvirTeclas((e) => { if (e.key === ' ') __c.teclas++; });
  });
}
const c = (page) => page.evaluate(() => ({ ...window.__c, ativo: __ciclo.ativo, abandonado: __ciclo.abandonado }));
const esconder = (page) => page.evaluate(() => { document.getElementById('telaCiclo').style.display = 'none'; });
const mostrar = (page) => page.evaluate(() => { document.getElementById('telaCiclo').style.display = 'block'; });

test('leaving the screen before the stimuli stops timers and keys and calls back once', async ({ page, openPage }) => {
  await abrirTeste(page, openPage);
  await montar(page);
  await page.clock.runFor(2000);
  await page.keyboard.press(' ');
  await esconder(page);
  await page.clock.runFor(10000);
  await mostrar(page);
  await esconder(page);
  await page.keyboard.press(' ');
  expect(await c(page)).toEqual({ ticks: 2, teclas: 1, abandonos: 1, fora: 2, ativo: false, abandonado: true });
  // nothing new is scheduled after the run is over
  expect(await page.evaluate(() => [__ciclo.setTimeout(() => {}, 10), __ciclo.setInterval(() => {}, 10)])).toEqual([0, 0]);
});

test('once the stimuli began, a hidden screen pauses key capture but stops nothing', async ({ page, openPage }) => {
  await abrirTeste(page, openPage);
  await montar(page);
  expect(await page.evaluate(() => __ciclo.comecarEstimulos())).toBe(true);
  await esconder(page);
  await page.keyboard.press(' ');
  await page.clock.runFor(6000);
  await mostrar(page);
  await page.keyboard.press(' ');
  expect(await c(page)).toEqual({ ticks: 106, teclas: 1, abandonos: 0, fora: 2, ativo: true, abandonado: false });
  await page.evaluate(() => __ciclo.encerrar());
  await page.clock.runFor(5000);
  await page.keyboard.press(' ');
  expect(await c(page)).toMatchObject({ ticks: 106, teclas: 1, abandonos: 0, ativo: false });
});

test('starting the stimuli on a hidden screen abandons the run; a new run starts clean', async ({ page, openPage }) => {
  await abrirTeste(page, openPage);
  await montar(page);
  await page.evaluate(() => { __ciclo.encerrar(); __ciclo.iniciar(); });
  await page.evaluate(() => { document.getElementById('telaCiclo').style.display = 'none'; });
  expect(await page.evaluate(() => __ciclo.comecarEstimulos())).toBe(false);
  await page.evaluate(() => {
    document.getElementById('telaCiclo').style.display = 'block';
    __ciclo.iniciar();
    __ciclo.setTimeout(() => { __c.ticks += 1000; }, 100);
  });
  await page.clock.runFor(200);
  expect(await c(page)).toMatchObject({ ticks: 1000, ativo: true, abandonado: false });
});

// A store that throws must not cost the patient the end of the test.
for (const { chave, tela, iniciar, parar, parabens } of [
  { chave: 'concentrada', tela: 'testeConcentrada', iniciar: ['#startConcentrada'], parar: 'pararTesteConcentrada', parabens: null },
  { chave: 'seletiva', tela: 'testeSeletiva', iniciar: ['#startSeletiva', '#instrucoesSeletiva button'], parar: 'pararTesteSeletiva', parabens: '#telaParabens' },
]) {
  test(`${chave}: a store that throws is logged; the congratulation and the way on still follow`, async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela });
    await page.evaluate(() => { window.salvarResultadoTeste = () => { throw new Error('disco cheio'); }; });
    for (const alvo of iniciar) await page.click(alvo);
    await page.evaluate((fn) => window[fn](), parar);
    expect(consoleLines.some((l) => l.startsWith(`❌ ${chave.toUpperCase()}: falha ao salvar resultado`))).toBe(true);
    if (parabens) await expect(page.locator(parabens)).toBeVisible();
    else expect(await page.evaluate(() => testeJaFinalizadoConc)).toBe(true);
    await page.clock.runFor(4000);
    await expect(page.locator(`#${tela} #proximoTesteDinamico`)).toHaveCount(1);
    expect(pageErrors).toEqual([]);
  });
}
