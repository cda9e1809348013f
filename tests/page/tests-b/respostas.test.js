// How a key press becomes an answer, one table across the five tests: a press stamped
// before the onset, a held key, a second press, which keys are taken, and the onset at
// the second animation frame after the stimulus is put on the screen.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, relogio } = require('../tests-a/apoio');

// Animation frames given by hand: __quadro() runs the pending callbacks with the clock's time.
const QUADROS_A_MAO = () => {
  window.__quadros = [];
  window.requestAnimationFrame = (fn) => { window.__quadros.push(fn); return window.__quadros.length; };
  window.cancelAnimationFrame = () => {};
  window.__quadro = () => {
    const t = performance.now();
    window.__quadros.splice(0).forEach((fn) => fn(t));
  };
};

// Each test: how to reach its first target (the time of the change, from the origin of
// `rel`, and the key that answers it), what its answers leave behind once counted, and
// how its presses are taken.
const TESTES = {
  concentrada: {
    tela: 'testeConcentrada',
    async ate(page, rel) {
      await page.click('#startConcentrada');
      await page.keyboard.press('Space');
      rel.marcar();
      const alvo = await page.evaluate(() => trialsConc[0].target);
      return { onset: 500, tecla: { left: 'ArrowLeft', right: 'ArrowRight', top: 'ArrowUp', bottom: 'ArrowDown' }[alvo] };
    },
    // the trial is written down when its window closes
    async fechar(page, rel, onset) { await rel.ate(Math.max(rel.agora, onset + 1500)); },
    estado: () => ({
      acertos: trialDataConc.filter((t) => t.correct).length, erros: trialDataConc.filter((t) => t.error).length,
      tempos: trialDataConc.filter((t) => t.rt !== null).map((t) => t.rt),
    }),
    visual: true, repassa: true,
  },
  seletiva: {
    tela: 'testeSeletiva',
    async ate(page, rel) {
      await page.evaluate(() => { animais = ['leao']; });
      await page.click('#startSeletiva');
      await page.locator('#instrucoesSeletiva button').click();
      rel.marcar();
      // every animal is a lion: the first at 8 s is left unanswered, the second is the target
      return { onset: 9000, tecla: ' ' };
    },
    estado: () => ({ acertos: acertosSeletiva, erros: errosSeletiva, tempos: temposReacaoSeletiva }),
    visual: true, repassa: true,
  },
  dividida: {
    tela: 'testeDividida',
    async ate(page, rel) {
      await page.click('#iniciarDividida');
      await rel.ate(150);
      await page.click('#iniciarTesteDivididaAposInstrucoes');
      rel.marcar();
      await rel.ate(5500);
      rel.marcar();
      const i = await page.evaluate(() => sequenciaEstimulosDividida.findIndex((s) => s.figura === 'triangulo'));
      return { onset: i * 2000, tecla: ' ' };
    },
    estado: () => ({ acertos: acertosVisuaisDividida, erros: errosVisuaisDividida, tempos: temposReacaoVisuaisDividida }),
    visual: true, repassa: true,
  },
  'dividida (tom)': {
    tela: 'testeDividida',
    async ate(page, rel) {
      await page.click('#iniciarDividida');
      await rel.ate(150);
      await page.click('#iniciarTesteDivididaAposInstrucoes');
      rel.marcar();
      await rel.ate(5500);
      rel.marcar();
      const i = await page.evaluate(() => sequenciaEstimulosDividida.findIndex((s) => s.som === 400));
      return { onset: i * 2000, tecla: 'Enter' };
    },
    estado: () => ({ acertos: acertosAuditivosDividida, erros: errosAuditivosDividida, tempos: temposReacaoAuditivosDividida }),
    // the tone counts from its start, whatever the frames do
    visual: false, repassa: true,
  },
  alternada: {
    tela: 'paginaTesteAlternado',
    async ate(page, rel) {
      await page.click('#iniciarAlternado');
      await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
      rel.marcar();
      await rel.ate(6500);
      rel.marcar();
      const p = await page.evaluate(() => sequenciaTeste.findIndex((t) => t !== 'none'));
      return { onset: p * 1000, tecla: ' ' };
    },
    estado: () => ({ acertos: totalAcertos, erros: totalErros, tempos: temposReacaoAlternada }),
    // counts from its pair tick; a press it takes reaches no other listener
    visual: false, repassa: false,
  },
  sustentada: {
    tela: 'testeSustentada',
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
      const onset = await page.evaluate(() => {
        const i = sequenciaEstimulosSustentada.indexOf('alvo', 1);
        return intervalosAleatoriosSustentada.slice(0, i).reduce((a, b) => a + b, 0);
      });
      return { onset, tecla: ' ' };
    },
    estado: () => ({ acertos, erros: respostasImpulsivas + respostasOpositorias, tempos: temposReacaoSustentada }),
    visual: true, repassa: true,
  },
};

// Records, for every keydown that reaches the window, whether its default was cancelled.
async function espiarTeclas(page) {
  await page.evaluate(() => {
    window.__vistas = [];
    window.addEventListener('keydown', (e) => window.__vistas.push({ key: e.key, cancelada: e.defaultPrevented }));
  });
}

const CASOS = [
  {
    caso: 'a press stamped before the onset and delivered after it is no answer; a real one then counts',
    async agir(page, rel, onset, tecla) {
      await rel.ate(onset - 5);
      await page.evaluate((key) => {
        window.__atrasado = new KeyboardEvent('keydown', { key, code: key === ' ' ? 'Space' : key, keyCode: key === ' ' ? 32 : 0, bubbles: true, cancelable: true });
        Object.defineProperty(window.__atrasado, 'timeStamp', { value: performance.now() });
      }, tecla);
      await rel.ate(onset);
      await page.evaluate(() => document.dispatchEvent(window.__atrasado));
      await rel.ate(onset + 400);
      await page.keyboard.press(tecla === ' ' ? 'Space' : tecla);
    },
    esperado: () => ({ acertos: 1, erros: 0, tempos: [400] }),
  },
  {
    caso: 'a held key is one press: its repeats answer nothing',
    async agir(page, rel, onset, tecla) {
      const k = tecla === ' ' ? 'Space' : tecla;
      await rel.ate(onset + 120);
      await page.keyboard.down(k);
      await rel.ate(onset + 250);
      await page.keyboard.down(k);
      await rel.ate(onset + 300);
      await page.keyboard.up(k);
    },
    esperado: () => ({ acertos: 1, erros: 0, tempos: [120] }),
  },
  {
    caso: 'one answer per stimulus: a second press on it counts nothing',
    async agir(page, rel, onset, tecla) {
      const k = tecla === ' ' ? 'Space' : tecla;
      await rel.ate(onset + 200);
      await page.keyboard.press(k);
      await rel.ate(onset + 350);
      await page.keyboard.press(k);
    },
    esperado: () => ({ acertos: 1, erros: 0, tempos: [200] }),
  },
  {
    caso: 'the answering key has its default cancelled; another key passes untouched',
    async agir(page, rel, onset, tecla) {
      await espiarTeclas(page);
      await rel.ate(onset + 150);
      await page.keyboard.press('KeyX');
      await rel.ate(onset + 180);
      await page.keyboard.press(tecla === ' ' ? 'Space' : tecla);
    },
    esperado: (t, tecla) => ({ acertos: 1, erros: 0, tempos: [180],
      vistas: [{ key: 'x', cancelada: false }, ...(t.repassa ? [{ key: tecla, cancelada: true }] : [])] }),
    vistas: true,
  },
  {
    caso: 'before the second frame after the change a press counts from the change',
    quadros: true,
    async agir(page, rel, onset, tecla) {
      await rel.ate(onset + 4);
      await page.evaluate(() => window.__quadro());
      await rel.ate(onset + 9);
      await page.keyboard.press(tecla === ' ' ? 'Space' : tecla);
      await rel.ate(onset + 11);
      await page.evaluate(() => window.__quadro());
    },
    esperado: () => ({ acertos: 1, erros: 0, tempos: [9] }),
  },
  {
    caso: 'once the second frame is in, a visual stimulus counts from that frame',
    quadros: true,
    async agir(page, rel, onset, tecla) {
      await rel.ate(onset + 4);
      await page.evaluate(() => window.__quadro());
      await rel.ate(onset + 11);
      await page.evaluate(() => window.__quadro());
      await rel.ate(onset + 300);
      await page.keyboard.press(tecla === ' ' ? 'Space' : tecla);
    },
    esperado: (t) => ({ acertos: 1, erros: 0, tempos: [t.visual ? 289 : 300] }),
  },
];

for (const [nome, t] of Object.entries(TESTES)) {
  test.describe(nome, () => {
    for (const c of CASOS) {
      test(c.caso, async ({ page, openPage }) => {
        const { pageErrors } = await abrirTeste(page, openPage, c.quadros
          ? { tela: t.tela, quadros: false, antes: QUADROS_A_MAO } : { tela: t.tela });
        const rel = relogio(page);
        const { onset, tecla } = await t.ate(page, rel);
        await c.agir(page, rel, onset, tecla);
        if (t.fechar) await t.fechar(page, rel, onset);
        const r = await page.evaluate(t.estado);
        if (c.vistas) r.vistas = await page.evaluate(() => window.__vistas);
        expect(r).toEqual(c.esperado(t, tecla));
        expect(pageErrors).toEqual([]);
      });
    }
  });
}
