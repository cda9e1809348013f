// The whole battery under the fake clock, through the real screens and buttons:
// form, five tests in order, five records stored, the finish button offered.
const { test, expect } = require('../support/fixtures');

const ORDEM = [
  { chave: 'concentrada', tela: 'testeConcentrada', botao: '#startConcentrada' },
  { chave: 'seletiva', tela: 'testeSeletiva', botao: '#startSeletiva' },
  { chave: 'dividida', tela: 'testeDividida', botao: '#iniciarDividida' },
  { chave: 'alternada', tela: 'paginaTesteAlternado', botao: '#iniciarAlternado' },
  { chave: 'sustentada', tela: 'testeSustentada', botao: '#iniciarSustentada' },
];

// What the patient does to get from the start button to the stimuli.
async function passarInstrucoes(page, chave) {
  if (chave === 'concentrada') {
    await page.clock.runFor(500);
    await page.keyboard.press('Space');
  } else if (chave === 'seletiva') {
    await page.locator('#instrucoesSeletiva button').click();
  } else if (chave === 'dividida') {
    await page.clock.runFor(150);
    await page.click('#iniciarTesteDivididaAposInstrucoes');
  } else if (chave === 'alternada') {
    await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
  } else {
    await page.clock.runFor(1000);
    await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
  }
}

async function telasVisiveis(page) {
  return page.evaluate((ids) => ids.filter((id) => document.getElementById(id).offsetParent !== null), ORDEM.map((o) => o.tela));
}

test('five tests in order: five CONCLUÍDO records, navigation back, the finish button', async ({ page, openPage }) => {
  test.setTimeout(180000);
  await page.clock.install({ time: new Date('2026-03-10T12:00:00') });
  const { consoleLines, pageErrors } = await openPage({ seed: 777 });
  // far enough ahead that a slow page load never passes it
  await page.clock.pauseAt(new Date('2026-03-10T12:00:30'));

  await page.getByRole('button', { name: '▶ Iniciar Nova Avaliação' }).click();
  await page.locator('#nome').fill('Maria Bateria');
  await page.locator('#dataNascimento').fill('1988-07-21');
  await page.getByRole('button', { name: 'Iniciar Testes' }).click();
  expect(await telasVisiveis(page)).toEqual(['testeConcentrada']);

  for (let i = 0; i < ORDEM.length; i++) {
    const { chave, tela, botao } = ORDEM[i];
    expect(await telasVisiveis(page)).toEqual([tela]);
    await page.click(botao);
    await passarInstrucoes(page, chave);
    // run until the test has stored its record, in steps of 10 s (at most 15 minutes)
    for (let s = 0; s < 90; s++) {
      if (await page.evaluate((k) => !!(resultadosQOA[k]), chave)) break;
      await page.clock.runFor(10000);
    }
    const registro = await page.evaluate((k) => resultadosQOA[k], chave);
    expect(registro && registro.statusTeste, chave).toBe('CONCLUÍDO');
    if (i < ORDEM.length - 1) {
      await page.clock.runFor(4500);
      const proximo = page.locator(`#${tela} #proximoTesteDinamico`);
      await expect(proximo, chave).toBeVisible();
      await proximo.click();
    }
  }

  // the last test offers no next test; the finish check offers the finish button 1 s after its store
  await page.clock.runFor(4500);
  await expect(page.locator('#proximoTesteDinamico')).toHaveCount(0);
  const chaves = await page.evaluate(() => Object.keys(resultadosQOA));
  expect(chaves).toEqual(['paciente', 'concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada']);
  expect(await page.evaluate(() => resultadosQOA.paciente.nome)).toBe('Maria Bateria');
  expect(await page.evaluate(() => ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada']
    .map((k) => resultadosQOA[k].faixaEtaria))).toEqual(['adulto', 'adulto', 'adulto', 'adulto', 'adulto']);
  await expect(page.getByRole('button', { name: '🏁 FINALIZAR E ENVIAR RESULTADOS' })).toBeVisible();
  expect(await page.evaluate(() => document.querySelector('.botao-parar').style.display)).toBe('block');
  expect(consoleLines.filter((l) => l.startsWith('⛔'))).toEqual([]);
  expect(pageErrors).toEqual([]);
});
