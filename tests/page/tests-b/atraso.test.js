// A press is judged against the stimulus that was on screen at its own time stamp. Here the
// press is stamped 4 ms before the change that follows a target (the next stimulus, or the
// close of concentrada's answer window) and handled only after the change, as when the
// event waited in the queue behind a late timer: it answers the target, which is then no
// omission, and counts nothing on what came after. One table across the five tests.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, relogio } = require('../tests-a/apoio');
const { ateOEstimulo } = require('./ate-o-estimulo');

const TECLAS = {
  ' ': { key: ' ', code: 'Space', keyCode: 32 },
  Enter: { key: 'Enter', code: 'Enter', keyCode: 13 },
  ArrowLeft: { key: 'ArrowLeft', code: 'ArrowLeft' },
  ArrowRight: { key: 'ArrowRight', code: 'ArrowRight' },
  ArrowUp: { key: 'ArrowUp', code: 'ArrowUp' },
  ArrowDown: { key: 'ArrowDown', code: 'ArrowDown' },
};

// Each test: the target it is brought to (ate-o-estimulo.js: its onset and the change after
// it, from the origin of `rel`, and the key that answers it), what its counts are, and what
// the late press leaves.
// dividida's two rows: the figure or the tone, each with the counts of its own channel.
const dividida = (alvo, estado) => ({
  ...ateOEstimulo('dividida', { alvo }),
  estado,
  esperado: { acertos: 1, erros: 0, omissoes: 0, tempos: [1996] },
});

const CASOS = {
  concentrada: {
    ...ateOEstimulo('concentrada'),
    estado: () => ({
      acertos: trialDataConc.filter((t) => t.correct).length, erros: trialDataConc.filter((t) => t.error).length,
      omissoes: trialDataConc.filter((t) => t.omitted).length, tempos: trialDataConc.filter((t) => t.rt !== null).map((t) => t.rt),
    }),
    esperado: { acertos: 1, erros: 0, omissoes: 0, tempos: [1496] },
  },
  seletiva: {
    ...ateOEstimulo('seletiva'),
    estado: () => ({ acertos: acertosSeletiva, erros: errosSeletiva, omissoes: omissoesSeletiva, tempos: temposReacaoSeletiva }),
    esperado: { acertos: 1, erros: 0, omissoes: 0, tempos: [996] },
  },
  dividida: dividida('triangulo', () => ({ acertos: acertosVisuaisDividida, erros: errosVisuaisDividida + errosAuditivosDividida,
    omissoes: omissoesVisuaisDividida, tempos: temposReacaoVisuaisDividida })),
  'dividida (tom)': dividida('tom', () => ({ acertos: acertosAuditivosDividida, erros: errosVisuaisDividida + errosAuditivosDividida,
    omissoes: omissoesAuditivasDividida, tempos: temposReacaoAuditivosDividida })),
  alternada: {
    // a colour target, the pair after it a non-target
    ...ateOEstimulo('alternada', { tipo: 'cor' }),
    estado: () => ({ acertos: totalAcertos, erros: totalErros, omissoes: totalOmissoes, omissoesCor, acertosCor, tempos: temposReacaoAlternada }),
    esperado: { acertos: 1, erros: 0, omissoes: 0, omissoesCor: 0, acertosCor: 1, tempos: [996] },
  },
  sustentada: {
    // 1500 ms (the shortest interval) after the target
    ...ateOEstimulo('sustentada', { intervaloApos: 1500 }),
    estado: () => ({ acertos: acertos + acertosComprometidos, erros: respostasImpulsivas + respostasOpositorias,
      negligencias, omissoes, tempos: temposReacaoSustentada }),
    // 1496 ms is past the band's hit and impaired-hit limits: a late answer to the target
    // (neglect), never an omission, and nothing on the stimulus after it
    esperado: { acertos: 0, erros: 0, negligencias: 1, omissoes: 0, tempos: [] },
  },
};

for (const [nome, c] of Object.entries(CASOS)) {
  test(`${nome}: a press stamped 4 ms before the change after a target and handled after it answers the target`, async ({ page, openPage }) => {
    const { pageErrors } = await abrirTeste(page, openPage, { tela: c.tela });
    const rel = relogio(page);
    const { onset, troca, tecla } = await c.ate(page, rel);
    await rel.ate(onset);
    const antes = await page.evaluate(c.estado);
    await rel.ate(troca - 4);
    await page.evaluate((init) => {
      window.__atrasado = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      Object.defineProperty(window.__atrasado, 'timeStamp', { value: performance.now() });
    }, TECLAS[tecla]);
    // the change comes first, then the press is handled
    await rel.ate(troca);
    await page.evaluate(() => document.dispatchEvent(window.__atrasado));
    // past every check of the target (sustentada counts its omission 2 s after the onset)
    await rel.ate(troca + 600);
    const depois = await page.evaluate(c.estado);
    const r = { ...depois };
    for (const k of Object.keys(depois)) {
      r[k] = Array.isArray(depois[k]) ? depois[k].slice(antes[k].length) : depois[k] - antes[k];
    }
    expect(r).toEqual(c.esperado);
    expect(pageErrors).toEqual([]);
  });
}
