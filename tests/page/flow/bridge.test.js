// Finish button and results file: timing of the finish check, the file's name
// and content at a fixed clock, the host write, the download, and a failed write
// that falls back on the download.
const { test, expect } = require('../support/fixtures');
const { TEST_SCRIPTS, KEYS, startBattery } = require('./helpers');

const QUESTION = 'Finalizar os testes?\n\n✅ Resultados serão salvos na área de trabalho\n📧 Envie o arquivo para seu psicólogo';

async function openAt(openPage, page, localTime, options = {}) {
  const at = new Date(localTime);
  await page.clock.install({ time: new Date(at.getTime() - 60_000) });
  await page.clock.pauseAt(at);
  return openPage({ missing: TEST_SCRIPTS, ...options });
}

const storeAll = (page, keys = KEYS) => page.evaluate((ks) => {
  for (const k of ks) salvarResultadoTeste(k, { statusTeste: 'CONCLUÍDO', acertos: 1, taxaAcerto: 50 });
}, keys);

const finishButtons = (page) => page.locator('.botao-finalizar-app');
// The control panel reads the history at load; only the results command matters here.
const saves = (page) => page.evaluate(() => window.__stubHost.calls.filter((c) => c.cmd === 'salvar_resultados'));

test.describe('finish check', () => {
  test('the button shows 1000 ms after the fifth key is stored, not before', async ({ openPage, page }) => {
    const { consoleLines } = await openAt(openPage, page, '2026-12-04T09:05:07-03:00');
    expect(consoleLines).toContain('✅ QOA 2.3 bridge carregado (Nativo)');
    await storeAll(page, KEYS.slice(0, 4));
    await page.clock.runFor(5000);
    await expect(finishButtons(page)).toHaveCount(0);
    await storeAll(page, KEYS.slice(4));
    await page.clock.runFor(999);
    await expect(finishButtons(page)).toHaveCount(0);
    await page.clock.runFor(1);
    await expect(finishButtons(page)).toHaveCount(1);
    const btn = finishButtons(page);
    await expect(btn).toHaveText('🏁 FINALIZAR E ENVIAR RESULTADOS');
    await expect(btn).toHaveClass('botao-iniciar botao-finalizar-app');
    await expect(btn).toHaveCSS('position', 'fixed');
    await expect(btn).toHaveCSS('background-color', 'rgb(40, 167, 69)');
    await expect(btn).toHaveCSS('z-index', '9999');
    // every later check replaces it: still one
    await storeAll(page, ['sustentada']);
    await page.clock.runFor(1000);
    await expect(finishButtons(page)).toHaveCount(1);
  });

  test('a null entry and a refused record both count; filling the store directly schedules nothing', async ({ openPage, page }) => {
    await openAt(openPage, page, '2026-12-04T09:05:07-03:00');
    await page.evaluate((ks) => { for (const k of ks) resultadosQOA[k] = { statusTeste: 'CONCLUÍDO' }; resultadosQOA.testesCompletos = {}; }, KEYS);
    await page.clock.runFor(2000);
    await expect(finishButtons(page)).toHaveCount(0);
    await page.evaluate(() => {
      resultadosQOA.seletiva = null;
      resultadosQOA.alternada = { statusTeste: 'ABANDONADO' };
      salvarResultadoTeste('alternada', { statusTeste: 'CONCLUÍDO' }); // refused by the store
    });
    await page.clock.runFor(1000);
    await expect(finishButtons(page)).toHaveCount(1);
  });

  test('"paciente" and "testesCompletos" are not test keys', async ({ openPage, page }) => {
    await openAt(openPage, page, '2026-12-04T09:05:07-03:00');
    await page.evaluate(() => { resultadosQOA.paciente = {}; resultadosQOA.testesCompletos = {}; });
    await storeAll(page, KEYS.slice(0, 3));
    await page.clock.runFor(1000);
    await expect(finishButtons(page)).toHaveCount(0);
  });
});

test.describe('results file', () => {
  test('inside the host: written on the Desktop under the local time, after a yes', async ({ openPage, page }) => {
    const { dialogs } = await openAt(openPage, page, '2026-12-04T09:05:07-03:00');
    await startBattery(page, { nome: 'José Ñandú', data: '1990-05-15' });
    await storeAll(page);
    await page.evaluate(() => { resultadosQOA.seletiva = null; });
    await page.clock.runFor(1000);
    await finishButtons(page).click();
    await expect.poll(() => dialogs.length).toBe(1);

    const stub = await page.evaluate(() => window.__stubHost);
    expect(stub.dialogs.map((d) => d.message)).toEqual([QUESTION]);
    const name = 'QOA2.3_Resultados_20261204_0905.json';
    const written = stub.calls.filter((c) => c.cmd === 'salvar_resultados');
    expect(written).toHaveLength(1);
    expect(written[0].args.nomeArquivo).toBe(name);
    const text = stub.files[`/home/teste/Desktop/${name}`];
    const record = JSON.parse(text);
    const store = await page.evaluate(() => resultadosQOA);
    expect(text).toBe(JSON.stringify({ paciente: store.paciente, resultados: store,
      dataGeracao: '2026-12-04T12:05:08.000Z', versao: 'QOA 2.3', sistema: 'KΩV' }, null, 2));
    expect(Object.keys(record)).toEqual(['paciente', 'resultados', 'dataGeracao', 'versao', 'sistema']);
    expect(record.resultados.paciente).toEqual(record.paciente);
    expect(record.resultados.seletiva).toBeNull();
    expect(text).toContain('"sistema": "KΩV"');
    expect(text).toContain('José Ñandú');
    expect(text.endsWith('}')).toBe(true);
    expect(dialogs).toEqual([{ type: 'alert',
      message: `Resultados salvos em:\n/home/teste/Desktop/${name}\n\nEnvie este arquivo para seu psicólogo.` }]);
    // nothing about the page changed
    await expect(finishButtons(page)).toHaveCount(1);
    await expect(page.locator('#testeConcentrada')).toBeVisible();
  });

  test('a no writes nothing and the button stays', async ({ openPage, page }) => {
    const { dialogs } = await openAt(openPage, page, '2026-12-04T09:05:07-03:00', { hostConfig: { confirmAnswers: [false] } });
    await storeAll(page);
    await page.clock.runFor(1000);
    await finishButtons(page).click();
    await expect.poll(() => page.evaluate(() => window.__stubHost.dialogs.length)).toBe(1);
    expect(await saves(page)).toEqual([]);
    expect(dialogs).toEqual([]);
    await expect(finishButtons(page)).toHaveCount(1);
  });

  // A refused write cannot succeed by trying again (no Desktop folder) or may not:
  // either way the file goes out as a download, and the message says why and where.
  const FALHAS = [
    { caso: 'no Desktop folder', hostConfig: { desktopDir: '' }, motivo: 'Não foi possível encontrar a área de trabalho' },
    { caso: 'a write error', hostConfig: { failures: { salvar_resultados: 'Erro ao salvar: Permission denied (os error 13)' } },
      motivo: 'Erro ao salvar: Permission denied (os error 13)' },
  ];
  for (const f of FALHAS) {
    test(`${f.caso}: the file is downloaded, the message gives the reason and where it went, nothing is lost`, async ({ openPage, page }) => {
      const { dialogs, consoleLines } = await openAt(openPage, page, '2026-12-04T09:05:07-03:00', { hostConfig: f.hostConfig });
      await startBattery(page);
      await storeAll(page);
      const before = await page.evaluate(() => JSON.stringify(resultadosQOA));
      await page.clock.runFor(1000);
      const downloadPromise = page.waitForEvent('download');
      await finishButtons(page).click();
      const download = await downloadPromise;
      expect(download.suggestedFilename()).toBe('QOA2.3_Resultados_20261204_0905.json');
      const text = require('fs').readFileSync(await download.path(), 'utf8');
      expect(text).toBe((await saves(page))[0].args.conteudo);
      expect(JSON.parse(text)).toMatchObject({ versao: 'QOA 2.3', sistema: 'KΩV', paciente: { nome: 'Paciente Teste' } });
      await expect.poll(() => dialogs.length).toBe(1);
      expect(dialogs[0]).toEqual({
        type: 'alert',
        message: `⚠️ Não foi possível salvar na área de trabalho: ${f.motivo}\n\n` +
          'O arquivo foi baixado para a pasta Downloads: QOA2.3_Resultados_20261204_0905.json\n\n' +
          'Envie este arquivo para seu psicólogo.',
      });
      expect(consoleLines.some((l) => l.startsWith('Erro ao salvar resultados:') && l.includes(f.motivo))).toBe(true);
      expect(await page.evaluate(() => JSON.stringify(resultadosQOA))).toBe(before);
      expect(await page.evaluate(() => Object.keys(window.__stubHost.files).filter((p) => p.includes('Desktop')))).toEqual([]);
      await expect(finishButtons(page)).toHaveCount(1);
    });
  }

  test('after a failed write the button stays and a later try writes on the Desktop', async ({ openPage, page }) => {
    const { dialogs } = await openAt(openPage, page, '2026-12-04T09:05:07-03:00',
      { hostConfig: { failures: { salvar_resultados: 'Erro ao salvar: Permission denied (os error 13)' } } });
    await storeAll(page);
    await page.clock.runFor(1000);
    const downloadPromise = page.waitForEvent('download');
    await finishButtons(page).click();
    await downloadPromise;
    await expect.poll(() => dialogs.length).toBe(1);
    await finishButtons(page).click();
    await expect.poll(() => dialogs.length).toBe(2);
    expect(dialogs[1].message).toMatch(/^Resultados salvos em:\n\/home\/teste\/Desktop\/QOA2\.3_Resultados_20261204_0905\.json/);
  });

  test('the name carries local time; dataGeracao is UTC', async ({ openPage, page }) => {
    await openAt(openPage, page, '2026-12-31T23:59:30-03:00');
    await storeAll(page);
    await page.clock.runFor(1000);
    await finishButtons(page).click();
    await expect.poll(async () => (await saves(page)).length).toBe(1);
    const call = (await saves(page))[0].args;
    expect(call.nomeArquivo).toBe('QOA2.3_Resultados_20261231_2359.json');
    expect(JSON.parse(call.conteudo).dataGeracao).toBe('2027-01-01T02:59:31.000Z');
  });

  test('without a stored patient the file captures one from the form', async ({ openPage, page }) => {
    await openAt(openPage, page, '2026-12-04T09:05:07-03:00');
    await page.evaluate(() => iniciarNovaAvaliacao());
    await page.locator('#nome').fill('Ana');
    await storeAll(page);
    await page.clock.runFor(1000);
    await finishButtons(page).click();
    await expect.poll(async () => (await saves(page)).length).toBe(1);
    const rec = JSON.parse((await saves(page))[0].args.conteudo);
    expect(rec.paciente.nome).toBe('Ana');
    expect(rec.resultados.paciente).toEqual(rec.paciente);
  });

  test('in a plain browser the file is downloaded under the same name', async ({ openPage, page }) => {
    const { dialogs, consoleLines } = await openAt(openPage, page, '2026-12-04T09:05:07-03:00', { host: false });
    expect(consoleLines).toContain('✅ QOA 2.3 bridge carregado (Navegador)');
    await startBattery(page);
    await storeAll(page);
    await page.clock.runFor(1000);
    const downloadPromise = page.waitForEvent('download');
    await finishButtons(page).click();
    const download = await downloadPromise;
    expect(download.suggestedFilename()).toBe('QOA2.3_Resultados_20261204_0905.json');
    const fs = require('fs');
    const text = fs.readFileSync(await download.path(), 'utf8');
    expect(JSON.parse(text)).toMatchObject({ versao: 'QOA 2.3', sistema: 'KΩV', paciente: { nome: 'Paciente Teste' } });
    expect(dialogs).toEqual([
      { type: 'confirm', message: QUESTION },
      { type: 'alert', message: 'Resultados salvos! Envie o arquivo baixado para seu psicólogo.' },
    ]);
  });
});
