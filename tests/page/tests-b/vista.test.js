// The way on stays in view on a low window (a 1366×768 laptop, maximised: 749 px of
// page) and on a large one: each test's board wholly visible when its test starts,
// "Próximo Teste" and the finish button visible when they appear, the next screen
// read from its top. The boards keep their sizes: only the window scrolls.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, mostrarTela } = require('../tests-a/apoio');

// Where an element lies against the window, and how far the window is scrolled.
function posicao(locator) {
  return locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return {
      topo: r.top, base: r.bottom, esquerda: r.left, direita: r.right, altura: r.height, largura: r.width,
      janela: { altura: window.innerHeight, largura: window.innerWidth }, rolagem: window.scrollY,
    };
  });
}

async function esperarInteiroNaVista(locator) {
  const p = await posicao(locator);
  expect(p.altura).toBeGreaterThan(0);
  expect(p.topo).toBeGreaterThanOrEqual(0);
  expect(p.esquerda).toBeGreaterThanOrEqual(0);
  expect(p.base).toBeLessThanOrEqual(p.janela.altura);
  expect(p.direita).toBeLessThanOrEqual(p.janela.largura);
  return p;
}

// Board sizes as the tests give them (15 cm high boards, concentrada's 800×600 canvas).
const QUADROS = [
  { tela: 'testeConcentrada', iniciar: '#startConcentrada', quadro: '#quadroConcentrada canvas', altura: 604 },
  { tela: 'testeSeletiva', iniciar: '#startSeletiva', quadro: '#quadroSeletiva', altura: 573 },
  { tela: 'testeDividida', iniciar: '#iniciarDividida', quadro: '#quadroDividida' },
  { tela: 'paginaTesteAlternado', iniciar: '#iniciarAlternado', quadro: '#quadroAlternado' },
  { tela: 'testeSustentada', iniciar: '#iniciarSustentada', quadro: '#quadroSustentada' },
];

const JANELAS = [
  { nome: '1366×749', viewport: { width: 1366, height: 749 } },
  { nome: '1920×1080', viewport: { width: 1920, height: 1080 } },
];

for (const janela of JANELAS) {
  test.describe(`at ${janela.nome}`, () => {
    test.use({ viewport: janela.viewport });

    for (const c of QUADROS) {
      test(`${c.tela}: the board is wholly in view when its test starts`, async ({ page, openPage }) => {
        const { pageErrors } = await abrirTeste(page, openPage, { tela: c.tela });
        await page.click(c.iniciar);
        const p = await esperarInteiroNaVista(page.locator(c.quadro));
        if (c.altura) expect(Math.round(p.altura)).toBe(c.altura);
        expect(pageErrors).toEqual([]);
      });
    }

    test('concentrada: its instructions end inside the board, the board stays whole when the trials begin', async ({ page, openPage }) => {
      await abrirTeste(page, openPage, { tela: 'testeConcentrada' });
      await page.click('#startConcentrada');
      const canvas = page.locator('#quadroConcentrada canvas');
      await esperarInteiroNaVista(canvas);
      await page.keyboard.press('Space');
      await page.clock.runFor(1000);
      await esperarInteiroNaVista(canvas);
    });

    test('dividida: the button at the foot of its instructions is in view', async ({ page, openPage }) => {
      await abrirTeste(page, openPage, { tela: 'testeDividida' });
      await page.click('#iniciarDividida');
      await esperarInteiroNaVista(page.locator('#iniciarTesteDivididaAposInstrucoes'));
    });

    test('"Próximo Teste" is in view when a stop offers it and when the test offers its own; the next screen opens at its top', async ({ page, openPage }) => {
      await abrirTeste(page, openPage, { tela: 'testeConcentrada' });
      await page.click('#startConcentrada');
      await page.evaluate(() => pararTeste());
      const proximo = page.locator('#proximoTesteDinamico');
      await expect(proximo).toHaveText('Próximo Teste');
      await esperarInteiroNaVista(proximo);
      // Scrolled back up meanwhile, the test's own button 4 s later comes into view again.
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.clock.runFor(4000);
      await esperarInteiroNaVista(proximo);

      await proximo.click();
      await expect(page.locator('#testeSeletiva')).toBeVisible();
      expect(await page.evaluate(() => window.scrollY)).toBe(0);
      await esperarInteiroNaVista(page.locator('#startSeletiva'));
    });

    test('a "Próximo Teste" that lands on a hidden screen scrolls nothing', async ({ page, openPage }) => {
      await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
      const antes = await page.evaluate(() => { window.scrollTo(0, 40); return window.scrollY; });
      await page.evaluate(() => criarBotaoProximoTeste('testeConcentrada', 'testeSeletiva'));
      await expect(page.locator('#proximoTesteDinamico')).toBeHidden();
      expect(await page.evaluate(() => window.scrollY)).toBe(antes);
    });

    test('the finish button is in view when it appears, over the last test screen', async ({ page, openPage }) => {
      await abrirTeste(page, openPage, {});
      await mostrarTela(page, 'testeSustentada');
      await page.evaluate(() => {
        for (const k of ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada']) {
          salvarResultadoTeste(k, { statusTeste: 'CONCLUÍDO', acertos: 1, taxaAcerto: 50 });
        }
      });
      await page.clock.runFor(1000);
      const botao = page.locator('.botao-finalizar-app');
      await expect(botao).toHaveText('🏁 FINALIZAR E ENVIAR RESULTADOS');
      await esperarInteiroNaVista(botao);
    });
  });
}
