// Selective attention: whole runs under the fake clock, the record, the stop paths,
// the screen-left-early mend and the console analysis.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, media, linhasDesde } = require('./apoio');

const CAMPOS = ['acertos', 'erros', 'omissoes', 'totalLeoes', 'taxaAcerto', 'tempoMedio', 'temposReacao', 'duracaoTeste',
  'quadrantesLeoes', 'acertosPorQuadrante', 'faixaEtaria', 'intervaloAnimal', 'abandonado', 'statusTeste'];
const ZERO = { S1: 0, S2: 0, S3: 0, S4: 0, S5: 0, S6: 0 };

// Start click, then the instructions' button; returns when the countdown has begun.
async function iniciar(page) {
  await page.click('#startSeletiva');
  await expect(page.locator('#instrucoesSeletiva')).toBeVisible();
  await page.locator('#instrucoesSeletiva button').click();
  await expect(page.locator('#instrucoesSeletiva')).toHaveCount(0);
}

function estado(page) {
  return page.evaluate(() => {
    const img = document.getElementById('animal');
    return {
      animal: currentAnimal, left: parseFloat(img.style.left), top: parseFloat(img.style.top),
      visivel: img.style.display !== 'none', leoes: totalLeoes, rodando: isTestRunningSeletiva,
    };
  });
}

test.describe('whole runs', () => {
  test('adult run with scripted presses: hits, false alarms, omissions, times and sextants', async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
    await iniciar(page);
    // countdown: the first press is one false alarm, the second counts nothing
    await page.clock.runFor(2000);
    await page.keyboard.press(' ');
    await page.clock.runFor(1000);
    await page.keyboard.press(' ');
    expect(await page.evaluate(() => [errosSeletiva, isTestRunningSeletiva])).toEqual([1, true]);
    await page.clock.runFor(5000); // the first animal, 8 s after the instructions

    let acertos = 0; let erros = 1; let leoes = 0; let naoLeoes = 0;
    const tempos = [];
    // where this seeded run's 55 lions fell, and the 29 that were hit
    const quadLeoes = { S1: 6, S2: 12, S3: 11, S4: 9, S5: 11, S6: 6 };
    const quadAcertos = { S1: 3, S2: 9, S3: 3, S4: 5, S5: 7, S6: 2 };
    let segurando = false; let ultimo = null;
    for (let k = 0; k < 270; k++) {
      const s = await estado(page);
      expect(s.rodando).toBe(true);
      expect(s.left).toBeGreaterThanOrEqual(7.56);
      expect(s.left).toBeLessThan(7.56 + 665.28);
      expect(s.top).toBeGreaterThanOrEqual(7.56);
      expect(s.top).toBeLessThan(7.56 + 476.28);
      ultimo = s;
      let gasto = 0;
      const em = async (t) => { await page.clock.runFor(t - gasto); gasto = t; };
      if (segurando) {
        // the Space held since the previous lion repeats here: one press, no answer
        if (s.animal === 'leao') leoes++;
        await em(100); await page.keyboard.down(' ');
        await em(200); await page.keyboard.up(' ');
        segurando = false;
      } else if (s.animal === 'leao') {
        const j = leoes++;
        const rt = [200 + j, null, 300, 550, null][j % 5];
        if (rt !== null) {
          await em(rt);
          if (j % 5 === 2) { await page.keyboard.down(' '); segurando = true; } else await page.keyboard.press(' ');
          acertos++; tempos.push(rt);
          expect((await estado(page)).visivel).toBe(false);
          if (j % 5 === 0) { await em(rt + 50); await page.keyboard.press(' '); }
        }
      } else {
        const m = naoLeoes++;
        if (m % 4 === 0) {
          await em(300); await page.keyboard.press(' ');
          erros++;
          expect((await estado(page)).visivel).toBe(false);
          await em(400); await page.keyboard.press(' ');
        }
      }
      expect(await page.evaluate(() => [acertosSeletiva, errosSeletiva])).toEqual([acertos, erros]);
      await em(1000);
    }
    // 270 s after the first animal: the main end timer, and no 271st animal
    const fim = await page.evaluate(() => {
      const img = document.getElementById('animal');
      return { left: parseFloat(img.style.left), leoes: totalLeoes, rodando: isTestRunningSeletiva, visivel: img.style.display !== 'none' };
    });
    expect(fim).toEqual({ left: ultimo.left, leoes, rodando: false, visivel: false });
    expect(leoes).toBeGreaterThan(30);

    const { registro, chaves } = await page.evaluate(() => ({ registro: resultadosQOA.seletiva, chaves: Object.keys(resultadosQOA.seletiva) }));
    expect(chaves).toEqual(CAMPOS);
    expect(Object.keys(registro.quadrantesLeoes)).toEqual(Object.keys(ZERO));
    expect(registro).toEqual({
      acertos, erros, omissoes: leoes - acertos, totalLeoes: leoes,
      taxaAcerto: expect.closeTo(acertos / leoes * 100, 9),
      tempoMedio: expect.closeTo(media(tempos), 9),
      temposReacao: tempos, duracaoTeste: 270,
      quadrantesLeoes: quadLeoes, acertosPorQuadrante: quadAcertos,
      faixaEtaria: 'adulto', intervaloAnimal: 1000, abandonado: false, statusTeste: 'CONCLUÍDO',
    });
    expect(await page.evaluate(() => omissoesSeletiva)).toBe(leoes - acertos);

    expect(consoleLines).toContain('🚨 TIMEOUT PRINCIPAL ATINGIDO!');
    const analise = linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SELETIVA');
    expect(analise[1]).toBe('🎂 Faixa: adulto | Duração: 270s');
    const fa = erros / (acertos + erros) * 100;
    expect(analise).toContain(`${'⚠️'} LIMÍTROFE (${(acertos / leoes * 100).toFixed(1)}%) - Possível déficit atencional leve`);
    const m = media(tempos);
    const vel = m < 400 ? '🚀 RÁPIDA' : m < 600 ? '✅ NORMAL' : m < 800 ? '⚠️ LENTA' : '❌ MUITO LENTA';
    const textoVel = { '🚀 RÁPIDA': 'Processamento superior', '✅ NORMAL': 'Dentro da normalidade', '⚠️ LENTA': 'Processamento reduzido', '❌ MUITO LENTA': 'Lentificação significativa' }[vel];
    expect(analise).toContain(`${vel} (${Math.round(m)}ms) - ${textoVel} para faixa adulto`);
    expect(analise.some((l) => l.includes(`(${fa.toFixed(1)}%)`))).toBe(true);
    // the 29 scripted times of this seeded run: SD / mean = 38.46 %
    expect(analise.some((l) => l.includes('(CV: 38.5%)'))).toBe(true);

    // congratulation overlay, then the way on
    await expect(page.locator('#quadroSeletiva #telaParabens')).toBeVisible();
    await expect(page.locator('#telaParabens h2')).toHaveText('Parabéns!');
    await page.clock.runFor(4000);
    await expect(page.locator('#telaParabens')).toHaveCount(0);
    await expect(page.locator('#testeSeletiva #proximoTesteDinamico')).toHaveCount(1);
    await page.clock.runFor(20000);
    expect(consoleLines.filter((l) => l.startsWith('🎯 ENDTEST SELETIVA'))).toHaveLength(1);
    expect(consoleLines).not.toContain('🚨 TIMEOUT BACKUP ATIVADO!');
    expect(pageErrors).toEqual([]);
  });

  for (const { faixa, data, animais, dur } of [
    { faixa: 'crianca', data: '2016-01-01', animais: 200, dur: 240 },
    { faixa: 'idoso', data: '1950-01-01', animais: 185, dur: 240 },
    { faixa: 'adulto', data: '1990-01-01', animais: 270, dur: 270 },
  ]) {
    test(`${faixa}: ${animais} animals in ${dur} s, none at the very end; unanswered lions are all omissions`, async ({ page, openPage }) => {
      await abrirTeste(page, openPage, { tela: 'testeSeletiva', dataNascimento: data });
      await page.evaluate(() => {
        const original = showNextAnimal;
        window.__animais = 0;
        window.showNextAnimal = function () {
          const img = document.getElementById('animal');
          const antes = img.style.left;
          original();
          if (img.style.left !== antes) window.__animais++;
        };
      });
      await iniciar(page);
      await page.clock.runFor(8000 + dur * 1000 - 1);
      expect(await page.evaluate(() => isTestRunningSeletiva)).toBe(true);
      await page.clock.runFor(1);
      const r = await page.evaluate(() => ({ n: window.__animais, reg: resultadosQOA.seletiva }));
      expect(r.n).toBe(animais);
      expect(r.reg).toMatchObject({ acertos: 0, erros: 0, omissoes: r.reg.totalLeoes, taxaAcerto: 0, duracaoTeste: dur, faixaEtaria: faixa, statusTeste: 'CONCLUÍDO' });
    });
  }
});

test.describe('start guard, stops and leaving the screen', () => {
  test('without a birth date the test refuses to start', async ({ page, openPage }) => {
    const { dialogs } = await abrirTeste(page, openPage, { tela: 'testeSeletiva', dataNascimento: null });
    await page.click('#startSeletiva');
    expect(dialogs).toEqual([{ type: 'alert', message: 'Por favor, preencha a data de nascimento.' }]);
    await expect(page.locator('#instrucoesSeletiva')).toHaveCount(0);
    expect(await page.evaluate(() => CONFIG_SELETIVA)).toBeNull();
  });

  test('the instructions read as written and do not yet count as running; Space there is not an answer', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
    await page.click('#startSeletiva');
    const texto = await page.evaluate(() => {
      const o = document.getElementById('instrucoesSeletiva');
      const p = o.querySelector('p');
      return {
        titulo: o.querySelector('h2').textContent,
        linhas: p.innerText.split('\n'),
        negrito: [...p.querySelectorAll('strong')].map((b) => b.textContent),
        botao: o.querySelector('button').textContent,
      };
    });
    expect(texto).toEqual({
      titulo: 'Atenção Seletiva',
      linhas: ['Neste teste, você verá animais aparecendo na tela.', '', 'Pressione a BARRA DE ESPAÇO apenas quando aparecer um LEÃO 🦁',
        '', 'Ignore todos os outros animais.', '', 'Seja rápido e preciso!'],
      negrito: ['Pressione a BARRA DE ESPAÇO', 'LEÃO'],
      botao: 'Iniciar Teste',
    });
    await page.keyboard.press(' ');
    expect(await page.evaluate(() => [isTestRunningSeletiva, errosSeletiva])).toEqual([false, 0]);
    await expect(page.locator('#startSeletiva')).toBeVisible();
  });

  test('countdown and banner: digits, colours and captions second by second, the first animal at 8 s', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
    await iniciar(page);
    const quadro = () => page.evaluate(() => {
      const caixa = document.getElementById('contagemSeletiva');
      const banner = document.getElementById('bannerSeletiva');
      const [digito, legenda] = caixa ? caixa.children : [];
      return {
        digito: digito ? [digito.textContent, getComputedStyle(digito).color] : null,
        legenda: legenda ? legenda.textContent : null,
        banner: banner ? banner.textContent : null,
        animal: document.getElementById('animal').style.display === 'block',
      };
    });
    const PREPARO = 'Preparando teste seletiva...';
    const PASSOS = [
      { t: 0, digito: ['5', 'rgb(44, 62, 80)'], legenda: PREPARO },
      { t: 1000, digito: ['5', 'rgb(231, 76, 60)'], legenda: PREPARO },
      { t: 2000, digito: ['4', 'rgb(230, 126, 34)'], legenda: PREPARO },
      { t: 3000, digito: ['3', 'rgb(243, 156, 18)'], legenda: PREPARO },
      { t: 4000, digito: ['2', 'rgb(241, 196, 15)'], legenda: PREPARO },
      { t: 5000, digito: ['1', 'rgb(39, 174, 96)'], legenda: PREPARO },
      { t: 6000, digito: ['INICIAR! 🎯', 'rgb(39, 174, 96)'], legenda: 'Cuidado com os leões!!... 🦁🦁🦁' },
      { t: 7000, banner: '🦁 Olhe os leões! 🦁' },
      { t: 7999, banner: '🦁 Olhe os leões! 🦁' },
      { t: 8000, animal: true },
    ];
    let agora = 0;
    for (const p of PASSOS) {
      await page.clock.runFor(p.t - agora);
      agora = p.t;
      expect(await quadro(), `${p.t} ms`).toEqual({
        digito: p.digito || null, legenda: p.legenda || null, banner: p.banner || null, animal: !!p.animal,
      });
    }
    expect(consoleLines).toContain('🚀 TESTE INICIADO!');
  });

  test('stop during the countdown: a full-duration zero record, the countdown runs out, no animal follows', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
    await iniciar(page);
    await page.clock.runFor(1500);
    await page.keyboard.press(' ');
    await page.clock.runFor(500);
    await page.evaluate(() => pararTeste());
    const r = await page.evaluate(() => ({ reg: resultadosQOA.seletiva, log: historicoExecucoes.seletiva }));
    expect(r.reg).toMatchObject({ acertos: 0, erros: 1, omissoes: 0, totalLeoes: 0, taxaAcerto: 0, tempoMedio: 0, duracaoTeste: 270, quadrantesLeoes: ZERO, abandonado: true, statusTeste: 'ABANDONADO' });
    expect(r.log.map((e) => [e.motivo, e.dados.erros])).toEqual([['PARADO', 1]]);
    expect(consoleLines).toContain('🛑 TESTE SELETIVA PARADO PELO USUÁRIO');
    await expect(page.locator('#telaParabens')).toBeVisible();
    const parabens = () => page.evaluate(() => {
      const t = document.getElementById('telaParabens');
      return { opacidade: t.style.opacity, linhas: [...t.children].map((c) => [c.tagName, c.className, c.textContent]) };
    });
    expect(await parabens()).toEqual({
      opacidade: '0',
      linhas: [['DIV', 'parabens-emoji', '🎉'], ['H2', '', 'Parabéns!'], ['P', '', 'Você completou o teste!'],
        ['P', 'proximo-desafio', 'Agora vamos para o próximo desafio!'], ['DIV', 'desafio-emoji', '🎯 ➡️ 🤹']],
    });
    await page.clock.runFor(100);
    expect((await parabens()).opacidade).toBe('1');
    await page.clock.runFor(1900); // 4 s: the countdown still shows
    await expect(page.locator('#contagemSeletiva')).toBeVisible();
    await page.clock.runFor(3000); // 7 s: the banner
    await expect(page.locator('#bannerSeletiva')).toHaveText('🦁 Olhe os leões! 🦁');
    await page.clock.runFor(1000); // 8 s: nothing starts
    await expect(page.locator('#bannerSeletiva')).toHaveCount(0);
    await page.clock.runFor(300000);
    const depois = await page.evaluate(() => ({ leoes: totalLeoes, inicio: window._seletStartTime, t: window.timeoutPrincipal, img: document.getElementById('animal').style.display }));
    expect(depois).toEqual({ leoes: 0, inicio: null, t: null, img: 'none' });
    expect(consoleLines.filter((l) => l.startsWith('🎯 ENDTEST SELETIVA'))).toHaveLength(1);
    await expect(page.locator('#testeSeletiva #proximoTesteDinamico')).toHaveCount(1);
  });

  test('stop with an unanswered lion on the board counts it as an omission, in the partial and the record', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
    await iniciar(page);
    await page.clock.runFor(8000);
    let acertos = 0;
    for (let k = 0; k < 200; k++) {
      const s = await estado(page);
      if (s.animal === 'leao' && acertos > 0) break;
      if (s.animal === 'leao') { await page.clock.runFor(300); await page.keyboard.press(' '); acertos++; await page.clock.runFor(700); } else await page.clock.runFor(1000);
    }
    const leoes = await page.evaluate(() => totalLeoes);
    await page.evaluate(() => pararTeste());
    const r = await page.evaluate(() => ({ reg: resultadosQOA.seletiva, log: historicoExecucoes.seletiva }));
    expect(r.reg).toMatchObject({ acertos: 1, totalLeoes: leoes, omissoes: leoes - 1, statusTeste: 'ABANDONADO' });
    expect(await page.evaluate(() => omissoesSeletiva)).toBe(leoes - 1);
    expect(r.log[0].dados).toMatchObject({ acertos: 1, omissoes: leoes - 1, totalLeoes: leoes, statusTeste: 'PARADO' });
  });

  for (const caminho of ['skip', 'back']) {
    test(`${caminho} while the instructions show: the test does not go on unseen`, async ({ page, openPage }) => {
      const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
      await page.click('#startSeletiva');
      await expect(page.locator('#instrucoesSeletiva')).toBeVisible();
      await page.evaluate((c) => {
        if (c === 'skip') bypassarTestes(); else voltarTeste();
      }, caminho);
      await expect(page.locator('#testeSeletiva')).toBeHidden();
      await expect(page.locator('#instrucoesSeletiva')).toHaveCount(0);
      await page.keyboard.press(' ');
      await page.clock.runFor(30000);
      const r = await page.evaluate(() => ({
        rodando: isTestRunningSeletiva, erros: errosSeletiva, leoes: totalLeoes, reg: resultadosQOA.seletiva,
        contagem: !!document.getElementById('contagemSeletiva'),
      }));
      expect(r).toEqual({ rodando: false, erros: 0, leoes: 0, reg: undefined, contagem: false });
      expect(consoleLines.some((l) => l.startsWith('🎯 ENDTEST SELETIVA'))).toBe(false);
      if (caminho === 'skip') {
        expect(await page.evaluate(() => window._testesNavegadosSemIniciar)).toEqual(['seletiva']);
      }
    });
  }

  test('a hidden screen takes no key press once the animals run', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
    await iniciar(page);
    await page.clock.runFor(8100);
    await page.evaluate(() => { document.getElementById('testeSeletiva').style.display = 'none'; });
    await page.keyboard.press(' ');
    await page.evaluate(() => { document.getElementById('testeSeletiva').style.display = 'block'; });
    expect(await page.evaluate(() => [acertosSeletiva, errosSeletiva, respondeuAnimalAnterior])).toEqual([0, 0, false]);
  });
});

test.describe('console analysis', () => {
  // State set by hand, then the finish: what the console and the record say.
  async function terminarCom(page, estadoFinal) {
    await page.evaluate((e) => {
      CONFIG_SELETIVA = obterConfigSeletiva();
      testDuration = CONFIG_SELETIVA.duracaoSegundos;
      resetarContadoresSeletiva();
      isTestRunningSeletiva = true;
      acertosSeletiva = e.acertos; errosSeletiva = e.erros; totalLeoes = e.leoes;
      temposReacaoSeletiva = e.tempos || [];
      Object.assign(quadrantesSeletiva, e.quad || {});
      Object.assign(acertosPorQuadranteSeletiva, e.quadAc || {});
      if (e.leoes) { firstCall = false; previousAnimal = 'pato'; respondeuAnimalAnterior = false; }
      endTesteSeletiva();
    }, estadoFinal);
    return page.evaluate(() => resultadosQOA.seletiva);
  }

  test('a run without lions: rate 0, no omission, DEFICITÁRIA and RÁPIDA at 0 ms, no optional sections', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
    const reg = await terminarCom(page, { acertos: 0, erros: 0, leoes: 0 });
    expect(reg).toMatchObject({ taxaAcerto: 0, omissoes: 0, tempoMedio: 0, duracaoTeste: 270 });
    const a = linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SELETIVA');
    expect(a).toEqual([
      '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SELETIVA',
      '🎂 Faixa: adulto | Duração: 270s',
      '', '📊 VIGILÂNCIA SUSTENTADA:', '❌ DEFICITÁRIA (0.0%) - Déficit de vigilância (Barkley, 1997)',
      '', '⚡ VELOCIDADE DE PROCESSAMENTO:', '🚀 RÁPIDA (0ms) - Processamento superior para faixa adulto',
      '', '🛑 CONTROLE INIBITÓRIO:', '✅ EXCELENTE (0.0%) - Controle inibitório preservado',
      '', '🏥 INDICADORES CLÍNICOS:', '', '📍 DISTRIBUIÇÃO POR SEXTANTE:',
      '🦁 Leões: 0 0 0 | 0 0 0', '🎯 Acertos: 0 0 0 | 0 0 0',
      '📋 Perfil atencional dentro da normalidade para faixa adulto',
      '📊 Salvando resultado do teste: seletiva', ...a.slice(19),
    ]);
  });

  const PERFIS = [
    { caso: 'inattentive', e: { acertos: 7, erros: 0, leoes: 10 }, linha: '📋 Perfil compatível com TDAH Desatento (Barkley, 1997)' },
    { caso: 'impulsive', e: { acertos: 9, erros: 3, leoes: 10 }, linha: '📋 Perfil compatível com TDAH Hiperativo-Impulsivo' },
    { caso: 'combined', e: { acertos: 8, erros: 2, leoes: 10 }, linha: '📋 Perfil compatível com TDAH Combinado' },
    { caso: 'slow', e: { acertos: 6, erros: 1, leoes: 10, tempos: [900, 900, 900, 900, 900, 900] }, linha: '📋 Possível fadiga cognitiva ou déficit de processamento' },
  ];
  for (const { caso, e, linha } of PERFIS) {
    test(`profile: ${caso}`, async ({ page, openPage }) => {
      const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
      await terminarCom(page, e);
      expect(linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SELETIVA')).toContain(linha);
    });
  }

  test('consistency and spatial asymmetry lines', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeSeletiva' });
    const tempos = [300, 350, 400, 450, 500, 550];
    await terminarCom(page, { acertos: 6, erros: 0, leoes: 8, tempos, quad: { S1: 4, S5: 4 }, quadAc: { S1: 4, S5: 2 } });
    const a = linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SELETIVA');
    // SD 85.39 over a mean of 425
    expect(a).toContain('📈 CONSISTÊNCIA ATENCIONAL:');
    expect(a).toContain('✅ MODERADA (CV: 20.1%) - Flutuações dentro do esperado');
    expect(a).toContain('🦁 Leões: 4 0 0 | 0 4 0');
    expect(a).toContain('⚠️ Assimetria espacial detectada (50 pontos) - investigar negligência');
  });
});
