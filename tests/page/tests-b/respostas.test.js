// How a key press becomes an answer, one table across the five tests: a press stamped
// before the onset, a held key (marked as repeating, or repeating as a keyup and a keydown
// a moment apart, as X delivers some repeats), a second press, which keys are taken, and
// the onset at the second animation frame after the stimulus is put on the screen. Then
// the named key handlers of four tests called straight with a key event.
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
// dividida's handler takes both keys, so both of its rows count every answer.
const manipuladorDividida = {
  manipulador: 'processarRespostaDividida', alheias: [{ key: 'x', code: 'KeyX' }, { key: 'ArrowLeft', code: 'ArrowLeft' }],
  contagens: () => ({
    acertos: acertosVisuaisDividida + acertosAuditivosDividida, erros: errosVisuaisDividida + errosAuditivosDividida,
    tempos: temposReacaoVisuaisDividida.concat(temposReacaoAuditivosDividida),
    marcado: respostaVisualDetectada || respostaAuditivaDetectada,
  }),
};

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
    manipulador: 'checkResponse', alheias: [{ key: 'a', code: 'KeyA' }, { key: 'Enter', code: 'Enter' }],
    contagens: () => ({ acertos: acertosSeletiva, erros: errosSeletiva, tempos: temposReacaoSeletiva, marcado: respondeuAnimalAnterior }),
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
    ...manipuladorDividida,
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
    ...manipuladorDividida,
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
    manipulador: 'processarTecla', alheias: [{ key: 'x', code: 'KeyX', keyCode: 88 }, { key: 'Enter', code: 'Enter', keyCode: 13 }],
    contagens: () => ({ acertos: totalAcertos, erros: totalErros, tempos: temposReacaoAlternada, marcado: !aguardandoResposta }),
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
    manipulador: 'processarRespostaSustentada', alheias: [{ key: 'a', code: 'KeyA' }, { key: 'Enter', code: 'Enter' }],
    contagens: () => ({
      acertos: acertos + acertosComprometidos, erros: respostasImpulsivas + respostasOpositorias + negligencias,
      tempos: temposReacaoSustentada, marcado: respostaDetectadaSustentada,
    }),
  },
};

// Records, for every keydown that reaches the window, whether its default was cancelled.
async function espiarTeclas(page) {
  await page.evaluate(() => {
    window.__vistas = [];
    window.addEventListener('keydown', (e) => window.__vistas.push({ key: e.key, cancelada: e.defaultPrevented }));
  });
}

// What the presses after `antes` (a reading of the test's `estado`) added to it.
function desde(antes, depois) {
  return { ...depois, acertos: depois.acertos - antes.acertos, erros: depois.erros - antes.erros,
    tempos: depois.tempos.slice(antes.tempos.length) };
}

// The key held from just before the onset, released at onset + 100 and pressed again
// `reaperto` ms later. What the press before the onset did (an answer to the stimulus
// before, in some tests) is left out: only the presses on this stimulus are counted.
function soltaEAperta(reaperto) {
  return async (page, rel, onset, tecla, t) => {
    const k = tecla === ' ' ? 'Space' : tecla;
    await rel.ate(onset - 50);
    await page.keyboard.down(k);
    await rel.ate(onset);
    const antes = await page.evaluate(t.estado);
    await rel.ate(onset + 100);
    await page.keyboard.up(k);
    await rel.ate(onset + 100 + reaperto);
    await page.keyboard.down(k);
    await rel.ate(onset + 300);
    await page.keyboard.up(k);
    return antes;
  };
}

const CASOS = [
  {
    // (what it does to the stimulus before is in atraso.test.js; here only this stimulus counts)
    caso: 'a press stamped before the onset and delivered after it is no answer to this stimulus; a real one then counts',
    async agir(page, rel, onset, tecla, t) {
      await rel.ate(onset - 5);
      await page.evaluate((key) => {
        window.__atrasado = new KeyboardEvent('keydown', { key, code: key === ' ' ? 'Space' : key, keyCode: key === ' ' ? 32 : 0, bubbles: true, cancelable: true });
        Object.defineProperty(window.__atrasado, 'timeStamp', { value: performance.now() });
      }, tecla);
      await rel.ate(onset);
      await page.evaluate(() => document.dispatchEvent(window.__atrasado));
      const antes = await page.evaluate(t.estado);
      await rel.ate(onset + 400);
      await page.keyboard.press(tecla === ' ' ? 'Space' : tecla);
      return antes;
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
    caso: 'a keyup and a keydown of the held key 1 ms apart are its repeat: no answer',
    agir: soltaEAperta(1),
    esperado: () => ({ acertos: 0, erros: 0, tempos: [] }),
  },
  {
    caso: 'released and pressed again 80 ms later is a new press: it answers, timed from the onset',
    agir: soltaEAperta(80),
    esperado: () => ({ acertos: 1, erros: 0, tempos: [180] }),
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
        const antes = await c.agir(page, rel, onset, tecla, t);
        if (t.fechar) await t.fechar(page, rel, onset);
        const lido = await page.evaluate(t.estado);
        const r = antes ? desde(antes, lido) : lido;
        if (c.vistas) r.vistas = await page.evaluate(() => window.__vistas);
        expect(r).toEqual(c.esperado(t, tecla));
        expect(pageErrors).toEqual([]);
      });
    }
  });
}

// The key handlers by their names, called straight with a key event, as another script
// may call them: the same rules as a real press, with the time taken from the event.
// `contagens` reads all that a handler may count on the current stimulus, and whether
// the stimulus is marked as answered.
const PROPRIAS = { ' ': { key: ' ', code: 'Space', keyCode: 32 }, Enter: { key: 'Enter', code: 'Enter', keyCode: 13 } };

// Makes a keydown event now (stamped with the clock) and keeps it as window.__eventos[nome].
function criarEvento(page, nome, init) {
  return page.evaluate(([n, i]) => {
    window.__eventos = window.__eventos || {};
    const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...i });
    Object.defineProperty(e, 'timeStamp', { value: performance.now() });
    window.__eventos[n] = e;
  }, [nome, init]);
}

// Hands the kept event to the handler and tells whether its default was cancelled.
function chamar(page, manipulador, nome) {
  return page.evaluate(([m, n]) => {
    const e = window.__eventos[n];
    window[m](e);
    return e.defaultPrevented;
  }, [manipulador, nome]);
}

// The key's keyup, stamped now, dispatched on the document as the window system's is.
function soltar(page, init) {
  return page.evaluate((i) => {
    const e = new KeyboardEvent('keyup', { bubbles: true, cancelable: true, ...i });
    Object.defineProperty(e, 'timeStamp', { value: performance.now() });
    document.dispatchEvent(e);
  }, init);
}

// The key's keyup at onset + 100, then its keydown `ms` later handed to the handler.
function aposSoltura(ms) {
  return async (page, rel, onset, t, tecla) => {
    await rel.ate(onset + 100);
    await soltar(page, PROPRIAS[tecla]);
    await rel.ate(onset + 100 + ms);
    await criarEvento(page, 'propria', PROPRIAS[tecla]);
    return [await chamar(page, t.manipulador, 'propria')];
  };
}

const CASOS_MANIPULADOR = [
  {
    caso: 'a key the test does not take counts nothing and keeps its default',
    async agir(page, rel, onset, t) {
      const canceladas = [];
      for (const [i, alheia] of t.alheias.entries()) {
        await rel.ate(onset + 100 + 50 * i);
        await criarEvento(page, `alheia${i}`, alheia);
        canceladas.push(await chamar(page, t.manipulador, `alheia${i}`));
      }
      return canceladas;
    },
    esperado: (t) => ({ acertos: 0, erros: 0, tempos: [], marcado: false, canceladas: t.alheias.map(() => false) }),
  },
  {
    caso: "the test's own key counts as one press, timed from the event",
    async agir(page, rel, onset, t, tecla) {
      await rel.ate(onset + 150);
      await criarEvento(page, 'propria', PROPRIAS[tecla]);
      await rel.ate(onset + 200);
      return [await chamar(page, t.manipulador, 'propria')];
    },
    esperado: () => ({ acertos: 1, erros: 0, tempos: [150], marcado: true, canceladas: [true] }),
  },
  {
    caso: "a held key counts once: its repeats count nothing, a fresh press then counts",
    async agir(page, rel, onset, t, tecla) {
      const canceladas = [];
      await rel.ate(onset + 100);
      await criarEvento(page, 'repeticao', { ...PROPRIAS[tecla], repeat: true });
      canceladas.push(await chamar(page, t.manipulador, 'repeticao'));
      await rel.ate(onset + 250);
      await criarEvento(page, 'nova', PROPRIAS[tecla]);
      canceladas.push(await chamar(page, t.manipulador, 'nova'));
      return canceladas;
    },
    esperado: () => ({ acertos: 1, erros: 0, tempos: [250], marcado: true, canceladas: [true, true] }),
  },
  {
    caso: "a keydown 1 ms after the key's own keyup is the held key repeating: it counts nothing",
    agir: aposSoltura(1),
    esperado: () => ({ acertos: 0, erros: 0, tempos: [], marcado: false, canceladas: [true] }),
  },
  {
    caso: "a keydown 80 ms after the key's own keyup is a new press: it counts",
    agir: aposSoltura(80),
    esperado: () => ({ acertos: 1, erros: 0, tempos: [180], marcado: true, canceladas: [true] }),
  },
];

for (const [nome, t] of Object.entries(TESTES).filter(([, x]) => x.manipulador)) {
  test.describe(`${nome}: ${t.manipulador}(event)`, () => {
    for (const c of CASOS_MANIPULADOR) {
      test(c.caso, async ({ page, openPage }) => {
        const { pageErrors } = await abrirTeste(page, openPage, { tela: t.tela });
        const rel = relogio(page);
        const { onset, tecla } = await t.ate(page, rel);
        const canceladas = await c.agir(page, rel, onset, t, tecla);
        const r = { ...(await page.evaluate(t.contagens)), canceladas };
        expect(r).toEqual(c.esperado(t));
        expect(pageErrors).toEqual([]);
      });
    }
  });
}
