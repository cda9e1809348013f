// A stopped alternada finishes at its next pair tick. When skip and then back have
// emptied its stored result before that tick, that run is no longer the screen's run:
// its late finish stores nothing, and the screen stays ready for a new start.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, relogio, agir } = require('../tests-a/apoio');

test('alternada: skip, then back within one pair interval: the late finish stores nothing', async ({ page, openPage }) => {
  const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: 'paginaTesteAlternado' });
  const rel = relogio(page);
  await page.click('#iniciarAlternado');
  await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
  rel.marcar();
  await rel.ate(6500);
  rel.marcar();
  const p = await page.evaluate(() => sequenciaTeste.findIndex((t) => t !== 'none'));
  await agir(page, rel, p * 1000, [{ t: 300, tecla: 'Space' }]);
  expect(await page.evaluate(() => totalAcertos)).toBe(1);

  await rel.ate(p * 1000 + 500);
  await page.evaluate(() => bypassarTestes());
  expect(await page.evaluate(() => resultadosQOA.alternada.statusTeste)).toBe('ABANDONADO');
  await rel.ate(p * 1000 + 700);
  await page.evaluate(() => voltarTeste());
  expect(await page.evaluate(() => [resultadosQOA.alternada, historicoExecucoes.alternada.map((e) => e.motivo)]))
    .toEqual([null, ['ABANDONADO', 'SERA_REFEITO']]);

  // past the next tick, and well beyond
  await rel.ate(p * 1000 + 5000);
  expect(await page.evaluate(() => resultadosQOA.alternada)).toBeNull();
  expect(consoleLines.some((l) => l.startsWith('⏱️ TESTE FINALIZADO'))).toBe(false);
  await expect(page.locator('#paginaTesteAlternado #proximoTesteDinamico')).toHaveCount(0);
  await expect(page.locator('.parabens-alternada')).toHaveCount(0);
  await expect(page.locator('#iniciarAlternado')).toBeVisible();

  // a new run on the screen is its own: its finish stores as usual
  await page.click('#iniciarAlternado');
  await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
  await rel.ate(rel.agora + 6500 + 301 * 1000);
  expect(await page.evaluate(() => resultadosQOA.alternada.statusTeste)).toBe('CONCLUÍDO');
  expect(pageErrors).toEqual([]);
});

test('alternada: skip with progress and no back: the late finish keeps the ABANDONADO record', async ({ page, openPage }) => {
  await abrirTeste(page, openPage, { tela: 'paginaTesteAlternado' });
  const rel = relogio(page);
  await page.click('#iniciarAlternado');
  await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
  rel.marcar();
  await rel.ate(6500);
  rel.marcar();
  const p = await page.evaluate(() => sequenciaTeste.findIndex((t) => t !== 'none'));
  await agir(page, rel, p * 1000, [{ t: 300, tecla: 'Space' }]);
  await page.evaluate(() => bypassarTestes());
  await rel.ate(p * 1000 + 2000);
  expect(await page.evaluate(() => [resultadosQOA.alternada.statusTeste, testeAtivoAlternada])).toEqual(['ABANDONADO', false]);
  await expect(page.locator('#paginaTesteAlternado #proximoTesteDinamico')).toHaveCount(1);
});
