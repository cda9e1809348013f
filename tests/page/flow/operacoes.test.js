// The page's flows that end in a write count as pending for the program's exit
// from their start until their last write is answered, and no longer: the
// stub host counts what the page holds (core.hold), as the real one does.
const { test, expect } = require('../support/fixtures');
const { historico, hostWithHistory } = require('../panel/helpers');

const PACIENTE = { idTeste: 'P2T3MM64', nome: 'Ana Lúcia', sexo: 'feminino', idade: '34 anos' };
const open = (page) => page.evaluate(() => window.__stubHost.operationsOpen);

// Sets a gate on the next call of `cmd`; `window.__abrir()` opens it.
const gate = (page, cmd) => page.evaluate((c) => {
  window.__stubHost.gates[c] = new Promise((resolve) => { window.__abrir = resolve; });
}, cmd);

const waitForCall = (page, cmd) => page.waitForFunction(
  (c) => window.__stubHost.calls.some((call) => call.cmd === c), cmd, { timeout: 30_000 });

// Each flow, started without waiting for it, the write its count must outlast,
// and what the host is told of it as it begins (so that the program can name
// it should the page go before its end).
const ANA = PACIENTE.nome;
const FLOWS = [
  { name: 'the history registration', host: hostWithHistory(historico(3)), last: 'salvar_historico_json',
    told: [{ kind: 'registration', patient: ANA }],
    start: (p) => { resultadosQOA = { paciente: p }; window.__fluxo = registrarPacienteHistorico(); } },
  { name: 'the report: its PDF', host: hostWithHistory(historico(3)), last: 'salvar_pdf_desktop',
    told: [{ kind: 'report', patient: ANA }, { kind: 'pdf', patient: ANA }],
    start: (p) => { gerarDadosSimulados(); resultadosQOA.paciente = p; window.__fluxo = gerarRelatorioPDF(); } },
  { name: 'the report: its history entry', host: hostWithHistory(historico(3)), last: 'salvar_historico_json',
    told: [{ kind: 'report', patient: ANA }, { kind: 'registration', patient: ANA }],
    start: (p) => { gerarDadosSimulados(); resultadosQOA.paciente = p; window.__fluxo = gerarRelatorioPDF(); } },
  { name: 'the results file', host: {}, last: 'salvar_resultados',
    told: [{ kind: 'results', patient: ANA }],
    start: (p) => { resultadosQOA = { paciente: p }; window.__fluxo = salvarResultadosEFecharApp(); } },
  { name: 'a re-print', host: hostWithHistory(historico(3)), last: 'salvar_pdf_desktop',
    told: [{ kind: 'reprint', patient: '' }],
    start: () => { window.__fluxo = reimprimirPDF(1); } },
  { name: 'clearing the history', host: hostWithHistory(historico(3)), last: 'salvar_resultados',
    told: [{ kind: 'clearing', patient: '' }],
    start: () => { window.__fluxo = limparHistorico(); } },
];

test.describe('a flow counts as pending until its last write is answered', () => {
  for (const flow of FLOWS) {
    test(flow.name, async ({ openPage, page }) => {
      await openPage({ hostConfig: flow.host });
      await page.waitForFunction(() => window.__stubHost.operationsOpen === 0);
      await gate(page, flow.last);
      await page.evaluate(flow.start, PACIENTE);
      await waitForCall(page, flow.last);
      expect(await open(page)).toBeGreaterThan(0);
      const told = await page.evaluate(() => window.__stubHost.holds);
      for (const what of flow.told) expect(told).toContainEqual(what);
      await page.evaluate(() => window.__abrir());
      await page.evaluate(() => window.__fluxo);
      await expect.poll(() => open(page), { timeout: 30_000 }).toBe(0);
    });
  }

  test('the history registration counts from its read on, across the gap before its write', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(historico(3)) });
    await page.waitForFunction(() => window.__stubHost.operationsOpen === 0);
    // documentDir, asked between the read and the write, is held back.
    const seen = await page.evaluate(async (p) => {
      const stub = window.__stubHost;
      const seen = [];
      let abrir;
      window.__NATIVO__.path.documentDir = () => {
        seen.push(stub.operationsOpen);
        return new Promise((resolve) => { abrir = () => resolve(stub.documentDir); });
      };
      resultadosQOA = { paciente: p };
      const fluxo = registrarPacienteHistorico();
      while (!stub.calls.some((c) => c.cmd === 'salvar_historico_json')) {
        await new Promise((r) => setTimeout(r, 5));
        if (abrir) { abrir(); abrir = null; }
      }
      await fluxo;
      return seen;
    }, PACIENTE);
    expect(seen.length).toBeGreaterThan(0);
    for (const n of seen) expect(n).toBeGreaterThan(0);
    expect(await open(page)).toBe(0);
  });
});

// The workbook is handed to the webview's downloads: the program's end can wait
// for a download only once the native side has it, so the export holds until then.
test('the Excel export counts until the native side has its download', async ({ openPage, page }) => {
  await openPage({ hostConfig: hostWithHistory(historico(3), { holdDownloads: true }) });
  await page.waitForFunction(() => window.__stubHost.operationsOpen === 0);
  const download = page.waitForEvent('download');
  await page.evaluate(() => { window.__fluxo = exportarExcel(); });
  expect((await download).suggestedFilename()).toMatch(/^QOA_Resultados_\d{4}-\d{2}-\d{2}\.xlsx$/);
  await page.evaluate(() => window.__fluxo);
  expect(await open(page)).toBeGreaterThan(0);
  expect(await page.evaluate(() => window.__stubHost.holds)).toContainEqual({ kind: 'export', patient: '' });
  await page.evaluate(() => window.__stubHost.takeDownload());
  await expect.poll(() => open(page)).toBe(0);
});

// The page that comes after one that went with operations open (a crash, its
// renderer killed) tells the operator which were not completed.
test.describe('operations the page before left open', () => {
  test('are named in a box, each once, and OK closes it', async ({ openPage, page }) => {
    await openPage({ hostConfig: { interrupted: [
      { kind: 'report', patient: 'Ana Lúcia' },
      { kind: 'registration', patient: 'Ana Lúcia' },
      { kind: 'results', patient: '' },
      { kind: 'results', patient: '' },
      { kind: 'export', patient: '' },
    ] } });
    const box = page.locator('#avisoOperacoesInterrompidas');
    await expect(box).toBeVisible();
    expect(await box.locator('.texto-operacoes-interrompidas').evaluate((el) => el.textContent)).toBe(
      'A página parou antes de concluir:\n' +
      '• o relatório de Ana Lúcia\n' +
      '• o registro de Ana Lúcia no histórico de pacientes\n' +
      '• o arquivo de resultados\n' +
      '• a exportação do histórico para Excel\n\n' +
      'Confira o histórico de pacientes e os arquivos, e repita o que faltou.');
    await expect(box).toContainText('⚠️ Operações não concluídas');
    await box.getByRole('button', { name: 'OK' }).click();
    await expect(box).toHaveCount(0);
  });

  test('none left open: no box', async ({ openPage, page }) => {
    await openPage();
    await page.waitForFunction(() => document.readyState === 'complete');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    await expect(page.locator('#avisoOperacoesInterrompidas')).toHaveCount(0);
  });
});

test.describe('a flow that fails ends its count', () => {
  test('a registration whose read fails and whose message throws', async ({ openPage, page }) => {
    await openPage();
    await page.waitForFunction(() => window.__stubHost.operationsOpen === 0);
    await gate(page, 'ler_arquivo');
    await page.evaluate((p) => {
      window.__stubHost.failures.ler_arquivo = 'Erro ao ler: Permission denied (os error 13)';
      window.alert = () => { throw new Error('caixa quebrada'); };
      resultadosQOA = { paciente: p };
      window.__fluxo = registrarPacienteHistorico().then(() => 'ok', (e) => String(e && e.message));
    }, PACIENTE);
    await waitForCall(page, 'ler_arquivo');
    expect(await open(page)).toBeGreaterThan(0);
    await page.evaluate(() => window.__abrir());
    expect(await page.evaluate(() => window.__fluxo)).toBe('caixa quebrada');
    await expect.poll(() => open(page)).toBe(0);
    expect(await page.evaluate(() => window.__stubHost.calls.map((c) => c.cmd))).not.toContain('salvar_historico_json');
  });

  // pdfmake never calls back when the data cannot be made: the failure comes as
  // a rejection nobody handles, or as an error thrown outside any promise.
  const UNMADE = [
    { name: 'cannot be laid out (a rejection inside pdfmake)', reason: 'Unknown image format',
      breakIt: () => {
        // An image pdfkit cannot read: the layout throws inside pdfmake's own promise.
        gerarGraficoPerformance = async () => 'data:image/png;base64,AAAA';
      } },
    { name: 'fails to make its data URL (an error thrown later)', reason: 'Invalid string length',
      breakIt: () => {
        const create = pdfMake.createPdf;
        pdfMake.createPdf = function (definicao) {
          const pdf = create.call(pdfMake, definicao);
          pdf.getDataUrl = () => { setTimeout(() => { throw new RangeError('Invalid string length'); }, 0); };
          return pdf;
        };
      } },
  ];
  for (const unmade of UNMADE) {
    test(`a report whose PDF ${unmade.name}: the count ends and the operator is told`, async ({ openPage, page }) => {
      const { dialogs } = await openPage();
      await page.waitForFunction(() => window.__stubHost.operationsOpen === 0);
      const during = await page.evaluate(async ([p, breakIt]) => {
        gerarDadosSimulados();
        resultadosQOA.paciente = p;
        eval(`(${breakIt})`)();
        await gerarRelatorioPDF();
        return window.__stubHost.operationsOpen;
      }, [PACIENTE, unmade.breakIt.toString()]);
      expect(during).toBeGreaterThan(0);
      await expect.poll(() => open(page), { timeout: 30_000 }).toBe(0);
      expect(await page.evaluate(() => window.__stubHost.calls.map((c) => c.cmd))).not.toContain('salvar_pdf_desktop');
      await expect.poll(() => dialogs.filter((d) => d.type === 'alert').map((d) => d.message)).toHaveLength(1);
      const [message] = dialogs.filter((d) => d.type === 'alert').map((d) => d.message);
      expect(message).toMatch(/^❌ O PDF do relatório não pôde ser gerado e não foi salvo\.\n\n.+\n\nGere o relatório de novo\.$/s);
      expect(message).toContain(unmade.reason);
    });
  }

  test('the helper: a throw, a rejection and a value all end the count, and keep their outcome', async ({ openPage, page }) => {
    await openPage();
    const outcomes = await page.evaluate(async () => {
      const tasks = [
        () => { throw new Error('síncrono'); },
        () => Promise.reject(new Error('rejeitado')),
        async () => 42,
      ];
      const counts = [];
      const results = [];
      for (const task of tasks) {
        const before = window.__stubHost.operationsOpen;
        const promise = emOperacaoNativa(task);
        counts.push(window.__stubHost.operationsOpen - before);
        results.push(await promise.then((v) => v, (e) => e.message));
      }
      await new Promise((r) => setTimeout(r, 0));
      return { counts, results, after: window.__stubHost.operationsOpen };
    });
    expect(outcomes).toEqual({ counts: [1, 1, 1], results: ['síncrono', 'rejeitado', 42], after: 0 });
  });

  test('without a host, or with a host that has no count, the helper only runs the task', async ({ openPage, page }) => {
    await openPage({ host: false });
    expect(await page.evaluate(() => emOperacaoNativa(async () => 'feito'))).toBe('feito');
    expect(await page.evaluate(() => {
      window.__NATIVO__ = { core: { invoke: () => Promise.resolve() } };
      return emOperacaoNativa(() => 'sem contagem');
    })).toBe('sem contagem');
  });
});
