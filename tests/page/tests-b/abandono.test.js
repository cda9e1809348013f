// A test whose screen is left by skip or back before its stimuli begin does not go on
// unseen: nothing of it runs later, it takes no presses, and it can be started again.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, mostrarTela } = require('../tests-a/apoio');

const CASOS = [
  { teste: 'alternada', tela: 'paginaTesteAlternado', botao: 'iniciarAlternado', acao: 'bypassarTestes', fase: 'instructions', espera: 0 },
  { teste: 'alternada', tela: 'paginaTesteAlternado', botao: 'iniciarAlternado', acao: 'voltarTeste', fase: 'countdown', espera: 0 },
  { teste: 'sustentada', tela: 'testeSustentada', botao: 'iniciarSustentada', acao: 'voltarTeste', fase: 'instructions', espera: 1000 },
  { teste: 'sustentada', tela: 'testeSustentada', botao: 'iniciarSustentada', acao: 'voltarTeste', fase: 'countdown', espera: 1000 },
];

for (const c of CASOS) {
  test(`${c.teste}: ${c.acao} during the ${c.fase} stops it for good, and it can start again`, async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: c.tela });
    const comecou = () => consoleLines.some((l) => l === '⏱️ EXECUÇÃO INICIADA' || l.startsWith('SEQUENCIA GERADA'));
    await page.click(`#${c.botao}`);
    await page.clock.runFor(c.espera);
    if (c.fase === 'countdown') {
      await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
      await page.clock.runFor(2000);
    }
    await page.evaluate((acao) => window[acao](), c.acao);
    await expect(page.locator(`#${c.tela}`)).toBeHidden();
    await page.evaluate(() => {
      window.__espacos = [];
      document.addEventListener('keydown', (e) => { if (e.code === 'Space') window.__espacos.push(e.defaultPrevented); });
    });
    for (let i = 0; i < 5; i++) {
      await page.clock.runFor(3000);
      await page.keyboard.press('Space');
    }
    await page.clock.runFor(700000);
    expect(comecou()).toBe(false);
    expect(await page.evaluate((k) => ({ guardado: k in resultadosQOA, espacos: window.__espacos }), c.teste))
      .toEqual({ guardado: false, espacos: [false, false, false, false, false] });

    // Back on its screen the test is at its starting point and runs when started.
    await mostrarTela(page, c.tela);
    await expect(page.locator(`#${c.botao}`)).toBeVisible();
    await expect(page.getByRole('button', { name: 'ENTENDI - INICIAR' })).toHaveCount(0);
    await page.click(`#${c.botao}`);
    await page.clock.runFor(c.espera);
    await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
    await page.clock.runFor(7000);
    expect(comecou()).toBe(true);
    expect(pageErrors).toEqual([]);
  });
}

test('dividida: a skip during its instructions stops it for good and leaves its ABANDONADO partial, with no answers, marked as shown no stimulus', async ({ page, openPage }) => {
  const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeDividida' });
  await page.click('#iniciarDividida');
  await page.evaluate(() => bypassarTestes());
  await expect(page.locator('#paginaTesteAlternado')).toBeVisible();
  await page.clock.runFor(400000);
  expect(await page.evaluate(() => ({ rodando: isTesteDivididaRunning, guardado: resultadosQOA.dividida })))
    .toEqual({ rodando: false, guardado: {
      acertosVisuais: 0, acertosAuditivos: 0, totalAcertos: 0, taxaAcerto: 0, tempoMedio: 0, abandonado: true, statusTeste: 'ABANDONADO',
      semEstimulos: true,
    } });
  expect(consoleLines.filter((l) => l.startsWith('🎯 1/') || l.startsWith('🏁'))).toEqual([]);
});

// Left before its first stimulus a test was not administered, whatever it stored so that its
// key says the screen was left; left after it, the run was interrupted.
const ANTES_E_DEPOIS = [
  { teste: 'concentrada', tela: 'testeConcentrada', acao: 'bypassarTestes', fase: 'instructions',
    async ate(page) { await page.click('#startConcentrada'); }, situacao: 'nao_aplicado' },
  { teste: 'concentrada', tela: 'testeConcentrada', acao: 'pararTeste', fase: 'first trial',
    async ate(page) { await page.click('#startConcentrada'); await page.keyboard.press('Space'); await page.clock.runFor(700); },
    situacao: 'interrompido' },
  { teste: 'seletiva', tela: 'testeSeletiva', acao: 'bypassarTestes', fase: 'countdown',
    async ate(page) { await page.click('#startSeletiva'); await page.locator('#instrucoesSeletiva button').click(); await page.clock.runFor(3000); },
    situacao: 'nao_aplicado' },
  { teste: 'seletiva', tela: 'testeSeletiva', acao: 'bypassarTestes', fase: 'first animal',
    async ate(page) { await page.click('#startSeletiva'); await page.locator('#instrucoesSeletiva button').click(); await page.clock.runFor(8500); },
    situacao: 'interrompido' },
  { teste: 'dividida', tela: 'testeDividida', acao: 'pararTeste', fase: 'countdown',
    async ate(page) { await page.click('#iniciarDividida'); await page.clock.runFor(150); await page.click('#iniciarTesteDivididaAposInstrucoes'); await page.clock.runFor(3000); },
    situacao: 'nao_aplicado' },
  { teste: 'dividida', tela: 'testeDividida', acao: 'pararTeste', fase: 'first stimulus',
    async ate(page) { await page.click('#iniciarDividida'); await page.clock.runFor(150); await page.click('#iniciarTesteDivididaAposInstrucoes'); await page.clock.runFor(6000); },
    situacao: 'interrompido' },
];

for (const c of ANTES_E_DEPOIS) {
  test(`${c.teste}: ${c.acao} during its ${c.fase} leaves a record read as ${c.situacao}`, async ({ page, openPage }) => {
    const { pageErrors } = await abrirTeste(page, openPage, { tela: c.tela });
    await c.ate(page);
    await page.evaluate((acao) => window[acao](), c.acao);
    await page.clock.runFor(1000);
    const r = await page.evaluate((k) => ({ guardado: !!resultadosQOA[k], situacao: situacaoAplicacao(resultadosQOA[k]) }), c.teste);
    expect(r).toEqual({ guardado: true, situacao: c.situacao });
    expect(pageErrors).toEqual([]);
  });
}
