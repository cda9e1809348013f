// How each of the five tests is brought from its start to a chosen stimulus, on the
// screen `tela` opened by abrirTeste and the clock walker `relogio` (tests-a/apoio.js).
// `ate(page, rel)` clicks the test's start, walks the clock through its instructions and
// countdown, leaves the origin of `rel` at its first stimulus and returns, from there, the
// onset of the chosen stimulus, the change after it (the next stimulus, or the close of
// concentrada's answer window) and the key that answers it.

const TECLA_DA_SETA = { left: 'ArrowLeft', right: 'ArrowRight', top: 'ArrowUp', bottom: 'ArrowDown' };

const TESTES = {
  // The first trial's lines, at 500 ms, with an answer window of 1500 ms.
  concentrada: () => ({
    tela: 'testeConcentrada',
    async ate(page, rel) {
      await page.click('#startConcentrada');
      await page.keyboard.press('Space');
      rel.marcar();
      const alvo = await page.evaluate(() => trialsConc[0].target);
      return { onset: 500, troca: 2000, tecla: TECLA_DA_SETA[alvo] };
    },
  }),
  // Every animal a lion: `leao` counts from 0, the first of them 8 s after the instructions.
  seletiva: ({ leao = 0 } = {}) => ({
    tela: 'testeSeletiva',
    async ate(page, rel) {
      await page.evaluate(() => { animais = ['leao']; });
      await page.click('#startSeletiva');
      await page.locator('#instrucoesSeletiva button').click();
      rel.marcar();
      const intervalo = await page.evaluate(() => CONFIG_SELETIVA.intervaloAnimal);
      const onset = 8000 + leao * intervalo;
      return { onset, troca: onset + intervalo, tecla: ' ' };
    },
  }),
  // The first triangle, answered with the space bar, or the first 400 Hz tone, with Enter.
  dividida: ({ alvo = 'triangulo' } = {}) => ({
    tela: 'testeDividida',
    async ate(page, rel) {
      await page.click('#iniciarDividida');
      await rel.ate(150);
      await page.click('#iniciarTesteDivididaAposInstrucoes');
      rel.marcar();
      await rel.ate(5500);
      rel.marcar();
      const i = await page.evaluate((tom) => sequenciaEstimulosDividida.findIndex(
        (s) => (tom ? s.som === 400 : s.figura === 'triangulo')), alvo === 'tom');
      return { onset: i * 2000, troca: (i + 1) * 2000, tecla: alvo === 'tom' ? 'Enter' : ' ' };
    },
  }),
  // The first pair of the kind `tipo` ('cor', ...), or the first target of any kind.
  alternada: ({ tipo } = {}) => ({
    tela: 'paginaTesteAlternado',
    async ate(page, rel) {
      await page.click('#iniciarAlternado');
      await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
      rel.marcar();
      await rel.ate(6500);
      rel.marcar();
      const p = await page.evaluate((t) => sequenciaTeste.findIndex((s) => (t ? s === t : s !== 'none')), tipo);
      return { onset: p * 1000, troca: (p + 1) * 1000, tecla: ' ' };
    },
  }),
  // The first target after the first stimulus. Whole-ms intervals, so that its onset is
  // known to the millisecond; `intervaloApos` sets the interval that follows it.
  sustentada: ({ intervaloApos } = {}) => ({
    tela: 'testeSustentada',
    async ate(page, rel) {
      await page.evaluate((apos) => {
        const original = gerarSequenciaEstimulosSustentada;
        window.gerarSequenciaEstimulosSustentada = () => {
          original();
          intervalosAleatoriosSustentada = intervalosAleatoriosSustentada.map(Math.round);
          if (apos !== null) intervalosAleatoriosSustentada[sequenciaEstimulosSustentada.indexOf('alvo', 1)] = apos;
          return sequenciaEstimulosSustentada;
        };
      }, intervaloApos === undefined ? null : intervaloApos);
      await page.click('#iniciarSustentada');
      await rel.ate(1000);
      await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
      rel.marcar();
      await rel.ate(5000);
      rel.marcar();
      const { onset, apos } = await page.evaluate(() => {
        const i = sequenciaEstimulosSustentada.indexOf('alvo', 1);
        return { onset: intervalosAleatoriosSustentada.slice(0, i).reduce((a, b) => a + b, 0),
          apos: intervalosAleatoriosSustentada[i] };
      });
      return { onset, troca: onset + apos, tecla: ' ' };
    },
  }),
};

// { tela, ate } of the test `nome`, brought to the stimulus `opcoes` choose.
function ateOEstimulo(nome, opcoes) {
  return TESTES[nome](opcoes);
}

module.exports = { ateOEstimulo };
