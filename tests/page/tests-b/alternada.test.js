// Alternating attention: sequences and pairs, a whole scripted run, stops through the
// control buttons, and the capture listener that only takes its own presses.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, relogio, agir, media, linhasDesde } = require('../tests-a/apoio');

const CAMPOS = ['acertos', 'acertosCor', 'acertosForma', 'acertosAmbivalentes', 'erros', 'omissoes', 'omissoesCor',
  'omissoesForma', 'taxaAcerto', 'tempoMedio', 'temposReacao', 'totalPares', 'faixaEtaria', 'intervalo', 'statusTeste'];

// Records, on the document's bubbling phase, which Space presses got past the test.
async function espiarEspacos(page) {
  await page.evaluate(() => {
    window.__espacosLivres = [];
    document.addEventListener('keydown', (e) => {
      if (e.code === 'Space') window.__espacosLivres.push({ t: performance.now(), cancelado: e.defaultPrevented });
    });
  });
}

// Start click, instructions button and the countdown; the clock ends at the reference pair.
async function ateOParDeReferencia(page, rel, contagem) {
  await page.click('#iniciarAlternado');
  await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
  rel.marcar();
  for (const [t, texto] of [[0, '5'], [1000, '4'], [4000, '1'], [5000, 'INICIAR!']]) {
    await rel.ate(t);
    if (contagem) contagem.push(await page.locator('#quadroAlternado').innerText());
  }
  await rel.ate(6500);
  rel.marcar();
}

test.describe('sequence and pairs', () => {
  test('over many draws: planned counts, the reference pair and the spacing of targets', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, {});
    const falhas = await page.evaluate(() => {
      const out = [];
      const log = console.log;
      console.log = () => {};
      for (const [pares, cor, forma, amb] of [[270, 24, 25, 5], [300, 27, 27, 6]]) {
        for (let n = 0; n < 200; n++) {
          configTeste = { faixa: 'x', idadeAnos: 0, totalPares: pares, intervalo: 1000 };
          gerarSequenciaLimpa();
          const alvos = sequenciaTeste.map((t, i) => (t === 'none' ? -1 : i)).filter((i) => i >= 0);
          const conta = (k) => sequenciaTeste.filter((t) => t === k).length;
          const ok = sequenciaTeste.length === pares && sequenciaTeste[0] === 'none' &&
            conta('cor') === cor && conta('forma') === forma && conta('ambivalente') === amb &&
            configTeste.alvosCor === cor && configTeste.alvosForma === forma && configTeste.alvosAmbivalentes === amb &&
            alvos.slice(1).every((p, i) => p - alvos[i] >= 3);
          if (!ok) out.push({ pares, n });
        }
      }
      console.log = log;
      return out;
    });
    expect(falhas).toEqual([]);
  });

  test('pairs: non-targets differ in both, colour targets in shape only, shape targets in colour only', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, {});
    const r = await page.evaluate(() => {
      const out = { nao: 0, cor: 0, forma: 0, amb: 0, nomes: new Set() };
      for (let n = 0; n < 2000; n++) {
        gerarParNaoAlvo();
        if (figuraAtual.forma1 === figuraAtual.forma2 || figuraAtual.cor1 === figuraAtual.cor2) out.nao++;
        gerarParAlvo('cor');
        if (figuraAtual.cor1 !== figuraAtual.cor2 || figuraAtual.forma1 === figuraAtual.forma2) out.cor++;
        gerarParAlvo('forma');
        if (figuraAtual.forma1 !== figuraAtual.forma2 || figuraAtual.cor1 === figuraAtual.cor2) out.forma++;
        gerarParAlvo('ambivalente');
        if (figuraAtual.forma1 !== figuraAtual.forma2 || figuraAtual.cor1 !== figuraAtual.cor2) out.amb++;
        out.nomes.add(figuraAtual.forma1).add(figuraAtual.cor1);
      }
      return { ...out, nomes: [...out.nomes].sort() };
    });
    expect(r).toEqual({ nao: 0, cor: 0, forma: 0, amb: 0,
      nomes: ['black', 'circulo', 'estrela', 'gray', 'quadrado', 'triangulo', 'white', 'yellow'] });
  });

  test('figure drawing: gradient from the fixed colour, outline path, unique ids; unknown names fall back', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, {});
    const r = await page.evaluate(() => {
      const ler = (html) => {
        const d = document.createElement('div');
        d.innerHTML = html;
        const svg = d.querySelector('svg');
        const stops = [...svg.querySelectorAll('stop')].map((s) => [s.getAttribute('stop-color'), s.getAttribute('stop-opacity')]);
        const path = svg.querySelector('path');
        return { w: svg.getAttribute('width'), vb: svg.getAttribute('viewBox'), id: svg.querySelector('linearGradient').id,
          stops, d: path.getAttribute('d'), fill: path.getAttribute('fill'), stroke: path.getAttribute('stroke'),
          sw: path.getAttribute('stroke-width'), n: d.querySelectorAll('*').length };
      };
      return { a: ler(criarFiguraSVG('triangulo', 'yellow')), b: ler(criarFiguraSVG('triangulo', 'yellow')),
        fora: ler(criarFiguraSVG('<img src=x onerror=alert(1)>', '"><script>')) };
    });
    expect(r.a).toMatchObject({ w: '110', vb: '0 0 80 80', stops: [['#FFD700', '1'], ['#FFD700', '0.7']],
      d: 'M40,12 L68,60 L12,60 Z', fill: `url(#${r.a.id})`, stroke: '#2c3e50', sw: '2.5' });
    expect(r.a.id).toMatch(/^gradient-triangulo-yellow-[0-9a-z]{1,9}$/);
    expect(r.b.id).not.toBe(r.a.id);
    expect(r.fora).toMatchObject({ d: 'M18,18 L62,18 L62,62 L18,62 Z', stops: [['#000000', '1'], ['#000000', '0.7']], n: r.a.n });
  });
});

test.describe('whole run', () => {
  test('child run with scripted answers: hits by kind, errors, omissions, times and the record', async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: 'paginaTesteAlternado', faixa: 'crianca' });
    await espiarEspacos(page);
    const rel = relogio(page);
    const contagem = [];
    await ateOParDeReferencia(page, rel, contagem);
    expect(contagem).toEqual(['5', '4', '1', 'INICIAR!']);
    expect(consoleLines).toContain('⏱️ EXECUÇÃO INICIADA');

    // Put the last target on the very last pair: no tick follows it, the finish counts it.
    const seq = await page.evaluate(() => {
      const ultimo = sequenciaTeste.map((t, i) => (t === 'none' ? -1 : i)).filter((i) => i >= 0).pop();
      const fim = sequenciaTeste.length - 1;
      if (ultimo !== fim) { sequenciaTeste[fim] = sequenciaTeste[ultimo]; sequenciaTeste[ultimo] = 'none'; }
      return sequenciaTeste.slice();
    });
    expect(seq).toHaveLength(270);

    const t0 = await page.evaluate(() => performance.now());
    // The reference pair takes no answer, even a press: it is not consumed.
    await agir(page, rel, 0, [{ t: 300, tecla: 'Space' }]);
    const esperado = { cor: 0, forma: 0, ambivalente: 0, erros: 0, omCor: 0, omForma: 0, omTotal: 0, tempos: [], livres: [300] };
    let k = 0; let naoAlvos = 0; let pendentes = [];
    const chave = { cor: 'cor', forma: 'forma', ambivalente: 'ambivalente' };
    for (let p = 1; p < seq.length; p++) {
      const base = p * 1000;
      let acoes = [];
      if (seq[p] !== 'none') {
        const tipo = chave[seq[p]];
        const caso = p === seq.length - 1 ? 1 : k % 5;
        if (caso === 1) {
          esperado.omTotal++;
          if (tipo === 'cor') esperado.omCor++;
          if (tipo === 'forma') esperado.omForma++;
        } else {
          esperado[tipo]++;
          if (caso === 0) { acoes = [{ t: 450, tecla: 'Space' }]; esperado.tempos.push(450); }
          // within 100 ms of the tick the new pair is not drawn yet, but it is the one judged
          if (caso === 2) { acoes = [{ t: 50, tecla: 'Space' }]; esperado.tempos.push(50); }
          if (caso === 3) { acoes = [{ t: 300, tecla: 'Space' }, { t: 500, tecla: 'Space' }]; esperado.tempos.push(300); esperado.livres.push(base + 500); }
          // held into the next pair: its repeats answer nothing
          if (caso === 4) {
            acoes = [{ t: 380, tecla: 'Space', tipo: 'down' }, { t: 1100, tecla: 'Space', tipo: 'down' }, { t: 1150, tecla: 'Space', tipo: 'up' }];
            esperado.tempos.push(380);
          }
        }
        k++;
      } else if (p > 1 && seq[p - 1] === 'none' && seq[p - 2] === 'none' && naoAlvos++ % 25 === 0) {
        acoes = [{ t: 600, tecla: 'Space' }];
        esperado.erros++;
      }
      pendentes.push(...acoes.map((x) => ({ ...x, t: base + x.t })));
      await rel.ate(base);
      const desenhado = await page.locator('#quadroAlternado svg').count();
      expect(desenhado).toBe(2);
      await agir(page, rel, 0, pendentes.filter((x) => x.t < base + 1000));
      pendentes = pendentes.filter((x) => x.t >= base + 1000);
    }
    await rel.ate(270 * 1000);
    expect(consoleLines.some((l) => l.startsWith('⏱️ TESTE FINALIZADO: '))).toBe(true);

    const acertos = esperado.cor + esperado.forma + esperado.ambivalente;
    const r = await page.evaluate(() => resultadosQOA.alternada);
    expect(Object.keys(r)).toEqual(CAMPOS);
    expect(r).toEqual({
      acertos, acertosCor: esperado.cor, acertosForma: esperado.forma, acertosAmbivalentes: esperado.ambivalente,
      erros: esperado.erros, omissoes: esperado.omTotal, omissoesCor: esperado.omCor, omissoesForma: esperado.omForma,
      taxaAcerto: acertos / 54 * 100, tempoMedio: media(esperado.tempos), temposReacao: esperado.tempos,
      totalPares: 270, faixaEtaria: 'crianca', intervalo: 1000, statusTeste: 'CONCLUÍDO',
    });
    expect(acertos + esperado.omTotal).toBe(54);
    // the last pair's miss came from the finish's reconciliation
    expect(consoleLines.some((l) => l.startsWith('⚠️ Ajuste omissões'))).toBe(true);
    // presses that answered a pair went to no other handler; the rest passed untouched
    const livres = await page.evaluate(() => window.__espacosLivres);
    expect(livres.map((e) => ({ t: Math.round(e.t - t0), cancelado: e.cancelado })))
      .toEqual(esperado.livres.map((t) => ({ t, cancelado: false })));

    const fim = linhasDesde(consoleLines, '🏁 TESTE FINALIZADO');
    expect(fim).toContain(`❌ TOTAL ERROS: ${esperado.erros}`);
    expect(fim).toContain('🧠 ATENÇÃO ALTERNADA: Capacidade de alternar foco entre cor e forma');
    await expect(page.locator('#quadroAlternado')).toContainText('🎉 Parabéns!');
    await expect(page.locator('#paginaTesteAlternado #proximoTesteDinamico')).toBeVisible();
    expect(pageErrors).toEqual([]);
  });
});

test.describe('console profile', () => {
  // [colour hits, colour targets, shape hits, shape targets, profile]: the rates are compared
  // as the one-decimal figures the console shows.
  const CASOS = [
    [5, 6, 53, 66, 'ATENÇÃO EQUILIBRADA'],        // 83.3 against 80.3: a difference of exactly 3
    [53, 66, 5, 6, 'ATENÇÃO EQUILIBRADA'],
    [1, 12, 1, 19, 'ATENÇÃO EQUILIBRADA'],        // 8.3 against 5.3, whose raw difference is a hair above 3
    [161, 193, 53, 66, 'PREFERÊNCIA PARA COR'],   // 83.4 against 80.3
    [1, 6, 53, 66, 'PREFERÊNCIA PARA FORMA'],
  ];
  test('balanced within 3 points, else the preferred feature', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'paginaTesteAlternado' });
    for (const [hc, pc, hf, pf, perfil] of CASOS) {
      await page.evaluate(([hc, pc, hf, pf]) => {
        configTeste = { ...obterConfigTeste(), alvosCor: pc, alvosForma: pf, alvosAmbivalentes: 0 };
        sequenciaTeste = ['none', ...Array(pc).fill('cor'), ...Array(pf).fill('forma')];
        acertosCor = hc; acertosForma = hf; acertosAmbivalentes = 0; totalAcertos = hc + hf; totalErros = 0;
        omissoesCor = pc - hc; omissoesForma = pf - hf; totalOmissoes = pc - hc + pf - hf;
        finalizarTesteAlternada();
      }, [hc, pc, hf, pf]);
      const bloco = linhasDesde(consoleLines, '🧠 DESEMPENHO ATENÇÃO ALTERNADA:');
      const pct = (n, d) => Math.round(n / d * 1000) / 10;
      expect(bloco.slice(1, 4), `${hc}/${pc} × ${hf}/${pf}`).toEqual([`   ${perfil}`,
        `   Cor: ${pct(hc, pc)}% acertos, ${pct(pc - hc, pc)}% omissões`,
        `   Forma: ${pct(hf, pf)}% acertos, ${pct(pf - hf, pf)}% omissões`]);
    }
  });
});

test.describe('stops', () => {
  // The stop button's PARADO partial gives way to the finish's record; a skip's ABANDONADO stays.
  for (const [botao, status] of [['pararTeste', 'CONCLUÍDO'], ['bypassarTestes', 'ABANDONADO']]) {
    test(`${botao} part-way: the next tick finishes; unhit targets, shown or not, are omissions`, async ({ page, openPage }) => {
      const { consoleLines } = await abrirTeste(page, openPage, { tela: 'paginaTesteAlternado' });
      const rel = relogio(page);
      await ateOParDeReferencia(page, rel);
      const seq = await page.evaluate(() => sequenciaTeste.slice());
      let hits = 0;
      for (let p = 1; p <= 80; p++) {
        await rel.ate(p * 1000);
        if (seq[p] !== 'none') { await agir(page, rel, p * 1000, [{ t: 400, tecla: 'Space' }]); hits++; }
      }
      await rel.ate(80 * 1000 + 500);
      await page.evaluate((b) => window[b](), botao);
      expect(await page.evaluate(() => resultadosQOA.alternada.statusTeste)).toBe(botao === 'pararTeste' ? 'PARADO' : 'ABANDONADO');
      await rel.ate(81 * 1000);
      expect(consoleLines.some((l) => l.startsWith('⏱️ TESTE FINALIZADO: '))).toBe(true);
      const r = await page.evaluate(() => resultadosQOA.alternada);
      expect(r.statusTeste).toBe(status);
      const live = await page.evaluate(() => ({ totalAcertos, totalOmissoes, ativo: testeAtivoAlternada }));
      expect(live).toEqual({ totalAcertos: hits, totalOmissoes: 60 - hits, ativo: false });
      if (status === 'CONCLUÍDO') {
        expect(r).toMatchObject({ acertos: hits, omissoes: 60 - hits, taxaAcerto: hits / 60 * 100 });
      }
      await expect(page.locator('#paginaTesteAlternado #proximoTesteDinamico')).toHaveCount(1);
    });
  }

  test('a hidden screen takes no presses: the capture listener lets them through', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'paginaTesteAlternado' });
    await espiarEspacos(page);
    const rel = relogio(page);
    await ateOParDeReferencia(page, rel);
    await rel.ate(1000);
    await page.evaluate(() => {
      document.getElementById('paginaTesteAlternado').style.display = 'none';
      document.getElementById('testeSustentada').style.display = 'block';
    });
    await agir(page, rel, 1000, [{ t: 300, tecla: 'Space' }]);
    expect(await page.evaluate(() => ({ a: totalAcertos, e: totalErros, aberta: aguardandoResposta, livres: window.__espacosLivres })))
      .toEqual({ a: 0, e: 0, aberta: true, livres: [expect.objectContaining({ cancelado: false })] });
  });
});
