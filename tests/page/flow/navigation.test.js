// Stop, skip, back and "Próximo Teste" across the five test screens, the skip
// list ("BYPASSADO"), redoing a test after back, and the side panel.
const { test, expect } = require('../support/fixtures');
const { TEST_SCRIPTS, SCREENS, installFakeTests, startBattery, shownScreens } = require('./helpers');

// Fake time, paused at 09:05:07 local time, so the log's times and the timers are exact.
async function pausedClock(page) {
  await page.clock.install({ time: new Date('2026-12-04T09:05:00-03:00') });
  await page.clock.pauseAt(new Date('2026-12-04T09:05:07-03:00'));
}

async function openBattery(openPage, page, options = {}) {
  await pausedClock(page);
  const opened = await openPage({ missing: TEST_SCRIPTS, ...options });
  await installFakeTests(page);
  await startBattery(page);
  await page.clock.runFor(1600); // side panel set-up
  // Every script of the chain these tests lean on (store, observer, bridge, panel) loaded and ran.
  expect(opened.pageErrors).toEqual([]);
  return opened;
}

// The panel waits beyond the left edge; its sliding is checked on its own below.
const click = (page, cls) => page.locator(`#container-botoes-hover .${cls}`).dispatchEvent('click');
const stopBtn = (page) => click(page, 'botao-parar');
const skipBtn = (page) => click(page, 'botao-bypassar');
const backBtn = (page) => click(page, 'botao-voltar');

test.describe('stop', () => {
  test('with no running test it only writes its line', async ({ openPage, page }) => {
    const { consoleLines } = await openBattery(openPage, page);
    await stopBtn(page);
    expect(consoleLines).toContain('Nenhum teste ativo encontrado');
    expect(await page.locator('#proximoTesteDinamico').count()).toBe(0);
    expect(await page.evaluate(() => [Object.keys(resultadosQOA), Object.keys(historicoExecucoes)])).toEqual([['paciente'], []]);
  });

  test('stores the PARADO partial, keeps the screen and offers "Próximo Teste" at once', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    await page.locator('#startConcentrada').click();
    await page.evaluate(() => { window.trialDataConc = [{ correct: 1, error: 0, omitted: false, rt: 420 }]; });
    await stopBtn(page);
    expect(await page.evaluate(() => [resultadosQOA.concentrada.statusTeste, historicoExecucoes.concentrada.length, __stops.length]))
      .toEqual(['PARADO', 1, 1]);
    expect(await shownScreens(page)).toEqual(['testeConcentrada']);
    const next = page.locator('#testeConcentrada > #proximoTesteDinamico');
    await expect(next).toHaveText('Próximo Teste');
    await expect(next).toHaveClass('botao-iniciar');
    // the test's own button later replaces the stop's: only one exists
    await page.evaluate(() => criarBotaoProximoTeste('testeConcentrada', 'testeSeletiva'));
    expect(await page.locator('#proximoTesteDinamico').count()).toBe(1);
    await page.locator('#proximoTesteDinamico').click();
    expect(await shownScreens(page)).toEqual(['testeSeletiva']);
    expect(await page.locator('#proximoTesteDinamico').count()).toBe(0);
    await expect(page.locator('.botao-voltar')).toBeVisible();
  });

  test('on the last screen it offers no next button', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    await page.evaluate(() => { document.getElementById('testeConcentrada').style.display = 'none'; document.getElementById('testeSustentada').style.display = 'block'; });
    await page.locator('#iniciarSustentada').click();
    await stopBtn(page);
    expect(await page.locator('#proximoTesteDinamico').count()).toBe(0);
    expect(await page.evaluate(() => window.testeAtivoSustentada)).toBe(false);
  });
});

test.describe('skip', () => {
  test('over an unstarted screen, then the next start stores "BYPASSADO"', async ({ openPage, page }) => {
    const { consoleLines } = await openBattery(openPage, page);
    await skipBtn(page);
    expect(await shownScreens(page)).toEqual(['testeSeletiva']);
    expect(consoleLines).toContain('🔀 concentrada navegado sem iniciar (será BYPASSADO se próximo iniciar)');
    expect(consoleLines).toContain('⏭️ concentrada → testeSeletiva');
    // a skip alone stores nothing
    expect(await page.evaluate(() => ['concentrada' in resultadosQOA, _testesNavegadosSemIniciar])).toEqual([false, ['concentrada']]);

    await page.locator('#startSeletiva').click();
    const out = await page.evaluate(() => ({
      stored: resultadosQOA.concentrada, log: historicoExecucoes.concentrada, list: _testesNavegadosSemIniciar,
    }));
    const bypass = { statusTeste: 'BYPASSADO', abandonado: true, acertos: 0, erros: 0, omissoes: 0, taxaAcerto: 0, tempoMedio: 0 };
    expect(Object.entries(out.stored)).toEqual(Object.entries(bypass));
    expect(out.log).toEqual([{ execucao: 1, motivo: 'BYPASSADO', timestamp: '04/12/2026, 09:05:08', dados: bypass }]);
    expect(out.list).toEqual([]);
    expect(consoleLines).toContain('⏭️ concentrada marcado como BYPASSADO');

    // the skipped test comes after the patient and before the next test's own record
    await page.evaluate(() => salvarResultadoTeste('seletiva', { statusTeste: 'CONCLUÍDO' }));
    expect(await page.evaluate(() => Object.keys(resultadosQOA))).toEqual(['paciente', 'concentrada', 'seletiva']);
  });

  test('a skipped screen is listed once; a test with a result is not listed', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    await skipBtn(page);              // concentrada → seletiva
    await backBtn(page);              // back to concentrada (no result to empty)
    await skipBtn(page);              // skip it again
    expect(await page.evaluate(() => _testesNavegadosSemIniciar)).toEqual(['concentrada']);
    await page.evaluate(() => salvarResultadoTeste('seletiva', { statusTeste: 'CONCLUÍDO' }));
    await skipBtn(page);              // seletiva has its result
    expect(await page.evaluate(() => _testesNavegadosSemIniciar)).toEqual(['concentrada']);
    expect(await shownScreens(page)).toEqual(['testeDividida']);
  });

  test('a running test is stopped as ABANDONADO and is not listed', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    await page.locator('#startConcentrada').click();
    await page.evaluate(() => { window.trialDataConc = [{ correct: 1, error: 0, omitted: false, rt: 420 }]; });
    await skipBtn(page);
    expect(await page.evaluate(() => [resultadosQOA.concentrada.statusTeste, historicoExecucoes.concentrada[0].motivo,
      _testesNavegadosSemIniciar, window.isTestRunningConc])).toEqual(['ABANDONADO', 'ABANDONADO', [], false]);
    expect(await shownScreens(page)).toEqual(['testeSeletiva']);
  });

  test('on the last screen it stops the test, shows the message and stays', async ({ openPage, page }) => {
    const { dialogs } = await openBattery(openPage, page);
    for (let i = 0; i < 4; i++) await skipBtn(page);
    expect(await shownScreens(page)).toEqual(['testeSustentada']);
    await page.locator('#iniciarSustentada').click();
    await page.evaluate(() => Object.assign(window, { acertos: 2, estimulosAlvo: 4, temposReacaoSustentada: [300] }));
    await skipBtn(page);
    expect(dialogs).toEqual([{ type: 'alert', message: 'Este é o último teste da bateria. Use o botão 📄 (roxo) para gerar o relatório PDF.' }]);
    expect(await shownScreens(page)).toEqual(['testeSustentada']);
    expect(await page.evaluate(() => [resultadosQOA.sustentada.statusTeste, resultadosQOA.sustentada.taxaAcerto, window.testeAtivoSustentada]))
      .toEqual(['ABANDONADO', 50, false]);
  });

  test('with no test screen shown it writes its line and changes nothing', async ({ openPage, page }) => {
    await pausedClock(page);
    const { consoleLines } = await openPage({ missing: TEST_SCRIPTS });
    await page.clock.runFor(1600);
    await skipBtn(page);
    await backBtn(page);
    expect(consoleLines).toContain('Nenhuma tela de teste ativa');
    await expect(page.locator('#telaPainel')).toBeVisible();
  });
});

test.describe('back', () => {
  test('logs SERA_REFEITO, empties the previous result and offers the test again', async ({ openPage, page }) => {
    const { consoleLines } = await openBattery(openPage, page);
    await page.locator('#startConcentrada').click();
    await page.evaluate(() => {
      isTestRunningConc = false;
      const canvas = document.createElement('canvas');
      canvas.id = 'canvasAntigo';
      document.getElementById('quadroConcentrada').appendChild(canvas);
      document.getElementById('quadroConcentrada').style.border = '1px solid red';
      salvarResultadoTeste('concentrada', { statusTeste: 'CONCLUÍDO', acertos: 9 });
      criarBotaoProximoTeste('testeConcentrada', 'testeSeletiva');
    });
    await page.locator('#proximoTesteDinamico').click();
    await page.evaluate(() => salvarResultadoTeste('seletiva', { statusTeste: 'CONCLUÍDO' }));
    await backBtn(page);

    expect(await shownScreens(page)).toEqual(['testeConcentrada']);
    const out = await page.evaluate(() => ({
      keys: Object.keys(resultadosQOA), conc: resultadosQOA.concentrada, log: historicoExecucoes.concentrada,
      seletiva: resultadosQOA.seletiva.statusTeste,
    }));
    expect(out.keys).toEqual(['paciente', 'concentrada', 'seletiva']);
    expect(out.conc).toBeNull();
    expect(out.log).toEqual([{ execucao: 1, motivo: 'SERA_REFEITO', timestamp: '04/12/2026, 09:05:08', dados: { statusTeste: 'CONCLUÍDO', acertos: 9 } }]);
    expect(out.seletiva).toBe('CONCLUÍDO'); // back leaves the current test's own result
    expect(consoleLines).toContain('🔄 concentrada será refeito do zero');
    expect(consoleLines).toContain('⏮️ seletiva → testeConcentrada');

    // redo: the start button is back and the board is as it was at load
    await expect(page.locator('#startConcentrada')).toBeVisible();
    expect(await page.evaluate(() => [document.getElementById('quadroConcentrada').childElementCount,
      document.getElementById('quadroConcentrada').style.cssText])).toEqual([0, '']);
    await page.clock.runFor(1000);
    await expect(page.locator('.botao-voltar')).toBeHidden(); // first screen
    await page.locator('#startConcentrada').click();
    expect(await page.evaluate(() => [__starts.filter((s) => s === 'startTesteConcentrada').length, isTestRunningConc])).toEqual([2, true]);
    await page.evaluate(() => { isTestRunningConc = false; salvarResultadoTeste('concentrada', { statusTeste: 'CONCLUÍDO', acertos: 11 }); });
    expect(await page.evaluate(() => [Object.keys(resultadosQOA), resultadosQOA.concentrada.acertos])).toEqual([['paciente', 'concentrada', 'seletiva'], 11]);
  });

  test('redo keeps the original elements of a board the test refers to', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    await skipBtn(page);
    const same = await page.evaluate(() => {
      const animal = document.getElementById('animal');
      animal.style.display = 'block';
      const quadro = document.getElementById('quadroSeletiva');
      quadro.appendChild(document.createElement('div')).className = 'telaParabens';
      animal.remove(); // a test that rebuilt its board
      salvarResultadoTeste('seletiva', { statusTeste: 'ABANDONADO' });
      document.getElementById('startSeletiva').style.display = 'none';
      window.__animal = animal;
      return true;
    });
    expect(same).toBe(true);
    await skipBtn(page);
    await backBtn(page);
    const out = await page.evaluate(() => {
      const quadro = document.getElementById('quadroSeletiva');
      return [document.getElementById('animal') === window.__animal, quadro.children.length, window.__animal.style.cssText];
    });
    expect(out).toEqual([true, 1, '']);
    await expect(page.locator('#startSeletiva')).toBeVisible();
  });

  test('on the first screen it stops the test and stays', async ({ openPage, page }) => {
    const { consoleLines } = await openBattery(openPage, page);
    await page.locator('#startConcentrada').click();
    await backBtn(page);
    expect(consoleLines).toContain('Primeiro teste - não há anterior');
    expect(await shownScreens(page)).toEqual(['testeConcentrada']);
    expect(await page.evaluate(() => isTestRunningConc)).toBe(false);
  });

  test('a stopped alternada keeps its ABANDONADO partial against its late CONCLUÍDO', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    for (let i = 0; i < 3; i++) await skipBtn(page);
    await page.locator('#iniciarAlternado').click();
    await page.evaluate(() => Object.assign(window, { totalAcertos: 2, totalErros: 1, totalOmissoes: 0,
      configTeste: { alvosCor: 2, alvosForma: 2, alvosAmbivalentes: 0 } }));
    await backBtn(page);
    expect(await page.evaluate(() => window.testeAtivoAlternada)).toBe(false);
    await page.evaluate(() => salvarResultadoTeste('alternada', { statusTeste: 'CONCLUÍDO' }));
    expect(await page.evaluate(() => resultadosQOA.alternada)).toMatchObject({ statusTeste: 'ABANDONADO', taxaAcerto: 50 });
  });
});

test.describe('a test left while it prepares', () => {
  test('starting to run on a hidden screen, it is stopped as ABANDONADO', async ({ openPage, page }) => {
    const { consoleLines } = await openBattery(openPage, page);
    for (let i = 0; i < 3; i++) await skipBtn(page);
    // alternada shows its instructions (flag still false): skip stops nothing
    await page.evaluate(() => { document.getElementById('iniciarAlternado').style.display = 'none'; });
    await skipBtn(page);
    expect(await shownScreens(page)).toEqual(['testeSustentada']);
    // its countdown ends on the hidden screen
    await page.evaluate(() => { window.testeAtivoAlternada = true; });
    await page.clock.runFor(1000);
    const out = await page.evaluate(() => [window.testeAtivoAlternada, resultadosQOA.alternada, historicoExecucoes.alternada.map((e) => e.motivo)]);
    expect(out[0]).toBe(false);
    expect(out[1]).toMatchObject({ statusTeste: 'ABANDONADO', abandonado: true, acertos: 0 });
    expect(out[2]).toEqual(['ABANDONADO']);
    expect(consoleLines).toContain('⚠️ alternada rodando em tela oculta');
    // its late finish cannot overwrite that
    await page.evaluate(() => salvarResultadoTeste('alternada', { statusTeste: 'CONCLUÍDO' }));
    expect(await page.evaluate(() => resultadosQOA.alternada.statusTeste)).toBe('ABANDONADO');
    // and it is acted on once
    await page.clock.runFor(3000);
    expect(await page.evaluate(() => historicoExecucoes.alternada.length)).toBe(1);
  });

  test('a test running on the shown screen is left alone', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    await page.locator('#startConcentrada').click();
    await page.clock.runFor(3000);
    expect(await page.evaluate(() => [isTestRunningConc, 'concentrada' in historicoExecucoes])).toEqual([true, false]);
  });
});

test.describe('side panel', () => {
  test('holds stop, skip, back and report, and slides in at the left edge', async ({ openPage, page }) => {
    await pausedClock(page);
    await openPage({ missing: TEST_SCRIPTS });
    await page.clock.runFor(1400);
    expect(await page.locator('#container-botoes-hover').count()).toBe(0);
    await expect(page.locator('.botao-parar')).toBeHidden();
    await page.clock.runFor(200);
    const panel = page.locator('#container-botoes-hover');
    const info = await page.evaluate(() => Array.from(document.getElementById('container-botoes-hover').children)
      .map((b) => [b.className || b.id, b.textContent, b.style.backgroundColor, b.dataset.moved || null]));
    expect(info).toEqual([
      ['botao-parar', '🛑', 'rgb(231, 76, 60)', 'true'],
      ['botao-bypassar', '⏭️', 'rgb(52, 152, 219)', 'true'],
      ['botao-voltar', '⏮️', 'rgb(243, 156, 18)', 'true'],
      ['botao-pdf-hover', '📄', 'rgb(155, 89, 182)', null],
    ]);
    await expect(panel).toHaveCSS('left', '-80px');
    await page.clock.runFor(1000);
    await expect(page.locator('.botao-voltar')).toBeHidden(); // control panel screen
    await expect(page.locator('.botao-parar')).toBeVisible();

    await page.mouse.move(2, 300);
    await page.clock.runFor(400);
    await expect(panel).toHaveCSS('left', '10px');
    const box = await page.locator('.botao-parar').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
    await expect(panel).toHaveCSS('left', '10px');
    await expect(page.locator('.botao-parar')).toHaveCSS('transform', /matrix\(1\.1/);
    await page.mouse.move(600, 300, { steps: 5 });
    await page.clock.runFor(400);
    await expect(panel).toHaveCSS('left', '-80px');
  });

  test('the column reads stop, skip, back, report on the later screens; set-up runs once', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    await skipBtn(page);
    const ys = await page.evaluate(() => Array.from(document.getElementById('container-botoes-hover').children)
      .map((b) => b.getBoundingClientRect().y));
    expect(ys).toEqual([...ys].sort((a, b) => a - b));
    expect(ys[1] - ys[0]).toBe(70); // 60px buttons, 10px apart
    await page.evaluate(() => configurarHoverBotoes());
    expect(await page.evaluate(() => [document.querySelectorAll('#area-hover-botoes').length,
      document.querySelectorAll('#botao-pdf-hover').length, document.querySelectorAll('.botao-parar').length])).toEqual([1, 1, 1]);
  });

  test('the report button calls the report function when there is one', async ({ openPage, page }) => {
    await openBattery(openPage, page);
    await page.evaluate(() => { window.gerarRelatorioPDF = undefined; });
    await page.locator('#botao-pdf-hover').dispatchEvent('click');
    await page.evaluate(() => { window.__relatorios = 0; window.gerarRelatorioPDF = () => { window.__relatorios++; }; });
    await page.locator('#botao-pdf-hover').dispatchEvent('click');
    expect(await page.evaluate(() => window.__relatorios)).toBe(1);
  });
});
