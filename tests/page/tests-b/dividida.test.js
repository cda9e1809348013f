// Divided attention: sequences, whole runs under the fake clock, tones, stops.
const { test, expect } = require('../support/fixtures');
const { abrirTeste, relogio, agir, media, linhasDesde } = require('../tests-a/apoio');

const CAMPOS = ['acertosVisuais', 'acertosAuditivos', 'errosVisuais', 'errosAuditivos', 'omissoesVisuais',
  'omissoesAuditivas', 'totalAcertos', 'taxaAcerto', 'tempoMedio', 'duracaoTeste', 'sextantesDividida',
  'acertosPorSextante', 'faixaEtaria', 'intervaloEstimulo', 'statusTeste'];

// Start click, instructions button, countdown: leaves the clock at the first stimulus.
async function ateOPrimeiroEstimulo(page, rel, { antesDoBotao = [], naContagem = [] } = {}) {
  await page.click('#iniciarDividida');
  rel.marcar();
  await agir(page, rel, 0, antesDoBotao);
  await rel.ate(150);
  await page.click('#iniciarTesteDivididaAposInstrucoes');
  rel.marcar();
  await agir(page, rel, 0, naContagem);
  await rel.ate(5500);
  rel.marcar();
}

test.describe('sequence', () => {
  test('over many draws: target counts, first two stimuli and spacing, no double targets', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, {});
    const falhas = await page.evaluate(() => {
      const out = [];
      const log = console.log;
      console.log = () => {};
      for (const [total, alvos] of [[150, 15], [72, 7], [64, 6]]) {
        for (let n = 0; n < 300; n++) {
          const seq = gerarSequenciaEstimulosDividida(total);
          const vis = seq.map((s, i) => (s.figura === 'triangulo' ? i : -1)).filter((i) => i >= 0);
          const aud = seq.map((s, i) => (s.som === 400 ? i : -1)).filter((i) => i >= 0);
          const alvosPos = [...vis, ...aud].sort((a, b) => a - b);
          const gaps = alvosPos.slice(1).map((p, i) => p - alvosPos[i]);
          const ok = seq.length === total && vis.length === alvos && aud.length === alvos &&
            !vis.some((i) => seq[i].som === 400) && alvosPos[0] >= 2 && gaps.every((g) => g >= 3) &&
            seq.every((s) => ['estrela', 'quadrado', 'triangulo'].includes(s.figura) && [200, 400, 800].includes(s.som));
          if (!ok) out.push({ total, vis: vis.length, aud: aud.length, primeiro: alvosPos[0], gaps });
        }
      }
      console.log = log;
      return out;
    });
    expect(falhas).toEqual([]);
  });
});

test.describe('whole runs', () => {
  test('adult run with scripted answers: counts, times, sextants and the stored record', async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: 'testeDividida' });
    const rel = relogio(page);
    // Space while the instructions show and again in the countdown is one visual error;
    // Enter in the countdown is one auditory error.
    await ateOPrimeiroEstimulo(page, rel, {
      antesDoBotao: [{ t: 100, tecla: 'Space' }],
      naContagem: [{ t: 1000, tecla: 'Space' }, { t: 1200, tecla: 'Enter' }, { t: 2000, tecla: 'Enter' }],
    });
    const seq = await page.evaluate(() => sequenciaEstimulosDividida.map((s) => ({ ...s })));
    expect(seq).toHaveLength(150);
    const intervalo = 2000;

    const esperado = { av: 0, aa: 0, ev: 1, ea: 1, ov: 0, oa: 0, tempos: [], sext: { S1: 0, S2: 0, S3: 0, S4: 0, S5: 0, S6: 0 },
      acertosSext: { S1: 0, S2: 0, S3: 0, S4: 0, S5: 0, S6: 0 } };
    const primeiroVisual = seq.findIndex((s) => s.figura === 'triangulo');
    const primeiroDistrator = seq.findIndex((s) => s.figura !== 'triangulo' && s.som !== 400);
    let v = 0; let a = 0;
    let pendentes = [];
    for (let i = 0; i < seq.length; i++) {
      const base = i * intervalo;
      await rel.ate(base);
      const { figura, som, sextante, left, top } = await page.evaluate(() => {
        const f = document.getElementById('figuraDiv');
        return { figura: figuraAtualDividida, som: somAtualDividida, sextante: sextanteAtualDividida,
          left: parseFloat(f.style.left), top: parseFloat(f.style.top) };
      });
      expect({ figura, som }).toEqual(seq[i]);
      expect(left).toBeGreaterThanOrEqual(0); expect(left).toBeLessThan(696);
      expect(top).toBeGreaterThanOrEqual(0); expect(top).toBeLessThan(507);
      let acoes = [];
      if (figura === 'triangulo') {
        esperado.sext[sextante]++;
        const caso = v % 4;
        if (caso === 0) { acoes = [{ t: 1500, tecla: 'Space' }]; esperado.tempos.push(1500); }   // figure already gone
        if (caso === 1) { esperado.ov++; }
        if (caso === 2) { acoes = [{ t: 350 + v, tecla: 'Space' }, { t: 600, tecla: 'Space' }]; esperado.tempos.push(350 + v); }
        if (caso === 3) {
          // a key held down is one press
          acoes = [{ t: 420, tecla: 'Space', tipo: 'down' }, { t: 480, tecla: 'Space', tipo: 'down' }, { t: 520, tecla: 'Space', tipo: 'up' }];
          esperado.tempos.push(420);
        }
        if (caso !== 1) { esperado.av++; esperado.acertosSext[sextante]++; }
        v++;
      } else if (som === 400) {
        const caso = a % 3;
        if (caso === 0) { acoes = [{ t: 600 + a, tecla: 'Enter' }]; esperado.tempos.push(600 + a); esperado.aa++; }
        // Space on an auditory target is a visual error; without Enter the tone is an omission
        if (caso === 1) { acoes = [{ t: 300, tecla: 'Space' }]; esperado.ev++; esperado.oa++; }
        if (caso === 2) { acoes = [{ t: 700, tecla: 'Enter' }, { t: 900, tecla: 'Enter' }]; esperado.tempos.push(700); esperado.aa++; }
        a++;
      } else if (i === primeiroDistrator) {
        // both keys on one distractor: one error per channel; a second Space is ignored
        acoes = [{ t: 400, tecla: 'Space' }, { t: 410, tecla: 'Enter' }, { t: 500, tecla: 'Space' }];
        esperado.ev++; esperado.ea++;
      } else if (i === primeiroVisual - 1) {
        // Space held from this distractor into the triangle: its repeats do not answer the triangle
        acoes = [{ t: 1900, tecla: 'Space', tipo: 'down' }, { t: 2100, tecla: 'Space', tipo: 'down' }, { t: 2200, tecla: 'Space', tipo: 'up' }];
        esperado.ev++;
      }
      // actions that spill into the next stimulus run once that one is shown
      pendentes.push(...acoes.map((x) => ({ ...x, t: base + x.t })));
      await agir(page, rel, 0, pendentes.filter((x) => x.t < base + intervalo));
      pendentes = pendentes.filter((x) => x.t >= base + intervalo);
    }
    await rel.ate(300000);
    expect(consoleLines).toContain('🏁 Finalizando Teste de Atenção Dividida');
    const registro = await page.evaluate(() => resultadosQOA.dividida);
    expect(Object.keys(registro)).toEqual(CAMPOS);
    const taxaV = esperado.av / (esperado.av + esperado.ev + esperado.ov) * 100;
    const taxaA = esperado.aa / (esperado.aa + esperado.ea + esperado.oa) * 100;
    expect(registro).toEqual({
      acertosVisuais: esperado.av, acertosAuditivos: esperado.aa, errosVisuais: esperado.ev, errosAuditivos: esperado.ea,
      omissoesVisuais: esperado.ov, omissoesAuditivas: esperado.oa, totalAcertos: esperado.av + esperado.aa,
      taxaAcerto: (taxaV + taxaA) / 2, tempoMedio: media(esperado.tempos), duracaoTeste: 300,
      sextantesDividida: esperado.sext, acertosPorSextante: esperado.acertosSext, faixaEtaria: 'adulto',
      intervaloEstimulo: 2000, statusTeste: 'CONCLUÍDO',
    });
    expect(Object.values(registro.sextantesDividida).reduce((x, y) => x + y, 0)).toBe(15);
    const tempos = await page.evaluate(() => temposReacaoVisuaisDividida.concat(temposReacaoAuditivosDividida));
    expect(tempos.sort((x, y) => x - y)).toEqual([...esperado.tempos].sort((x, y) => x - y));

    // congratulation for 4 s, then the way on to the alternating test
    await expect(page.locator('.parabens-dividida')).toContainText('Parabéns!');
    await page.clock.runFor(4000);
    await expect(page.locator('.parabens-dividida')).toHaveCount(0);
    await expect(page.locator('#testeDividida #proximoTesteDinamico')).toBeVisible();
    await page.click('#proximoTesteDinamico');
    await expect(page.locator('#paginaTesteAlternado')).toBeVisible();
    expect(pageErrors).toEqual([]);
  });

  // No presses at all: every target an omission, per band.
  for (const [faixa, alvos, duracao, intervalo] of [['adulto', 15, 300, 2000], ['crianca', 7, 180, 2500], ['idoso', 6, 180, 2800]]) {
    test(`no presses (${faixa}): ${alvos} omissions per channel, rates 0 and the console grades`, async ({ page, openPage }) => {
      const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeDividida', faixa });
      const rel = relogio(page);
      await ateOPrimeiroEstimulo(page, rel);
      await rel.ate(duracao * 1000 + 10);
      const r = await page.evaluate(() => resultadosQOA.dividida);
      expect(r).toMatchObject({ acertosVisuais: 0, acertosAuditivos: 0, errosVisuais: 0, errosAuditivos: 0,
        omissoesVisuais: alvos, omissoesAuditivas: alvos, taxaAcerto: 0, tempoMedio: 0, duracaoTeste: duracao,
        faixaEtaria: faixa, intervaloEstimulo: intervalo, statusTeste: 'CONCLUÍDO' });
      const analise = linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO DIVIDIDA');
      expect(analise).toContain('❌ DEFICITÁRIA (0.0%) - Déficit de processamento dual');
      expect(analise).toContain(`🚀 RÁPIDA (0ms) para faixa ${faixa}`);
      expect(analise).toContain('✅ EQUILIBRADA (Visual: 0.0% | Auditivo: 0.0%)');
      expect(analise).toContain('📋 Possível sobrecarga do executivo central (Baddeley, 1986)');
      expect(analise).toContain(`🎂 Faixa: ${faixa} | Duração: ${duracao}s`);
    });
  }

  test('all targets answered, no errors: both rates 100, excellent, balanced, speed grade at its limit', async ({ page, openPage }) => {
    const { consoleLines } = await abrirTeste(page, openPage, { tela: 'testeDividida', faixa: 'crianca' });
    const rel = relogio(page);
    await ateOPrimeiroEstimulo(page, rel);
    const seq = await page.evaluate(() => sequenciaEstimulosDividida.map((s) => ({ ...s })));
    for (let i = 0; i < seq.length; i++) {
      const acoes = [];
      if (seq[i].figura === 'triangulo') acoes.push({ t: 550, tecla: 'Space' });
      if (seq[i].som === 400) acoes.push({ t: 650, tecla: 'Enter' });
      await agir(page, rel, i * 2500, acoes);
    }
    await rel.ate(180000);
    const r = await page.evaluate(() => resultadosQOA.dividida);
    expect(r).toMatchObject({ acertosVisuais: 7, acertosAuditivos: 7, totalAcertos: 14, omissoesVisuais: 0,
      omissoesAuditivas: 0, taxaAcerto: 100, tempoMedio: 600 });
    const analise = linhasDesde(consoleLines, '🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO DIVIDIDA');
    expect(analise.some((l) => l.startsWith('✅ EXCELENTE (100.0%) - Capacidade dual preservada ('))).toBe(true);
    expect(analise).toContain('✅ EQUILIBRADA (Visual: 100.0% | Auditivo: 100.0%)');
    // the speed grades are strict: a mean of exactly 600 ms is not fast for a child
    expect(analise).toContain('✅ NORMAL (600ms) para faixa crianca');
    expect(analise).toContain('📋 Perfil de atenção dividida dentro da normalidade para faixa crianca');
  });
});

test.describe('tones', () => {
  // A stand-in audio context that records every tone and starts suspended, as the
  // autoplay rule leaves it until a click.
  const FAKE_AUDIO = () => {
    window.__tons = [];
    window.__retomadas = 0;
    class Param { constructor() { this.value = 0; } }
    class FakeAudioContext {
      constructor() { this.state = 'suspended'; this.currentTime = 10; this.destination = { tipo: 'saida' }; }
      resume() { window.__retomadas++; this.state = 'running'; return Promise.resolve(); }
      createGain() { const g = { gain: new Param(), connect: (d) => { g.destino = d; } }; return g; }
      createOscillator() {
        const ctx = this;
        const o = { type: 'sine', frequency: new Param(), connect(g) { o.ganho = g; },
          start(t) { o.inicio = t; }, stop(t) {
            window.__tons.push({ freq: o.frequency.value, tipo: o.type, ganho: o.ganho.gain.value,
              inicio: o.inicio, duracao: Math.round((t - o.inicio) * 1e6) / 1e6, saida: o.ganho.destino === ctx.destination, estado: ctx.state });
          } };
        return o;
      }
    }
    window.AudioContext = FakeAudioContext;
  };

  test('the start click resumes the context; familiarisation and stimulus tones as set', async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: 'testeDividida', faixa: 'crianca', antes: FAKE_AUDIO });
    const rel = relogio(page);
    await page.click('#iniciarDividida');
    expect(await page.evaluate(() => window.__retomadas)).toBeGreaterThanOrEqual(1);
    for (const nome of ['Som Grave (200Hz)', 'Som ALVO (400Hz)', 'Som Agudo (800Hz)', 'Som ALVO (400Hz)']) {
      await page.getByRole('button', { name: nome }).click();
    }
    await expect(page.locator('.botao-som-alvo')).toHaveText('Som ALVO (400Hz)');
    const familiar = await page.evaluate(() => window.__tons.splice(0));
    expect(familiar).toEqual([200, 400, 800, 400].map((freq) => ({ freq, tipo: 'sine', ganho: 0.2, inicio: 10, duracao: 0.8, saida: true, estado: 'running' })));

    await rel.ate(150);
    await page.click('#iniciarTesteDivididaAposInstrucoes');
    rel.marcar();
    await rel.ate(5500 + 2500 * 3);
    const seq = await page.evaluate(() => sequenciaEstimulosDividida.slice(0, 4).map((s) => s.som));
    const tons = await page.evaluate(() => window.__tons);
    expect(tons).toEqual(seq.map((freq) => ({ freq, tipo: 'sine', ganho: 0.1, inicio: 10, duracao: 0.2, saida: true, estado: 'running' })));
  });

  test('without Web Audio the test goes on silently and logs the error', async ({ page, openPage }) => {
    const { consoleLines, pageErrors } = await abrirTeste(page, openPage, {
      tela: 'testeDividida', faixa: 'idoso', antes: () => { delete window.AudioContext; delete window.webkitAudioContext; },
    });
    const rel = relogio(page);
    await ateOPrimeiroEstimulo(page, rel);
    await rel.ate(180000);
    expect(consoleLines.some((l) => l.startsWith('Erro som:'))).toBe(true);
    expect(await page.evaluate(() => resultadosQOA.dividida.statusTeste)).toBe('CONCLUÍDO');
    expect(pageErrors).toEqual([]);
  });
});

test.describe('start and stop', () => {
  test('refuses to start off its screen, and without any birth date', async ({ page, openPage }) => {
    const { consoleLines, dialogs } = await abrirTeste(page, openPage, { dataNascimento: null });
    await page.evaluate(() => iniciarTesteDividida());
    expect(consoleLines).not.toContain('🎯 Iniciando Teste de Atenção Dividida');
    await page.evaluate(() => {
      document.getElementById('telaPainel').style.display = 'none';
      document.getElementById('testeDividida').style.display = 'block';
    });
    await page.click('#iniciarDividida');
    expect(dialogs).toEqual([{ type: 'alert', message: 'Erro: Data de nascimento não encontrada.' }]);
    await expect(page.locator('#iniciarDividida')).toBeVisible();
    expect(await page.evaluate(() => isTesteDivididaRunning)).toBe(false);
  });

  // A stop is final wherever it comes: nothing is shown, judged or stored afterwards.
  for (const [quando, ate] of [['instructions', 'instrucoes'], ['countdown', 2000], ['run', 5500 + 41000]]) {
    test(`a stop during the ${quando} starts nothing afterwards and stores nothing of its own`, async ({ page, openPage }) => {
      const { consoleLines, pageErrors } = await abrirTeste(page, openPage, { tela: 'testeDividida' });
      const rel = relogio(page);
      await page.click('#iniciarDividida');
      await rel.ate(150);
      if (ate !== 'instrucoes') {
        await page.click('#iniciarTesteDivididaAposInstrucoes');
        rel.marcar();
        await rel.ate(ate);
      }
      await page.evaluate(() => pararTesteDividida());
      const mostrados = await page.evaluate(() => currentEstimulo);
      await expect(page.locator('#quadroDividida #figuraDiv')).toHaveCount(1);
      await expect(page.locator('#quadroDividida #figuraDiv')).toBeEmpty();
      await expect(page.locator('#iniciarTesteDivididaAposInstrucoes')).toHaveCount(0);
      await page.keyboard.press('Space');
      await rel.ate(rel.agora + 400000);
      expect(await page.evaluate(() => ({ n: currentEstimulo, ev: errosVisuaisDividida, rodando: isTesteDivididaRunning,
        guardado: 'dividida' in resultadosQOA }))).toEqual({ n: mostrados, ev: 0, rodando: false, guardado: false });
      expect(consoleLines.filter((l) => l.startsWith('🏁') || l.startsWith('🚨') || l.startsWith('🧠'))).toEqual([]);
      if (quando !== 'run') expect(consoleLines.filter((l) => l.startsWith('🎯 1/'))).toEqual([]);
      await expect(page.locator('.parabens-dividida')).toHaveCount(0);
      expect(pageErrors).toEqual([]);
    });
  }
});
