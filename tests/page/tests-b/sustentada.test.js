// Sustained attention: sequences and placement, a scripted run over the grade limits,
// the reconciliation, the fatigue index and the stops.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, relogio, agir, media, round1, linhasDesde } = require('../tests-a/apoio');

const CAMPOS = ['taxaAcerto', 'acertos', 'erros', 'omissoes', 'totalAlvos', 'tempoMedio', 'duracaoTeste', 'negligencias',
  'impulsividade', 'sextantes', 'fadiga', 'faixaEtaria', 'statusTeste', 'dispositivo', 'modoEntrada'];

// Start click, instructions (1 s later) and the 5 s countdown; the clock ends at the first stimulus.
async function ateOPrimeiroEstimulo(page, rel, { naContagem = [] } = {}) {
  await page.click('#iniciarSustentada');
  rel.marcar();
  await rel.ate(1000);
  await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
  rel.marcar();
  await agir(page, rel, 0, naContagem);
  await rel.ate(5000);
  rel.marcar();
}

// Replaces the drawn sequence and intervals by a fixture when the stimuli begin.
async function usarSequencia(page, seq, intervalos) {
  await page.evaluate(([s, iv]) => {
    const original = gerarSequenciaEstimulosSustentada;
    window.gerarSequenciaEstimulosSustentada = function () {
      original();
      sequenciaEstimulosSustentada = s.slice();
      intervalosAleatoriosSustentada = iv.slice();
      return sequenciaEstimulosSustentada;
    };
  }, [seq, intervalos]);
}

function somar(sextantes, campo) {
  return Object.values(sextantes).reduce((a, s) => a + s[campo], 0);
}

test.describe('sequence and placement', () => {
  test('over many draws: counts, no three targets in a row, intervals in range', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, {});
    const falhas = await page.evaluate(() => {
      const out = [];
      const log = console.log;
      console.log = () => {};
      for (const [duracaoMs, alvos, distr, vazios] of [[600000, 40, 50, 110], [360000, 24, 30, 66]]) {
        CONFIG_SUSTENTADA = { duracaoMs };
        for (let n = 0; n < 300; n++) {
          const seq = gerarSequenciaEstimulosSustentada();
          const conta = (k) => seq.filter((t) => t === k).length;
          let tripla = false;
          for (let i = 0; i + 2 < seq.length; i++) {
            if (seq[i] === 'alvo' && seq[i + 1] === 'alvo' && seq[i + 2] === 'alvo' && seq.slice(i + 3).includes('vazio')) tripla = true;
          }
          const iv = intervalosAleatoriosSustentada;
          const ok = seq.length === alvos + distr + vazios && conta('alvo') === alvos && conta('distrator') === distr &&
            conta('vazio') === vazios && estimulosAlvo === alvos && !tripla && iv.length === seq.length &&
            iv.every((x) => x >= 1500 && x < 6000);
          if (!ok) out.push({ duracaoMs, n });
        }
      }
      console.log = log;
      return out;
    });
    expect(falhas).toEqual([]);
  });

  test('targets spread evenly over the sextants, on distinct cells of their block, centred on the cell', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeSustentada' });
    const r = await page.evaluate(() => {
      prepararQuadroEstimulosSustentada();
      resetarContadoresSustentada();
      const q = document.getElementById('quadroSustentada');
      const pos = [];
      for (let i = 0; i < 40; i++) pos.push(gerarPosicaoAleatoria('alvo'));
      const outros = [];
      for (let i = 0; i < 200; i++) outros.push(gerarPosicaoAleatoria(i % 2 ? 'vazio' : 'distrator'));
      return { pos, outros, cont: { ...contadorSextantes }, alvos: Object.values(desempenhoPorSextante).map((d) => d.alvos),
        w: q.clientWidth, h: q.clientHeight };
    });
    expect([r.w, r.h]).toEqual([756, 567]);
    const contagens = Object.values(r.cont);
    expect(Math.max(...contagens) - Math.min(...contagens)).toBeLessThanOrEqual(1);
    expect(contagens.sort()).toEqual([6, 6, 7, 7, 7, 7]);
    expect(r.alvos.reduce((a, b) => a + b, 0)).toBe(40);
    const blocos = { S1: [0, 0], S2: [6, 0], S3: [12, 0], S4: [0, 9], S5: [6, 9], S6: [12, 9] };
    const celulas = new Set();
    for (const p of r.pos) {
      const [c0, l0] = blocos[p.sextante];
      expect(p.coluna - c0).toBeGreaterThanOrEqual(0); expect(p.coluna - c0).toBeLessThan(6);
      expect(p.linha - l0).toBeGreaterThanOrEqual(0); expect(p.linha - l0).toBeLessThan(9);
      expect(p.x).toBeCloseTo(p.coluna * 42 + 21 - 10, 9);
      expect(p.y).toBeCloseTo(p.linha * 31.5 + 15.75 - 10, 9);
      celulas.add(`${p.linha}-${p.coluna}`);
    }
    expect(celulas.size).toBe(40);
    expect(r.outros.every((p) => p.sextante === null && p.coluna >= 0 && p.coluna < 18 && p.linha >= 0 && p.linha < 18)).toBe(true);
  });
});

test.describe('whole run', () => {
  test('adult run over the grade limits: every count, the reconciliation, the fatigue record', async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: 'testeSustentada' });
    // [kind, interval, presses (ms after onset)]
    const roteiro = [
      ['vazio', 3000, [{ t: 500, tecla: 'Space' }]],                 // before any target press: oppositional
      ['alvo', 3000, [{ t: 650, tecla: 'Space' }]],                  // exactly the hit limit: hit
      ['alvo', 3000, [{ t: 651, tecla: 'Space' }]],                  // 1 ms more: compromised
      ['vazio', 3000, []],
      ['alvo', 3000, [{ t: 1000, tecla: 'Space' }]],                 // exactly the compromised limit
      ['alvo', 3000, [{ t: 1001, tecla: 'Space' }]],                 // negligence
      ['vazio', 3000, []],
      ['alvo', 3000, [{ t: 2000, tecla: 'Space' }]],                 // exactly the negligence limit, after its check ran
      ['alvo', 3000, [{ t: 2100, tecla: 'Space' }]],                 // too late: nothing, and an omission
      ['alvo', 3000, []],                                            // omission
      ['alvo', 3000, [{ t: 300, tecla: 'Space' }, { t: 400, tecla: 'Space' }]],   // two presses: one hit
      ['distrator', 3000, [{ t: 400, tecla: 'Space' }]],             // impulsive
      ['alvo', 1500, [{ t: 500, tecla: 'Space' }]],                  // hit
      ['vazio', 1500, [{ t: 500, tecla: 'Space' }]],                 // 1500 ms after the target press: negligence
      ['vazio', 3000, [{ t: 400, tecla: 'Space' }]],                 // the next empty press: oppositional
      ['alvo', 3000, [{ t: 400, tecla: 'Space', tipo: 'down' }]],    // hit, key held down...
      ['distrator', 3000, [{ t: 200, tecla: 'Space', tipo: 'down' }, { t: 300, tecla: 'Space', tipo: 'up' }]],  // ...its repeat is no press
      ['alvo', 1600, [{ t: 500, tecla: 'Space' }]],                  // hit; the next onset comes before its check
      ['alvo', 1600, []],                                            // omission though the next one is answered
      ['alvo', 3000, [{ t: 300, tecla: 'Space' }]],                  // hit
    ];
    const resto = { alvo: 27, distrator: 48, vazio: 105 };
    const seq = roteiro.map((r) => r[0]);
    for (let j = 0; seq.length < 200; j++) {
      const tipo = j % 7 === 0 && resto.alvo ? 'alvo' : (j % 2 === 0 && resto.distrator ? 'distrator' : (resto.vazio ? 'vazio' : (resto.alvo ? 'alvo' : 'distrator')));
      resto[tipo]--;
      seq.push(tipo);
    }
    const intervalos = [...roteiro.map((r) => r[1]), ...Array(180).fill(3000)];
    expect(seq.filter((t) => t === 'alvo')).toHaveLength(40);
    await usarSequencia(page, seq, intervalos);
    await page.evaluate(() => {
      window.__espacosLivres = [];
      document.addEventListener('keydown', (e) => { if (e.code === 'Space') window.__espacosLivres.push(e.defaultPrevented); });
    });

    const rel = relogio(page);
    // Space during the countdown is not the test's: ignored and left to the page
    await ateOPrimeiroEstimulo(page, rel, { naContagem: [{ t: 2000, tecla: 'Space' }] });
    expect(await page.evaluate(() => window.__espacosLivres)).toEqual([false]);

    const onsets = [];
    let t = 0;
    for (const iv of intervalos) { onsets.push(t); t += iv; }
    const fim = t;
    for (let i = 0; i < roteiro.length; i++) {
      await rel.ate(onsets[i]);
      if (i === 1 || i === 11) {
        const visto = await page.evaluate(() => {
          const e = document.querySelector('#quadroSustentada .estimulo');
          return { left: parseFloat(e.style.left), top: parseFloat(e.style.top), bg: getComputedStyle(e).backgroundColor,
            raio: e.style.borderRadius, w: e.offsetWidth, pos: posicaoAtual, n: document.querySelectorAll('.estimulo').length };
        });
        expect(visto).toMatchObject({ left: visto.pos.x, top: visto.pos.y, w: 20, n: 1,
          bg: i === 1 ? 'rgb(255, 215, 0)' : 'rgb(255, 0, 0)', raio: i === 1 ? '' : '50%' });
      }
      await agir(page, rel, onsets[i], roteiro[i][2]);
    }
    await page.keyboard.up('Space');
    // each stimulus stays for one second
    await rel.ate(onsets[19] + 999);
    await expect(page.locator('#quadroSustentada .estimulo')).toHaveCount(onsets[20] - onsets[19] > 999 && seq[19] !== 'vazio' ? 1 : 0);
    await rel.ate(onsets[19] + 1000);
    await expect(page.locator('#quadroSustentada .estimulo')).toHaveCount(0);
    await rel.ate(fim);
    expect(consoleLines).toContain('🏁 TESTE SUSTENTADA FINALIZADO');

    const r = await page.evaluate(() => resultadosQOA.sustentada);
    expect(Object.keys(r)).toEqual(CAMPOS);
    const hits = [650, 300, 500, 400, 500, 300];
    expect(r).toMatchObject({
      taxaAcerto: 15, acertos: 6, erros: 3, omissoes: 30, totalAlvos: 40, tempoMedio: round1(media(hits)),
      duracaoTeste: Math.floor(fim / 1000), negligencias: 3, impulsividade: 1, faixaEtaria: 'adulto',
      statusTeste: 'CONCLUÍDO', dispositivo: null, modoEntrada: null,
    });
    expect(await page.evaluate(() => ({ acertosComprometidos, respostasOpositorias, temposReacaoSustentada })))
      .toEqual({ acertosComprometidos: 2, respostasOpositorias: 2, temposReacaoSustentada: hits });
    // per-sextant tallies hold only target outcomes; the press at the limit undid its omission
    expect([somar(r.sextantes, 'alvos'), somar(r.sextantes, 'acertos'), somar(r.sextantes, 'negligencias'), somar(r.sextantes, 'omissoes')])
      .toEqual([40, 6, 2, 30]);
    // presses on an empty board do not cancel real omissions: nothing to adjust
    expect(consoleLines.filter((l) => l.startsWith('⚠️ Ajuste'))).toEqual([]);

    // fatigue: hits logged at onset + time, omissions when their check ran
    const registro = [];
    const tempos = { 1: 650, 10: 300, 12: 500, 15: 400, 17: 500, 19: 300 };
    seq.forEach((k, i) => {
      if (k !== 'alvo' || [2, 4, 5, 7].includes(i)) return;
      if (tempos[i]) registro.push({ t: onsets[i] + tempos[i], ok: true, rt: tempos[i] });
      else registro.push({ t: onsets[i] + 2000, ok: false });
    });
    const blocos = [0, 1, 2, 3, 4].map((b) => {
      const e = registro.filter((x) => x.t >= b * 120000 && x.t < (b + 1) * 120000);
      const ok = e.filter((x) => x.ok);
      return { bloco: b + 1, acertos: ok.length, total: e.length, taxa: e.length ? ok.length / e.length * 100 : 0,
        rtMedio: media(ok.map((x) => x.rt)) };
    });
    const indice = (blocos[0].taxa - blocos[4].taxa) / blocos[0].taxa * 100;
    expect(r.fadiga).toEqual({
      blocos, indiceFadiga: round1(indice), classificacao: indice >= 50 ? 'Acentuada' : indice >= 25 ? 'Moderada' : indice >= 10 ? 'Leve' : 'Ausente',
      pontoRuptura: (blocos.find((b) => b.taxa < 70 && b.total > 0) || { bloco: null }).bloco, numBlocos: 5, variabilidadeTemporal: 0, classificacaoCV: 'Estavel',
    });
    expect(await page.evaluate(() => registroAlvosPorTempo.length)).toBe(36);

    const analise = linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SUSTENTADA');
    expect(analise.slice(0, 4)).toEqual(['🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SUSTENTADA', '🎂 Faixa: adulto',
      '❌ VIGILÂNCIA DEFICITÁRIA (15.0%)', '✅ RT NORMAL (442ms) para faixa adulto']);
    expect(analise).toContain('⚠️ OMISSÕES ELEVADAS: 30 (75%) - possível fadiga ou desatenção');
    expect(analise.some((l) => l.startsWith('⚠️ NEGLIGÊNCIA') || l.startsWith('⚠️ IMPULSIVIDADE'))).toBe(false);
    expect(consoleLines.filter((l) => l.startsWith('⏰ OMISSÃO! Sem resposta (S'))).toHaveLength(31);

    await expect(page.locator('#quadroSustentada')).toContainText('🏁 Parabéns!');
    await page.evaluate(() => document.querySelectorAll('.botao-parar').forEach((b) => { b.style.display = 'none'; }));
    await page.clock.runFor(4000);
    expect(await page.evaluate(() => document.querySelector('.botao-parar').style.display)).toBe('block');
    await expect(page.locator('#proximoTesteDinamico')).toHaveCount(0);
    expect(pageErrors).toEqual([]);
  });
});

// Fatigue-log entries of one 120 s block: hits with their times, then omissions.
function bloco(b, rts, omissoes = 0) {
  return [...rts.map((rt, k) => ({ tempoRelativo: b * 120000 + 1000 + k, acertou: true, rt })),
    ...Array.from({ length: omissoes }, (_, k) => ({ tempoRelativo: b * 120000 + 60000 + k, acertou: false, rt: null }))];
}
const omissaoEm = (t) => ({ tempoRelativo: t, acertou: false, rt: null });

test.describe('fatigue index', () => {
  const CASOS = [
    { nome: 'two entries: no record', duracaoMs: 360000, registro: bloco(0, [400], 1), esperado: null },
    { nome: 'level rate, spread speeds; an entry at the very end falls in no block', duracaoMs: 360000,
      registro: [...bloco(0, [400], 1), ...bloco(1, [500, 500]), ...bloco(2, [600], 1), omissaoEm(360000)],
      taxas: [50, 100, 50], esperado: { indiceFadiga: 0, classificacao: 'Ausente', pontoRuptura: 1, numBlocos: 3, variabilidadeTemporal: 16.3, classificacaoCV: 'Moderada' } },
    { nome: 'first block without hits: index 0', duracaoMs: 360000,
      registro: [...bloco(0, [], 1), ...bloco(1, [500]), ...bloco(2, [500])],
      taxas: [0, 100, 100], esperado: { indiceFadiga: 0, classificacao: 'Ausente', pontoRuptura: 1, variabilidadeTemporal: 0, classificacaoCV: 'Estavel' } },
    { nome: 'a falling rate and slowing answers', duracaoMs: 360000,
      registro: [...bloco(0, [300, 300, 300, 300]), ...bloco(1, [400], 1), ...bloco(2, [900], 3)],
      taxas: [100, 50, 25], esperado: { indiceFadiga: 75, classificacao: 'Acentuada', pontoRuptura: 2, variabilidadeTemporal: 49.2, classificacaoCV: 'Instavel' } },
    { nome: 'a drop of 25 %; an empty block is no rupture', duracaoMs: 360000,
      registro: [...bloco(0, [500]), ...bloco(2, [500, 500, 500], 1)],
      taxas: [100, 0, 75], esperado: { indiceFadiga: 25, classificacao: 'Moderada', pontoRuptura: null, variabilidadeTemporal: 0, classificacaoCV: 'Estavel' } },
    { nome: 'a drop of 10 %', duracaoMs: 360000,
      registro: [...bloco(0, [500]), ...bloco(2, Array(9).fill(500), 1)],
      taxas: [100, 0, 90], esperado: { indiceFadiga: 10, classificacao: 'Leve', pontoRuptura: null } },
    { nome: 'a rising rate: negative index', duracaoMs: 360000,
      registro: [...bloco(0, [500], 1), ...bloco(2, [500])],
      taxas: [50, 0, 100], esperado: { indiceFadiga: -100, classificacao: 'Ausente', pontoRuptura: 1 } },
    { nome: 'adult run: five blocks, the last ending just before 600 s', duracaoMs: 600000,
      registro: [...bloco(0, [400]), omissaoEm(599999), { tempoRelativo: 600000, acertou: true, rt: 400 }],
      taxas: [100, 0, 0, 0, 0], esperado: { indiceFadiga: 100, classificacao: 'Acentuada', pontoRuptura: 5, numBlocos: 5, variabilidadeTemporal: 0, classificacaoCV: 'Estavel' } },
  ];
  test('blocks, drop and its class, rupture, variability and its class', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, {});
    for (const c of CASOS) {
      const r = await page.evaluate(([duracaoMs, registro]) => {
        CONFIG_SUSTENTADA = { duracaoMs };
        registroAlvosPorTempo = registro;
        return calcularIndiceFadiga();
      }, [c.duracaoMs, c.registro]);
      if (c.esperado === null) { expect(r, c.nome).toBeNull(); continue; }
      expect(Object.keys(r), c.nome).toEqual(['blocos', 'indiceFadiga', 'classificacao', 'pontoRuptura', 'numBlocos',
        'variabilidadeTemporal', 'classificacaoCV']);
      expect(r, c.nome).toMatchObject(c.esperado);
      expect(r.blocos.map((b) => [b.bloco, b.taxa]), c.nome).toEqual(c.taxas.map((taxa, i) => [i + 1, taxa]));
    }
  });
});

test.describe('stops', () => {
  // Stop after 200 s of hits: the PARADO partial gives way to the finish's record; a skip's ABANDONADO stays.
  for (const [botao, status] of [['pararTeste', 'CONCLUÍDO'], ['bypassarTestes', 'ABANDONADO']]) {
    test(`${botao} after 200 s: the next step finishes; unshown targets are omissions; fatigue 100`, async ({ page, openPage }) => {
      const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeSustentada' });
      const rel = relogio(page);
      await ateOPrimeiroEstimulo(page, rel);
      const { seq, iv } = await page.evaluate(() => ({ seq: sequenciaEstimulosSustentada.slice(), iv: intervalosAleatoriosSustentada.slice() }));
      let t = 0; let hits = 0; let i = 0;
      while (t + 600 < 200000) {
        await rel.ate(t);
        if (seq[i] === 'alvo') { await agir(page, rel, t, [{ t: 400, tecla: 'Space' }]); hits++; }
        t += iv[i]; i++;
      }
      // stimuli shown up to the stop go unanswered; the next onset is the pending step
      while (t <= 200000) { t += iv[i]; i++; }
      await rel.ate(200000);
      await page.evaluate((b) => window[b](), botao);
      expect(await page.evaluate(() => resultadosQOA.sustentada.statusTeste)).toBe(botao === 'pararTeste' ? 'PARADO' : 'ABANDONADO');
      await expect(page.locator('#quadroSustentada .estimulo')).toHaveCount(0);
      await page.keyboard.press('Space');
      await rel.ate(t);   // the step that was pending at the stop
      expect(consoleLines).toContain('🏁 TESTE SUSTENTADA FINALIZADO');
      const live = await page.evaluate(() => ({ acertos, omissoes, impulsivas: respostasImpulsivas, opos: respostasOpositorias }));
      expect(live).toEqual({ acertos: hits, omissoes: 40 - hits, impulsivas: 0, opos: 0 });
      const r = await page.evaluate(() => resultadosQOA.sustentada);
      expect(r.statusTeste).toBe(status);
      if (status === 'CONCLUÍDO') {
        // the run ends at the stop, not at the step that finished it
        expect(r).toMatchObject({ acertos: hits, omissoes: 40 - hits, taxaAcerto: round1(hits / 40 * 100), duracaoTeste: 200 });
        expect(r.fadiga).toMatchObject({ indiceFadiga: 100, classificacao: 'Acentuada', pontoRuptura: null, numBlocos: 5 });
      }
    });
  }

  test('a stop before any hit: no partial, the finish stores zero hits; no fatigue record, no speed line', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeSustentada', faixa: 'idoso' });
    const rel = relogio(page);
    await ateOPrimeiroEstimulo(page, rel);
    await rel.ate(100);
    await page.evaluate(() => pararTeste());
    expect(await page.evaluate(() => 'sustentada' in resultadosQOA)).toBe(false);
    await rel.ate(6000);
    const r = await page.evaluate(() => resultadosQOA.sustentada);
    expect(r).toMatchObject({ acertos: 0, omissoes: 24, totalAlvos: 24, taxaAcerto: 0, tempoMedio: 0, fadiga: null,
      faixaEtaria: 'idoso', statusTeste: 'CONCLUÍDO' });
    const analise = linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SUSTENTADA');
    expect(analise.some((l) => l.includes(' RT '))).toBe(false);
    expect(analise).toContain('❌ VIGILÂNCIA DEFICITÁRIA (0.0%)');
  });
});
