// A key event stamped before the current stimulus appeared (delivered late, after the
// onset) is not an answer to that stimulus; the stimulus stays answerable.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, relogio } = require('../tests-a/apoio');

// Each case: how to reach the first target, and what a late then a real press leave behind.
const CASOS = {
  dividida: {
    tela: 'testeDividida', tecla: { key: ' ', code: 'Space' },
    async ate(page, rel) {
      await page.click('#iniciarDividida');
      await rel.ate(150);
      await page.click('#iniciarTesteDivididaAposInstrucoes');
      rel.marcar();
      await rel.ate(5500);
      rel.marcar();
      const i = await page.evaluate(() => sequenciaEstimulosDividida.findIndex((s) => s.figura === 'triangulo'));
      return i * 2000;
    },
    estado: () => ({ acertos: acertosVisuaisDividida, erros: errosVisuaisDividida, tempos: temposReacaoVisuaisDividida }),
  },
  alternada: {
    tela: 'paginaTesteAlternado', tecla: { key: ' ', code: 'Space', keyCode: 32 },
    async ate(page, rel) {
      await page.click('#iniciarAlternado');
      await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
      rel.marcar();
      await rel.ate(6500);
      rel.marcar();
      const p = await page.evaluate(() => sequenciaTeste.findIndex((t) => t !== 'none'));
      return p * 1000;
    },
    estado: () => ({ acertos: totalAcertos, erros: totalErros, tempos: temposReacaoAlternada }),
  },
  sustentada: {
    tela: 'testeSustentada', tecla: { key: ' ', code: 'Space' },
    async ate(page, rel) {
      // whole-ms intervals, so that the onset is known to the millisecond
      await page.evaluate(() => {
        const original = gerarSequenciaEstimulosSustentada;
        window.gerarSequenciaEstimulosSustentada = () => {
          original();
          intervalosAleatoriosSustentada = intervalosAleatoriosSustentada.map(Math.round);
          return sequenciaEstimulosSustentada;
        };
      });
      await page.click('#iniciarSustentada');
      await rel.ate(1000);
      await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
      rel.marcar();
      await rel.ate(5000);
      rel.marcar();
      return page.evaluate(() => {
        const i = sequenciaEstimulosSustentada.indexOf('alvo', 1);
        return intervalosAleatoriosSustentada.slice(0, i).reduce((a, b) => a + b, 0);
      });
    },
    estado: () => ({ acertos, erros: respostasImpulsivas + respostasOpositorias, tempos: temposReacaoSustentada }),
  },
};

for (const [nome, c] of Object.entries(CASOS)) {
  test(`${nome}: a press stamped before the onset is not an answer; a real one then counts`, async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: c.tela });
    const rel = relogio(page);
    const onset = await c.ate(page, rel);
    await rel.ate(onset - 5);
    // stamped now, delivered after the onset
    await page.evaluate((init) => {
      window.__atrasado = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
      Object.defineProperty(window.__atrasado, 'timeStamp', { value: performance.now() });
    }, c.tecla);
    await rel.ate(onset);
    await page.evaluate(() => document.dispatchEvent(window.__atrasado));
    expect(await page.evaluate(c.estado)).toEqual({ acertos: 0, erros: 0, tempos: [] });
    await rel.ate(onset + 400);
    await page.keyboard.press('Space');
    expect(await page.evaluate(c.estado)).toEqual({ acertos: 1, erros: 0, tempos: [400] });
  });
}
