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

// Each flow, started without waiting for it, and the write its count must outlast.
const FLOWS = [
  { name: 'the history registration', host: hostWithHistory(historico(3)), last: 'salvar_historico_json',
    start: (p) => { resultadosQOA = { paciente: p }; window.__fluxo = registrarPacienteHistorico(); } },
  { name: 'the report: its PDF', host: hostWithHistory(historico(3)), last: 'salvar_pdf_desktop',
    start: (p) => { gerarDadosSimulados(); resultadosQOA.paciente = p; window.__fluxo = gerarRelatorioPDF(); } },
  { name: 'the report: its history entry', host: hostWithHistory(historico(3)), last: 'salvar_historico_json',
    start: (p) => { gerarDadosSimulados(); resultadosQOA.paciente = p; window.__fluxo = gerarRelatorioPDF(); } },
  { name: 'the results file', host: {}, last: 'salvar_resultados',
    start: (p) => { resultadosQOA = { paciente: p }; window.__fluxo = salvarResultadosEFecharApp(); } },
  { name: 'a re-print', host: hostWithHistory(historico(3)), last: 'salvar_pdf_desktop',
    start: () => { window.__fluxo = reimprimirPDF(1); } },
  { name: 'clearing the history', host: hostWithHistory(historico(3)), last: 'salvar_resultados',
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

  test('a report whose PDF cannot be laid out (pdfmake never calls back)', async ({ openPage, page }) => {
    const { pageErrors } = await openPage();
    await page.waitForFunction(() => window.__stubHost.operationsOpen === 0);
    const during = await page.evaluate(async (p) => {
      gerarDadosSimulados();
      resultadosQOA.paciente = p;
      // An image pdfkit cannot read: the layout throws inside pdfmake's own promise.
      gerarGraficoPerformance = async () => 'data:image/png;base64,AAAA';
      await gerarRelatorioPDF();
      return window.__stubHost.operationsOpen;
    }, PACIENTE);
    expect(during).toBeGreaterThan(0);
    await expect.poll(() => open(page), { timeout: 30_000 }).toBe(0);
    expect(await page.evaluate(() => window.__stubHost.calls.map((c) => c.cmd))).not.toContain('salvar_pdf_desktop');
  });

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
