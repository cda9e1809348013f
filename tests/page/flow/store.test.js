// Results store: the ABANDONADO rule, the patient capture and the partial records
// that a stop builds from each test's globals.
const { test, expect } = require('../support/fixtures');
const { TEST_SCRIPTS, fillForm } = require('./helpers');

test.describe('store rule', () => {
  // [stored status, new status, kept?]
  const cases = [
    ['ABANDONADO', 'CONCLUÍDO', true],
    ['ABANDONADO', 'PARADO', true],
    ['ABANDONADO', 'BYPASSADO', true],
    ['ABANDONADO', undefined, true],
    ['ABANDONADO', 'ABANDONADO', false],
    ['PARADO', 'CONCLUÍDO', false],
    ['BYPASSADO', 'CONCLUÍDO', false],
    ['CONCLUÍDO', 'ABANDONADO', false],
    [null, 'CONCLUÍDO', false],
  ];

  test('a stored ABANDONADO record gives way only to another ABANDONADO', async ({ openPage }) => {
    const { page, consoleLines } = await openPage({ missing: TEST_SCRIPTS });
    for (const [stored, incoming, kept] of cases) {
      const out = await page.evaluate(([s, n]) => {
        const antigo = s === null ? null : { statusTeste: s, marca: 'antigo' };
        resultadosQOA.concentrada = antigo;
        const novo = { marca: 'novo' };
        if (n !== undefined) novo.statusTeste = n;
        salvarResultadoTeste('concentrada', novo);
        return { mark: resultadosQOA.concentrada && resultadosQOA.concentrada.marca, same: resultadosQOA.concentrada === novo };
      }, [stored, incoming]);
      expect(out.mark, `${stored} ← ${incoming}`).toBe(kept ? 'antigo' : 'novo');
      if (!kept) expect(out.same).toBe(true); // stored as handed over, not a copy
    }
    expect(consoleLines.filter((l) => l === '⛔ concentrada: já salvo como ABANDONADO, ignorando sobrescrita')).toHaveLength(4);
    expect(consoleLines).toContain('📊 Salvando resultado do teste: concentrada');
  });

  test('a key emptied to null keeps its place for the next record', async ({ openPage }) => {
    const { page } = await openPage({ missing: TEST_SCRIPTS });
    const keys = await page.evaluate(() => {
      salvarResultadoTeste('concentrada', { statusTeste: 'ABANDONADO' });
      salvarResultadoTeste('seletiva', { statusTeste: 'CONCLUÍDO' });
      resultadosQOA.concentrada = null;
      salvarResultadoTeste('concentrada', { statusTeste: 'CONCLUÍDO' });
      return [Object.keys(resultadosQOA), resultadosQOA.concentrada.statusTeste];
    });
    expect(keys).toEqual([['concentrada', 'seletiva'], 'CONCLUÍDO']);
  });
});

test.describe('patient capture', () => {
  test('a full form gives the record field by field, in order', async ({ openPage, page }) => {
    await page.clock.setFixedTime(new Date('2025-05-14T12:00:00-03:00'));
    await openPage({ missing: TEST_SCRIPTS });
    await fillForm(page, { nome: 'Paciente Teste', data: '1990-05-15' });
    await page.locator('#cpf').pressSequentially('12345678901');
    await page.locator('#feminino').check();
    await page.locator('#profissao').fill('Engenheira');
    await page.locator('#escolaridade').selectOption('superior-completo');
    await page.locator('#lateralidade').selectOption('canhoto');
    await page.locator('#hipoteseDiagnostica').fill('  ');
    await page.locator('#nomePsicologo').fill('Dra. Ana');
    await page.locator('#crp').pressSequentially('06123456');
    await page.locator('#email').fill('ana@exemplo.com');
    await page.locator('#telefone').pressSequentially('11999999999');
    const rec = await page.evaluate(() => capturarDadosPaciente());
    expect(Object.entries(rec)).toEqual(Object.entries({
      idTeste: 'P2T3MM64',
      nome: 'Paciente Teste',
      dataNascimento: '1990-05-15',
      sexo: 'feminino',
      cpf: '123.456.789-01',
      profissao: 'Engenheira',
      escolaridade: 'superior-completo',
      lateralidade: 'canhoto',
      observacoes: '  ',
      nomePsicologo: 'Dra. Ana',
      crp: '06/12345-6',
      email: 'ana@exemplo.com',
      telefone: '(11)99999-9999',
      dataAplicacao: '14/05/2025',
      idade: '34 anos, 11 meses e 29 dias',
      idadeAnos: 34,
    }));
    expect(await page.evaluate(() => resultadosQOA.paciente)).toEqual(rec);
  });

  test('only a name: "Não informado" elsewhere and no age fields', async ({ openPage, page }) => {
    await page.clock.setFixedTime(new Date('2025-05-14T12:00:00-03:00'));
    const { consoleLines } = await openPage({ missing: TEST_SCRIPTS });
    await page.evaluate(() => { window._idTeste = 'PANTIGO'; });
    await fillForm(page, { nome: 'Só Nome', data: '' });
    const rec = await page.evaluate(() => capturarDadosPaciente());
    expect(rec).toEqual({
      idTeste: 'PANTIGO', nome: 'Só Nome', dataNascimento: 'Não informado', sexo: 'Não informado',
      cpf: 'Não informado', profissao: 'Não informado', escolaridade: 'Não informado', lateralidade: 'Não informado',
      observacoes: 'Não informado', nomePsicologo: 'Não informado', crp: 'Não informado', email: 'Não informado',
      telefone: 'Não informado', dataAplicacao: '14/05/2025',
    });
    expect(consoleLines).toContain('📋 Dados do paciente capturados: Só Nome | ID: PANTIGO');
  });

  test('an empty name stores nothing; the first record with a name stays', async ({ openPage, page }) => {
    await openPage({ missing: TEST_SCRIPTS });
    expect(await page.evaluate(() => [capturarDadosPaciente(), 'paciente' in resultadosQOA])).toEqual([{}, false]);
    await fillForm(page, { nome: 'Primeiro', data: '1990-05-15' });
    const first = await page.evaluate(() => capturarDadosPaciente());
    await fillForm(page, { nome: 'Segundo', data: '2001-01-01' });
    const second = await page.evaluate(() => capturarDadosPaciente());
    expect(second).toEqual(first);
    expect(second.nome).toBe('Primeiro');
    await page.locator('#nome').fill('');
    expect(await page.evaluate(() => capturarDadosPaciente().nome)).toBe('Primeiro');
  });

  test('a missing store is created on capture', async ({ openPage, page }) => {
    await openPage({ missing: TEST_SCRIPTS });
    await fillForm(page, { nome: 'Ana', data: '1990-05-15' });
    const out = await page.evaluate(() => { delete window.resultadosQOA; const r = capturarDadosPaciente(); return [r.nome, Object.keys(resultadosQOA)]; });
    expect(out).toEqual(['Ana', ['paciente', 'testesCompletos']]);
  });
});

test.describe('partial records of a stop', () => {
  // Each case: the globals the test leaves, its running flag, and the record the stop stores.
  const cases = [
    {
      key: 'concentrada', flag: 'isTestRunningConc', stop: 'pararTesteConcentrada',
      globals: { trialDataConc: [
        { correct: 1, error: 0, omitted: false, rt: 400 },
        { correct: 0, error: 1, omitted: false, rt: 600 },
        { correct: 0, error: 0, omitted: true, rt: null },
        { correct: 1, error: 0, omitted: false, rt: 500 },
      ] },
      record: { acertos: 2, erros: 1, omissoes: 1, totalTentativas: 4, taxaAcerto: 50, tempoMedio: 500,
        temposReacao: [400, 600, 500], abandonado: true, statusTeste: 'PARADO' },
      line: '💾 concentrada: 4 tentativas salvas (PARADO)',
    },
    {
      key: 'seletiva', flag: 'isTestRunningSeletiva', stop: 'pararTesteSeletiva',
      globals: { acertosSeletiva: 3, errosSeletiva: 1, totalLeoes: 5, temposReacaoSeletiva: [300, 400, 500] },
      record: { acertos: 3, erros: 1, omissoes: 2, totalLeoes: 5, taxaAcerto: 60, tempoMedio: 400,
        temposReacao: [300, 400, 500], abandonado: true, statusTeste: 'PARADO' },
      line: '💾 seletiva: 3 acertos salvos (PARADO)',
    },
    {
      key: 'dividida', flag: 'isTesteDivididaRunning', stop: 'pararTesteDividida',
      globals: { acertosVisuaisDividida: 3, acertosAuditivosDividida: 1, errosVisuaisDividida: 1, errosAuditivosDividida: 0,
        omissoesVisuaisDividida: 2, omissoesAuditivasDividida: 1,
        temposReacaoVisuaisDividida: [500, 600, 700], temposReacaoAuditivosDividida: [800] },
      record: { acertosVisuais: 3, acertosAuditivos: 1, totalAcertos: 4, taxaAcerto: 50, tempoMedio: 650,
        abandonado: true, statusTeste: 'PARADO' },
      line: '💾 dividida: 4 acertos salvos (PARADO)',
    },
    {
      key: 'alternada', flag: 'testeAtivoAlternada', stop: null,
      globals: { totalAcertos: 6, totalErros: 2, totalOmissoes: 4, temposReacaoAlternada: [450, 550],
        configTeste: { alvosCor: 4, alvosForma: 4, alvosAmbivalentes: 2 } },
      record: { acertos: 6, erros: 2, omissoes: 4, taxaAcerto: 60, tempoMedio: 500, abandonado: true, statusTeste: 'PARADO' },
      line: '💾 alternada: 6 acertos salvos (PARADO)',
    },
    {
      key: 'sustentada', flag: 'testeAtivoSustentada', stop: 'pararTesteSustentada',
      globals: { acertos: 7, respostasImpulsivas: 2, respostasOpositorias: 1, omissoes: 13, estimulosAlvo: 20,
        temposReacaoSustentada: [432.46], negligencias: 1 },
      record: { taxaAcerto: 35, acertos: 7, erros: 3, omissoes: 13, totalAlvos: 20, tempoMedio: 432.5,
        negligencias: 1, impulsividade: 2, abandonado: true, statusTeste: 'PARADO' },
      line: '💾 sustentada: 7 acertos salvos (PARADO)',
    },
  ];

  for (const c of cases) {
    test(`${c.key}: stored, logged, then stopped`, async ({ openPage, page }) => {
      await page.clock.setFixedTime(new Date('2026-12-04T09:05:07-03:00'));
      const { consoleLines } = await openPage({ missing: TEST_SCRIPTS });
      const out = await page.evaluate(({ key, flag, stop, globals }) => {
        Object.assign(window, globals);
        window[flag] = true;
        let seenAtStop = 'not called';
        if (stop) window[stop] = () => { seenAtStop = resultadosQOA[key]; window[flag] = false; };
        const stopped = pararTesteAtivo('PARADO');
        return { stopped, stored: resultadosQOA[key], seenAtStop: stop ? seenAtStop : null,
          flag: window[flag], log: historicoExecucoes[key], same: historicoExecucoes[key][0].dados === resultadosQOA[key] };
      }, c);
      expect(out.stopped).toBe(true);
      expect(Object.entries(out.stored)).toEqual(Object.entries(c.record));
      if (c.stop) expect(out.seenAtStop).toEqual(c.record); // partial stored before the test's own stop
      expect(out.flag).toBe(false);
      expect(out.log).toEqual([{ execucao: 1, motivo: 'PARADO', timestamp: '04/12/2026, 09:05:07', dados: c.record }]);
      expect(out.same).toBe(true);
      expect(consoleLines).toContain(`🛑 Parando ${c.key}...`);
      expect(consoleLines).toContain(c.line);
      expect(consoleLines).toContain(`📝 ${c.key}: execução #1 registrada (PARADO)`);
    });
  }

  test('without progress nothing is stored or logged, but the test is stopped; dividida, final once stopped, keeps a zero partial', async ({ openPage, page }) => {
    await openPage({ missing: TEST_SCRIPTS });
    const out = await page.evaluate(() => {
      const res = [];
      const setups = [
        ['concentrada', 'isTestRunningConc', { trialDataConc: [] }],
        ['seletiva', 'isTestRunningSeletiva', { acertosSeletiva: 0, errosSeletiva: 0, totalLeoes: 4 }],
        ['dividida', 'isTesteDivididaRunning', { acertosVisuaisDividida: 0, acertosAuditivosDividida: 0,
          errosVisuaisDividida: 0, errosAuditivosDividida: 0, omissoesVisuaisDividida: 5 }],
        ['alternada', 'testeAtivoAlternada', { totalAcertos: 0, totalErros: 0, totalOmissoes: 3 }],
        // other presses alone do not count as progress
        ['sustentada', 'testeAtivoSustentada', { acertos: 0, respostasImpulsivas: 0, respostasOpositorias: 4 }],
      ];
      for (const [key, flag, globals] of setups) {
        Object.assign(window, globals);
        window[flag] = true;
        const stopped = pararTesteAtivo();
        window[flag] = false;
        res.push([key, stopped, key in resultadosQOA, key in historicoExecucoes]);
      }
      res.push(['none', pararTesteAtivo(), false, false]);
      return res;
    });
    expect(out).toEqual([
      ['concentrada', true, false, false], ['seletiva', true, false, false], ['dividida', true, true, true],
      ['alternada', true, false, false], ['sustentada', true, false, false], ['none', false, false, false],
    ]);
    // Dividida stores nothing of its own after a stop: the partial says it was left.
    expect(await page.evaluate(() => [resultadosQOA.dividida, historicoExecucoes.dividida.map((e) => e.motivo)])).toEqual([
      { acertosVisuais: 0, acertosAuditivos: 0, totalAcertos: 0, taxaAcerto: 0, tempoMedio: 0, abandonado: true, statusTeste: 'PARADO' },
      ['PARADO'],
    ]);
  });

  test('rates stay finite with empty totals; only the first running flag is acted on', async ({ openPage, page }) => {
    await openPage({ missing: TEST_SCRIPTS });
    const out = await page.evaluate(() => {
      Object.assign(window, { acertosSeletiva: 2, errosSeletiva: 0, temposReacaoSeletiva: [] });
      window.totalLeoes = undefined;
      window.isTestRunningSeletiva = true;
      Object.assign(window, { totalAcertos: 1, totalErros: 0, configTeste: null });
      window.testeAtivoAlternada = true;
      pararTesteAtivo('ABANDONADO');
      const first = [resultadosQOA.seletiva, 'alternada' in resultadosQOA, window.testeAtivoAlternada];
      window.isTestRunningSeletiva = false;
      pararTesteAtivo('ABANDONADO');
      return [first, resultadosQOA.alternada];
    });
    expect(out[0][0]).toMatchObject({ acertos: 2, omissoes: 0, totalLeoes: 0, taxaAcerto: 0, tempoMedio: 0, statusTeste: 'ABANDONADO' });
    expect(out[0][1]).toBe(false);
    expect(out[0][2]).toBe(true);
    // no settings record: M = 1
    expect(out[1]).toMatchObject({ acertos: 1, taxaAcerto: 100, statusTeste: 'ABANDONADO' });
  });

  test('a stored ABANDONADO record is what the log keeps against a PARADO partial', async ({ openPage, page }) => {
    await openPage({ missing: TEST_SCRIPTS });
    const out = await page.evaluate(() => {
      resultadosQOA.alternada = { statusTeste: 'ABANDONADO', marca: 'antigo' };
      Object.assign(window, { totalAcertos: 3, totalErros: 0, testeAtivoAlternada: true });
      pararTesteAtivo('PARADO');
      return historicoExecucoes.alternada[0].dados.marca;
    });
    expect(out).toBe('antigo');
  });
});
