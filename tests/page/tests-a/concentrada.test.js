// Concentrated attention: whole runs under the fake clock, the record, the stop paths.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, media, linhasDesde } = require('./apoio');

const CERTA = { left: 'ArrowLeft', right: 'ArrowRight', top: 'ArrowUp', bottom: 'ArrowDown' };
const OUTRO_LADO = { left: 'ArrowRight', right: 'ArrowLeft', top: 'ArrowDown', bottom: 'ArrowUp' };
const OUTRO_EIXO = { horizontal: 'ArrowUp', vertical: 'ArrowLeft' };

const CAMPOS = ['acertos', 'erros', 'omissoes', 'totalTentativas', 'taxaAcerto', 'tempoMedio', 'variabilidadeRT',
  'temposReacao', 'duracaoTeste', 'faixaEtaria', 'diferenciaLinhas', 'janelaResposta', 'abandonado', 'statusTeste'];

async function iniciar(page) {
  await page.click('#startConcentrada');
  return page.evaluate(() => trialsConc.map((t) => ({ ...t })));
}

// One trial, from its fixation to the end of its blank; `passo` says what the patient does.
// Times are ms after the pair's onset (negative: during the fixation; beyond the window: blank).
async function tentativa(page, cfg, acoes) {
  const fix = cfg.fixationDuration;
  const fim = cfg.responseWindow + cfg.blankDuration;
  const linha = [...acoes].sort((a, b) => a.t - b.t);
  let agora = -fix;
  for (const a of linha) {
    if (a.t > agora) { await page.clock.runFor(a.t - agora); agora = a.t; }
    if (a.tipo === 'down') await page.keyboard.down(a.tecla);
    else if (a.tipo === 'up') await page.keyboard.up(a.tecla);
    else await page.keyboard.press(a.tecla);
  }
  await page.clock.runFor(fim - agora);
}

test.describe('whole runs', () => {
  test('adult run with scripted answers: every count, time and field as the answers give', async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: 'testeConcentrada' });
    const trials = await iniciar(page);
    const cfg = await page.evaluate(() => CONFIG_CONC);
    expect(trials.filter((t) => t.type === 'horizontal')).toHaveLength(30);
    expect(trials.filter((t) => t.type === 'vertical')).toHaveLength(30);

    await page.keyboard.press('Space');
    const esperado = [];
    for (let i = 0; i < trials.length; i++) {
      const { type, target } = trials[i];
      const caso = i % 7;
      let acoes; let resp = null; let rt = null;
      if (caso === 0) { acoes = [{ t: 300 + i, tecla: CERTA[target] }]; resp = CERTA[target]; rt = 300 + i; }
      else if (caso === 1) { acoes = [{ t: 420, tecla: OUTRO_LADO[target] }]; resp = OUTRO_LADO[target]; rt = 420; }
      else if (caso === 2) { acoes = [{ t: 510, tecla: OUTRO_EIXO[type] }]; resp = OUTRO_EIXO[type]; rt = 510; }
      else if (caso === 3) { acoes = []; }
      else if (caso === 4) {
        // only the first arrow counts; Space does nothing while the trials run
        acoes = [{ t: 250, tecla: CERTA[target] }, { t: 400, tecla: OUTRO_LADO[target] }, { t: 450, tecla: 'Space' }];
        resp = CERTA[target]; rt = 250;
      } else if (caso === 5) {
        // presses in the fixation and in the blank are not seen
        acoes = [{ t: -200, tecla: CERTA[target] }, { t: cfg.responseWindow + 100, tecla: CERTA[target] }];
      } else {
        // a key held from the fixation on is one press, not an answer to the pair
        acoes = [{ t: -100, tipo: 'down', tecla: OUTRO_LADO[target] }, { t: 200, tipo: 'down', tecla: OUTRO_LADO[target] },
          { t: 300, tipo: 'up', tecla: OUTRO_LADO[target] }, { t: 700, tecla: CERTA[target] }];
        resp = CERTA[target]; rt = 700;
      }
      await tentativa(page, cfg, acoes);
      const correct = resp === CERTA[target] ? 1 : 0;
      esperado.push({ trial: i + 1, type, target, response: resp, rt, correct, error: resp !== null && !correct ? 1 : 0, omitted: resp === null });
    }

    const { dados, registro, chaves, rodando } = await page.evaluate(() => ({
      dados: trialDataConc, registro: resultadosQOA.concentrada, chaves: Object.keys(resultadosQOA.concentrada), rodando: isTestRunningConc,
    }));
    expect(dados).toEqual(esperado);
    expect(rodando).toBe(false);
    const tempos = esperado.filter((e) => e.rt !== null).map((e) => e.rt);
    const acertos = esperado.filter((e) => e.correct).length;
    expect(chaves).toEqual(CAMPOS);
    expect(registro).toEqual({
      acertos,
      erros: esperado.filter((e) => e.error).length,
      omissoes: esperado.filter((e) => e.omitted).length,
      totalTentativas: 60,
      taxaAcerto: expect.closeTo(acertos / 60 * 100, 9),
      tempoMedio: expect.closeTo(media(tempos), 9),
      // population SD of the 43 scripted times
      variabilidadeRT: expect.closeTo(151.9742869145307, 9),
      temposReacao: tempos,
      duracaoTeste: 156,
      faixaEtaria: 'adulto',
      diferenciaLinhas: 6,
      janelaResposta: 1500,
      abandonado: false,
      statusTeste: 'CONCLUÍDO',
    });

    const analise = linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO CONCENTRADA');
    expect(analise.slice(0, 5)).toEqual([
      '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO CONCENTRADA',
      `📊 Acurácia: ${(acertos / 60 * 100).toFixed(1)}%`,
      `⏱️ Tempo médio: ${Math.round(media(tempos))}ms`,
      '📈 Variabilidade: 152ms',
      '🎂 Faixa: adulto | Diferença: 6px | Janela: 1500ms',
    ]);
    expect(analise).toContain('🔍 HIPÓTESE CLÍNICA:');
    expect(analise).toContain('📌 PERFIL: Déficit de discriminação visual');

    // the way on comes 4 s after the finish, on this screen
    await page.clock.runFor(3900);
    await expect(page.locator('#proximoTesteDinamico')).toHaveCount(0);
    await page.clock.runFor(100);
    await expect(page.locator('#testeConcentrada #proximoTesteDinamico')).toHaveText('Próximo Teste');
    expect(pageErrors).toEqual([]);
  });

  test('child run: 40 trials of 3400 ms, 20 of each type, unanswered trials are omissions', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeConcentrada', dataNascimento: '2018-01-01' });
    const trials = await iniciar(page);
    expect(trials.filter((t) => t.type === 'horizontal')).toHaveLength(20);
    expect(trials.filter((t) => t.type === 'vertical')).toHaveLength(20);
    await page.keyboard.press('Space');
    await page.clock.runFor(40 * 3400 - 1);
    expect(await page.evaluate(() => [trialDataConc.length, testeJaFinalizadoConc])).toEqual([40, false]);
    await page.clock.runFor(1);
    const r = await page.evaluate(() => resultadosQOA.concentrada);
    expect(r).toMatchObject({
      acertos: 0, erros: 0, omissoes: 40, totalTentativas: 40, taxaAcerto: 0, tempoMedio: 0, variabilidadeRT: 0,
      temposReacao: [], duracaoTeste: 136, faixaEtaria: 'crianca', diferenciaLinhas: 12, janelaResposta: 2000, statusTeste: 'CONCLUÍDO',
    });
    const dados = await page.evaluate(() => trialDataConc);
    expect(dados.every((d) => d.rt === null && d.response === null && d.omitted === true && d.error === 0)).toBe(true);
  });

  test('the pair stays up for the whole window after an answer, and one answer gives variability 0', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeConcentrada', dataNascimento: '1950-01-01' });
    const trials = await iniciar(page);
    await page.keyboard.press('Space');
    await page.clock.runFor(600 + 100);
    await page.keyboard.press(CERTA[trials[0].target]);
    // 2499 ms after onset nothing is recorded yet; at 2500 the window closes
    await page.clock.runFor(2399);
    expect(await page.evaluate(() => trialDataConc.length)).toBe(0);
    await page.clock.runFor(1);
    expect(await page.evaluate(() => trialDataConc.length)).toBe(1);
    await page.evaluate(() => pararTesteConcentrada());
    const r = await page.evaluate(() => window.resultadosConcentrada);
    expect(r).toMatchObject({ acertos: 1, totalTentativas: 1, taxaAcerto: 100, tempoMedio: 100, variabilidadeRT: 0, temposReacao: [100], faixaEtaria: 'idoso', statusTeste: 'ABANDONADO', abandonado: true });
  });
});

test.describe('what the canvas shows', () => {
  // Records every text and stroke drawn on a 2D context.
  async function gravarDesenho(page) {
    await page.evaluate(() => {
      const P = CanvasRenderingContext2D.prototype;
      window.__desenho = [];
      const fill = P.fillText;
      P.fillText = function (texto, x, y) { __desenho.push({ texto, x, y, font: this.font, cor: this.fillStyle }); return fill.apply(this, arguments); };
      const mover = P.moveTo; const linha = P.lineTo; let de = null;
      P.moveTo = function (x, y) { de = [x, y]; return mover.apply(this, arguments); };
      P.lineTo = function (x, y) { __desenho.push({ traco: [...de, x, y], largura: this.lineWidth, cor: this.strokeStyle }); return linha.apply(this, arguments); };
    });
  }
  const tirar = (page) => page.evaluate(() => __desenho.splice(0));

  test('instructions, fixation, pairs and congratulation are drawn where and as written', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeConcentrada' });
    await gravarDesenho(page);
    const trials = await iniciar(page);
    const LINHAS = ['ATENÇÃO CONCENTRADA', '', 'Você verá pares de linhas brevemente.', 'Uma será ligeiramente mais longa que a outra.', '',
      'Sua tarefa é indicar QUAL LINHA É MAIS LONGA', 'usando as TECLAS DE SETA do teclado:', '',
      '←  = LINHA da ESQUERDA', '→  = LINHA da DIREITA', '↑  = LINHA de CIMA', '↓  = LINHA de BAIXO', '',
      'Responda assim que perceber.', 'O teste tem 60 tentativas.', '', 'PRESSIONE ESPAÇO PARA COMEÇAR'];
    expect(await tirar(page)).toEqual(LINHAS.map((texto, i) => ({
      texto, x: 400, y: 80 + 30 * i,
      font: i === 0 ? 'bold 24px Arial' : i === LINHAS.length - 1 ? 'bold 20px Arial' : '18px Arial',
      cor: i === LINHAS.length - 1 ? '#007bff' : '#000000',
    })));

    await page.keyboard.press('Space');
    const fixacao = [[388, 300, 412, 300], [400, 288, 400, 312]];
    expect((await tirar(page)).map((d) => d.traco)).toEqual(fixacao);
    // the first horizontal and the first vertical pair: the target is 106 px, the other 100 px
    const PARES = {
      left: [[310, 247, 310, 353], [490, 250, 490, 350]], right: [[310, 250, 310, 350], [490, 247, 490, 353]],
      top: [[347, 210, 453, 210], [350, 390, 450, 390]], bottom: [[350, 210, 450, 210], [347, 390, 453, 390]],
    };
    const vistos = new Set();
    for (let i = 0; i < trials.length && vistos.size < 2; i++) {
      await page.clock.runFor(500);
      const par = await tirar(page);
      if (!vistos.has(trials[i].type)) {
        vistos.add(trials[i].type);
        expect(par, `${trials[i].type} ${trials[i].target}`).toEqual(PARES[trials[i].target].map((traco) => ({ traco, largura: 3, cor: '#000000' })));
      }
      await page.clock.runFor(1500 + 600);
      expect((await tirar(page)).map((d) => d.traco)).toEqual(fixacao);
    }

    await page.evaluate(() => pararTesteConcentrada());
    expect(await tirar(page)).toEqual([
      { texto: 'Parabéns!', x: 400, y: 260, font: 'bold 32px Arial', cor: '#000000' },
      { texto: 'Você terminou este teste!', x: 400, y: 320, font: '20px Arial', cor: '#000000' },
    ]);
  });
});

test.describe('start guard and stop paths', () => {
  test('without a birth date the test refuses to start and stays idle', async ({ page, openPage }) => {
    const { dialogs } = await abrirTeste(page, openPage, { tela: 'testeConcentrada', dataNascimento: null });
    await page.click('#startConcentrada');
    expect(dialogs).toEqual([{ type: 'alert', message: 'Por favor, preencha a data de nascimento.' }]);
    expect(await page.evaluate(() => [isTestRunningConc, CONFIG_CONC, document.querySelectorAll('#quadroConcentrada canvas').length])).toEqual([false, null, 0]);
    await expect(page.locator('#startConcentrada')).toBeVisible();
  });

  test('stop while the instructions wait for Space: a zero record marked as shown no stimulus, no partial, way on at once', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeConcentrada' });
    await iniciar(page);
    await expect(page.locator('#startConcentrada')).toBeHidden();
    expect(await page.evaluate(() => isTestRunningConc)).toBe(true);
    await page.evaluate(() => pararTeste());
    const r = await page.evaluate(() => ({ reg: resultadosQOA.concentrada, log: historicoExecucoes.concentrada }));
    expect(r.reg).toEqual({
      acertos: 0, erros: 0, omissoes: 0, totalTentativas: 0, taxaAcerto: 0, tempoMedio: 0, variabilidadeRT: 0, temposReacao: [],
      duracaoTeste: 0, faixaEtaria: 'adulto', diferenciaLinhas: 6, janelaResposta: 1500, abandonado: true, statusTeste: 'ABANDONADO',
      interrompido: true, semEstimulos: true,
    });
    expect(r.log).toBeUndefined();
    await expect(page.locator('#testeConcentrada #proximoTesteDinamico')).toHaveCount(1);
    expect(consoleLines).toContain('🛑 TESTE CONCENTRADA PARADO PELO USUÁRIO');
    expect(consoleLines).toContain('📌 PERFIL: Déficit de discriminação visual');
    // Space after the stop starts nothing
    await page.keyboard.press('Space');
    await page.clock.runFor(5000);
    expect(await page.evaluate(() => [window._concStartTime, trialDataConc.length])).toEqual([null, 0]);
  });

  test('stop in a response window records nothing further; a later finish call is ignored', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeConcentrada' });
    const trials = await iniciar(page);
    await page.keyboard.press('Space');
    await page.clock.runFor(500 + 200);
    await page.keyboard.press(CERTA[trials[0].target]);
    await page.clock.runFor(1300 + 600 + 500 + 100); // into the second trial's window
    await page.keyboard.press(OUTRO_LADO[trials[1].target]);
    await page.evaluate(() => pararTeste());
    await page.clock.runFor(10000);
    const r = await page.evaluate(() => ({
      dados: trialDataConc.length, reg: resultadosQOA.concentrada, log: historicoExecucoes.concentrada,
    }));
    expect(r.dados).toBe(1);
    expect(r.reg).toMatchObject({ acertos: 1, erros: 0, totalTentativas: 1, temposReacao: [200], statusTeste: 'ABANDONADO', abandonado: true, duracaoTeste: 3 });
    expect(r.log.map((e) => [e.motivo, e.dados.statusTeste, e.dados.totalTentativas])).toEqual([['PARADO', 'PARADO', 1]]);
    await page.evaluate(() => endTesteConcentrada());
    expect(consoleLines).toContain('⚠️ CONCENTRADA: endTest já foi chamado, ignorando...');
    expect(await page.evaluate(() => resultadosQOA.concentrada.statusTeste)).toBe('ABANDONADO');
  });

  test('skip during the instructions ends the test and leaves no listener behind', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeConcentrada' });
    await iniciar(page);
    await page.evaluate(() => {
      bypassarTestes();
    });
    await expect(page.locator('#testeConcentrada')).toBeHidden();
    await page.keyboard.press('Space');
    await page.clock.runFor(10000);
    const r = await page.evaluate(() => ({ inicio: window._concStartTime, n: trialDataConc.length, status: resultadosQOA.concentrada.statusTeste }));
    expect(r).toEqual({ inicio: null, n: 0, status: 'ABANDONADO' });
  });

  test('a hidden screen takes no key press', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeConcentrada' });
    const trials = await iniciar(page);
    await page.keyboard.press('Space');
    await page.clock.runFor(500 + 100);
    await page.evaluate(() => { document.getElementById('testeConcentrada').style.display = 'none'; });
    await page.keyboard.press(CERTA[trials[0].target]);
    await page.evaluate(() => { document.getElementById('testeConcentrada').style.display = 'block'; });
    await page.clock.runFor(1400);
    expect(await page.evaluate(() => trialDataConc[0])).toMatchObject({ response: null, omitted: true });
  });
});

test.describe('console profiles', () => {
  const CASOS = [
    { media: 650, desvio: 131, acc: 0.81, perfil: '📌 PERFIL: Risco de dificuldades associadas à dislexia' },
    { media: 780, desvio: 131, acc: 0.81, perfil: '📌 PERFIL: Risco de dificuldades associadas à dislexia' },
    { media: 781, desvio: 131, acc: 0.81, perfil: '✅ PERFIL: Atenção focal dentro do esperado para faixa adulto' },
    { media: 700, desvio: 130, acc: 0.9, perfil: '✅ PERFIL: Atenção focal dentro do esperado para faixa adulto' },
    { media: 700, desvio: 200, acc: 0.8, perfil: '✅ PERFIL: Atenção focal dentro do esperado para faixa adulto' },
    { media: 901, desvio: 181, acc: 0.74, perfil: '📌 PERFIL: Instabilidade atencional ampla' },
    { media: 901, desvio: 180, acc: 0.59, perfil: '📌 PERFIL: Déficit de discriminação visual' },
    { media: 300, desvio: 10, acc: 0, perfil: '📌 PERFIL: Déficit de discriminação visual' },
  ];
  test('adult thresholds give the profile of the first rule that holds', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage);
    for (const c of CASOS) {
      const antes = consoleLines.length;
      await page.evaluate(({ media, desvio, acc }) => {
        CONFIG_CONC = obterConfigConcentrada();
        gerarAnaliseCognitivaConcentrada(acc, media, desvio);
      }, c);
      await expect.poll(() => consoleLines.length).toBeGreaterThan(antes + 7);
      const linhas = consoleLines.slice(antes);
      expect(linhas, JSON.stringify(c)).toContain(c.perfil);
    }
  });
  test('a child profile names its band and thresholds', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { dataNascimento: '2018-01-01' });
    await page.evaluate(() => { CONFIG_CONC = obterConfigConcentrada(); gerarAnaliseCognitivaConcentrada(0.9, 950, 250); });
    await expect.poll(() => consoleLines).toContain('📌 PERFIL: Risco de dificuldades associadas à dislexia');
    expect(consoleLines).toContain('• Acurácia preservada: sugere lentidão no processamento visual rápido');
    expect(consoleLines.some((l) => l.startsWith('• Faixa crianca') && l.includes('900ms'))).toBe(true);
  });
});
