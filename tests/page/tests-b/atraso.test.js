// A press is judged against the stimulus that was on screen at its own time stamp. Here the
// press is stamped 4 ms before the change that follows a target (the next stimulus, or the
// close of concentrada's answer window) and handled only after the change, as when the
// event waited in the queue behind a late timer: it answers the target, which is then no
// omission, and counts nothing on what came after. One table across the five tests.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, relogio } = require('../tests-a/apoio');

const TECLAS = {
  ' ': { key: ' ', code: 'Space', keyCode: 32 },
  Enter: { key: 'Enter', code: 'Enter', keyCode: 13 },
  ArrowLeft: { key: 'ArrowLeft', code: 'ArrowLeft' },
  ArrowRight: { key: 'ArrowRight', code: 'ArrowRight' },
  ArrowUp: { key: 'ArrowUp', code: 'ArrowUp' },
  ArrowDown: { key: 'ArrowDown', code: 'ArrowDown' },
};

// Each test: how to reach a target (its onset and the change after it, from the origin of
// `rel`, and the key that answers it), what its counts are, and what the late press leaves.
const CASOS = {
  concentrada: {
    tela: 'testeConcentrada',
    async ate(page, rel) {
      await page.click('#startConcentrada');
      await page.keyboard.press('Space');
      rel.marcar();
      const alvo = await page.evaluate(() => trialsConc[0].target);
      // lines at 500 ms, answer window of 1500 ms
      return { onset: 500, troca: 2000, tecla: { left: 'ArrowLeft', right: 'ArrowRight', top: 'ArrowUp', bottom: 'ArrowDown' }[alvo] };
    },
    estado: () => ({
      acertos: trialDataConc.filter((t) => t.correct).length, erros: trialDataConc.filter((t) => t.error).length,
      omissoes: trialDataConc.filter((t) => t.omitted).length, tempos: trialDataConc.filter((t) => t.rt !== null).map((t) => t.rt),
    }),
    esperado: { acertos: 1, erros: 0, omissoes: 0, tempos: [1496] },
  },
  seletiva: {
    tela: 'testeSeletiva',
    async ate(page, rel) {
      await page.evaluate(() => { animais = ['leao']; });
      await page.click('#startSeletiva');
      await page.locator('#instrucoesSeletiva button').click();
      rel.marcar();
      const intervalo = await page.evaluate(() => CONFIG_SELETIVA.intervaloAnimal);
      return { onset: 8000, troca: 8000 + intervalo, tecla: ' ' };
    },
    estado: () => ({ acertos: acertosSeletiva, erros: errosSeletiva, omissoes: omissoesSeletiva, tempos: temposReacaoSeletiva }),
    esperado: { acertos: 1, erros: 0, omissoes: 0, tempos: [996] },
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
      return { onset: i * 2000, troca: (i + 1) * 2000, tecla: ' ' };
    },
    estado: () => ({ acertos: acertosVisuaisDividida, erros: errosVisuaisDividida + errosAuditivosDividida,
      omissoes: omissoesVisuaisDividida, tempos: temposReacaoVisuaisDividida }),
    esperado: { acertos: 1, erros: 0, omissoes: 0, tempos: [1996] },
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
      return { onset: i * 2000, troca: (i + 1) * 2000, tecla: 'Enter' };
    },
    estado: () => ({ acertos: acertosAuditivosDividida, erros: errosVisuaisDividida + errosAuditivosDividida,
      omissoes: omissoesAuditivasDividida, tempos: temposReacaoAuditivosDividida }),
    esperado: { acertos: 1, erros: 0, omissoes: 0, tempos: [1996] },
  },
  alternada: {
    tela: 'paginaTesteAlternado',
    async ate(page, rel) {
      await page.click('#iniciarAlternado');
      await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
      rel.marcar();
      await rel.ate(6500);
      rel.marcar();
      // a colour target, the pair after it a non-target
      const p = await page.evaluate(() => sequenciaTeste.indexOf('cor'));
      return { onset: p * 1000, troca: (p + 1) * 1000, tecla: ' ' };
    },
    estado: () => ({ acertos: totalAcertos, erros: totalErros, omissoes: totalOmissoes, omissoesCor, acertosCor, tempos: temposReacaoAlternada }),
    esperado: { acertos: 1, erros: 0, omissoes: 0, omissoesCor: 0, acertosCor: 1, tempos: [996] },
  },
  sustentada: {
    tela: 'testeSustentada',
    async ate(page, rel) {
      // whole-ms intervals, and 1500 ms (the shortest) after the chosen target
      await page.evaluate(() => {
        const original = gerarSequenciaEstimulosSustentada;
        window.gerarSequenciaEstimulosSustentada = () => {
          original();
          intervalosAleatoriosSustentada = intervalosAleatoriosSustentada.map(Math.round);
          intervalosAleatoriosSustentada[sequenciaEstimulosSustentada.indexOf('alvo', 1)] = 1500;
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
      return { onset, troca: onset + 1500, tecla: ' ' };
    },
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
