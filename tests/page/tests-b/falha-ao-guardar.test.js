// A results store that throws does not strand the patient: each test still shows its
// closing card and offers the way on, and the failure is left in the console.
const { test, expect } = require('../support/fixtures');
const { abrirTeste } = require('../tests-a/apoio');

const CASOS = [
  {
    teste: 'dividida', tela: 'testeDividida', cartao: '.parabens-dividida', depois: 4000, caminho: '#testeDividida #proximoTesteDinamico',
    terminar: () => { CONFIG_DIVIDIDA = obterConfigDividida(); isTesteDivididaRunning = true; finalizarTesteDividida(); },
  },
  {
    teste: 'alternada', tela: 'paginaTesteAlternado', cartao: '.parabens-alternada', depois: 0, caminho: '#paginaTesteAlternado #proximoTesteDinamico',
    terminar: () => { configTeste = obterConfigTeste(); gerarSequenciaLimpa(); finalizarTesteAlternada(); },
  },
  {
    teste: 'sustentada', tela: 'testeSustentada', cartao: '.parabens-sustentada', depois: 4000, caminho: '.botao-parar',
    terminar: () => {
      document.querySelectorAll('.botao-parar').forEach((b) => { b.style.display = 'none'; });
      CONFIG_SUSTENTADA = obterConfigSustentada();
      finalizarTesteSustentada();
    },
  },
];

for (const c of CASOS) {
  test(`${c.teste}: a throwing store still leads to the closing card and the way on`, async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: c.tela });
    await page.evaluate(() => { window.salvarResultadoTeste = () => { throw new Error('disco cheio'); }; });
    await page.evaluate(c.terminar);
    await expect(page.locator(c.cartao)).toContainText('Parabéns!');
    await page.clock.runFor(c.depois);
    await expect(page.locator(c.caminho)).toBeVisible();
    expect(consoleLines.some((l) => l.startsWith(`❌ ${c.teste.toUpperCase()}: falha ao salvar resultado`))).toBe(true);
    expect(pageErrors).toEqual([]);
  });
}
