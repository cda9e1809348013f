// The report flow: file name, the AI wait (skip, time-out, late answers), the
// chart, the save steps with their fall-back download, and the reduced report.
const { test, expect } = require('../support/fixtures');
const { startFakeAi } = require('../../support/fake-ai-server');
const { pdfText, pdfImageCount, firstMissingInOrder, waitForHostedSave, downloadBytes } = require('./support');

const KEY = 'AIzaTestKey0123456789abcdefghijklmnopqr';
const NO_TEST_MESSAGE = 'Nenhum teste foi realizado ainda. Execute pelo menos um teste antes de gerar o relatório.\n\nPara testar, use no console:\ngerarDadosSimulados()';
const BUILD_ERROR_MESSAGE = '⚠️ Erro ao gerar PDF completo. Tentando versão simplificada...\n\nUse: gerarPDFEmergencia()';

test.describe('file name', () => {
  const CASES = [
    ['Maria  da\tSilva Souza', 'QOA2.3_MARIA_DA_SILVA_SOUZA_202603050709.pdf'],
    [' José Ávila ', 'QOA2.3__JOSÉ_ÁVILA__202603050709.pdf'],
    ['', 'QOA2.3_PACIENTE_202603050709.pdf'],
    [undefined, 'QOA2.3_PACIENTE_202603050709.pdf'],
    // Path separators and reserved characters can never leave the application folder.
    ['../../Windows/evil', 'QOA2.3_.._.._WINDOWS_EVIL_202603050709.pdf'],
    ['C:\\temp\\x', 'QOA2.3_C__TEMP_X_202603050709.pdf'],
    ['a*b?c"d<e>f|g', 'QOA2.3_A_B_C_D_E_F_G_202603050709.pdf'],
    ['nul\u0000bel\u0007', 'QOA2.3_NUL_BEL__202603050709.pdf'],
    // A long name is cut at its end, never inside a character, so that the whole
    // file name stays within 200 bytes of UTF-8: 176 for the name part.
    ['a'.repeat(176), `QOA2.3_${'A'.repeat(176)}_202603050709.pdf`],
    ['a'.repeat(177), `QOA2.3_${'A'.repeat(176)}_202603050709.pdf`],
    ['ÁÉÍÓÚ'.repeat(24), `QOA2.3_${'ÁÉÍÓÚ'.repeat(17)}ÁÉÍ_202603050709.pdf`],
    [`${'a'.repeat(174)}€b`, `QOA2.3_${'A'.repeat(174)}_202603050709.pdf`],
    [`${'a'.repeat(173)}😀`, `QOA2.3_${'A'.repeat(173)}_202603050709.pdf`],
    [`${'a'.repeat(172)}😀b`, `QOA2.3_${'A'.repeat(172)}😀_202603050709.pdf`],
    // Upper case can make a name longer ("ß" -> "SS"): the cut comes after it.
    ['ß'.repeat(100), `QOA2.3_${'S'.repeat(176)}_202603050709.pdf`],
  ];

  test('the name part of the file name, and the local time as twelve digits', async ({ openPage }) => {
    const { page } = await openPage();
    const got = await page.evaluate((cases) => cases.map(([nome]) =>
      nomeArquivoRelatorio(nome === undefined ? {} : { nome }, new Date(2026, 2, 5, 7, 9, 59))), CASES);
    expect(got).toEqual(CASES.map((c) => c[1]));
    for (const name of got) expect(Buffer.byteLength(name)).toBeLessThanOrEqual(200);
  });

  test('the report fixes the name from the local time at its start', async ({ openPage }) => {
    const { page } = await openPage();
    await page.clock.setFixedTime(new Date('2026-11-30T23:05:00-03:00'));
    await page.evaluate(() => { gerarDadosSimulados(); resultadosQOA.paciente.nome = 'Ana Lima'; });
    await page.evaluate(() => gerarRelatorioPDF());
    const { calls } = await waitForHostedSave(page);
    expect(calls.find((c) => c.cmd === 'salvar_pdf_desktop').args.nomeArquivo).toBe('QOA2.3_ANA_LIMA_202611302305.pdf');
  });
});

test.describe('saving', () => {
  // written: the copies the native side wrote; alert: the message, NAME standing
  // for the file name. Every copy that could not be written is named in the
  // message, and the PDF is downloaded in its place.
  const DOWNLOADED = '\n\nO PDF foi baixado para a pasta Downloads: NAME';
  const BACKUP = '/home/teste/Documents/QOA/NAME';
  const ROWS = [
    { name: 'a path chosen: both copies and one message with both paths', host: { saveDialogAnswer: '/home/teste/Laudos/ana.pdf' },
      written: [BACKUP, '/home/teste/Laudos/ana.pdf'], download: false,
      alert: `PDF salvo!\n\nBackup: ${BACKUP}\nSalvar Como: /home/teste/Laudos/ana.pdf` },
    { name: 'the dialog cancelled: the backup path only', host: { saveDialogAnswer: null },
      written: [BACKUP], download: false, alert: `PDF salvo!\n\nBackup: ${BACKUP}` },
    { name: 'salvar_pdf_desktop rejected, the dialog cancelled: the failure and the download are named',
      host: { saveDialogAnswer: null, failures: { salvar_pdf_desktop: 'Data URL inválido' } },
      written: [], download: true, errors: ['Data URL inválido'],
      alert: `⚠️ Erro ao salvar PDF\n\nNão foi possível gravar o backup na pasta da aplicação: Data URL inválido${DOWNLOADED}` },
    { name: 'salvar_pdf_desktop rejected (read-only folder): the dialog is still offered and its copy written',
      host: { saveDialogAnswer: '/home/teste/Laudos/ana.pdf', failures: { salvar_pdf_desktop: 'Erro ao salvar: Permission denied (os error 13)' } },
      written: ['/home/teste/Laudos/ana.pdf'], download: true, errors: ['Erro ao salvar: Permission denied (os error 13)'],
      alert: 'PDF salvo!\n\nSalvar Como: /home/teste/Laudos/ana.pdf\n\n⚠️ Não foi possível gravar o backup na pasta da aplicação: ' +
        `Erro ao salvar: Permission denied (os error 13)${DOWNLOADED}` },
    { name: 'salvar_pdf_path rejected: the backup stays, the failed path is named, a download',
      host: { saveDialogAnswer: 'Z:\\sem\\acesso.pdf', failures: { salvar_pdf_path: 'Erro ao salvar: Acesso negado. (os error 5)' } },
      written: [BACKUP], download: true, errors: ['Erro ao salvar: Acesso negado. (os error 5)'],
      alert: `PDF salvo!\n\nBackup: ${BACKUP}\n\n⚠️ Não foi possível salvar em Z:\\sem\\acesso.pdf: ` +
        `Erro ao salvar: Acesso negado. (os error 5)${DOWNLOADED}` },
    { name: 'both copies rejected: both failures and the download are named',
      host: { saveDialogAnswer: '/media/pendrive/ana.pdf',
        failures: { salvar_pdf_desktop: 'Erro ao salvar: File name too long (os error 36)', salvar_pdf_path: 'Erro ao salvar: No space left on device (os error 28)' } },
      written: [], download: true,
      errors: ['Erro ao salvar: File name too long (os error 36)', 'Erro ao salvar: No space left on device (os error 28)'],
      alert: '⚠️ Erro ao salvar PDF\n\nNão foi possível gravar o backup na pasta da aplicação: Erro ao salvar: File name too long (os error 36)\n' +
        `Não foi possível salvar em /media/pendrive/ana.pdf: Erro ao salvar: No space left on device (os error 28)${DOWNLOADED}` },
    { name: 'the save dialog failing: the backup stays, the failure is named, a download',
      host: {}, dialogError: 'janela indisponível',
      written: [BACKUP], download: true, errors: ['janela indisponível'], dialogCalls: 0,
      alert: `PDF salvo!\n\nBackup: ${BACKUP}\n\n⚠️ Não foi possível abrir a janela Salvar Como: janela indisponível${DOWNLOADED}` },
  ];

  for (const row of ROWS) {
    test(row.name, async ({ openPage }) => {
      const { page, dialogs, consoleLines } = await openPage({ hostConfig: { aiKey: '', ...row.host } });
      if (row.dialogError) {
        await page.evaluate((text) => { window.__NATIVO__.dialog.save = async () => { throw text; }; }, row.dialogError);
      }
      await page.evaluate(() => gerarDadosSimulados());
      const downloadPromise = row.download ? page.waitForEvent('download') : null;
      await page.evaluate(() => gerarRelatorioPDF());
      let name;
      if (row.download) {
        const download = await downloadPromise;
        name = download.suggestedFilename();
        const bytes = await downloadBytes(download);
        expect(bytes.subarray(0, 5).toString()).toBe('%PDF-');
      }
      await expect.poll(() => dialogs.length).toBe(1);
      for (const error of row.errors || []) expect(consoleLines).toContain(`Erro ao salvar PDF: ${error}`);
      const stub = await page.evaluate(() => window.__stubHost);
      const desktop = stub.calls.find((c) => c.cmd === 'salvar_pdf_desktop');
      name = name || desktop.args.nomeArquivo;
      expect(name).toMatch(/^QOA2\.3_FULANO_DE_TAL_\d{12}\.pdf$/);
      expect(desktop.args.nomeArquivo).toBe(name);
      expect(desktop.args.dataUrl).toMatch(/^data:application\/pdf;base64,JVBERi0/);
      const written = row.written.map((p) => p.replace('NAME', name));
      expect(Object.keys(stub.binaries)).toEqual(written);
      // Both copies carry the same document.
      if (written.length === 2) expect(stub.binaries[written[0]]).toBe(stub.binaries[written[1]]);
      const pathCall = stub.calls.find((c) => c.cmd === 'salvar_pdf_path');
      if (pathCall) expect(pathCall.args).toEqual({ path: row.host.saveDialogAnswer, dataUrl: desktop.args.dataUrl });
      // The dialog comes after the backup, whether or not the backup was written.
      expect(stub.saveDialogCalls).toEqual(row.dialogCalls === 0 ? [] : [{ defaultPath: name, filters: [{ name: 'PDF', extensions: ['pdf'] }] }]);
      if (written.includes(BACKUP.replace('NAME', name))) {
        expect(consoleLines).toContain(`✅ PDF backup salvo em: /home/teste/Documents/QOA/${name}`);
      }
      await page.waitForTimeout(300);
      expect(dialogs.map((d) => d.message)).toEqual([row.alert.replace(/NAME/g, name)]);
    });
  }

  test('a plain browser downloads the report and calls no native command', async ({ openPage }) => {
    const { page, dialogs } = await openPage({ host: false });
    await page.evaluate(() => gerarDadosSimulados());
    const downloadPromise = page.waitForEvent('download');
    await page.evaluate(() => gerarRelatorioPDF());
    const download = await downloadPromise;
    expect(download.suggestedFilename()).toMatch(/^QOA2\.3_FULANO_DE_TAL_\d{12}\.pdf$/);
    const bytes = await downloadBytes(download);
    expect(firstMissingInOrder(pdfText(bytes), ['LAUDO NEUROPSICOLÓGICO', 'Nome: Fulano de Tal', 'REFERÊNCIAS BIBLIOGRÁFICAS'])).toBeNull();
    expect(pdfImageCount(bytes)).toBe(1);
    expect(dialogs).toEqual([]);
  });
});

test.describe('before and around the document', () => {
  test('no stored test: the message, no AI wait and no PDF; also after clearing the simulated data', async ({ openPage }) => {
    const { page, dialogs } = await openPage({ hostConfig: { aiKey: KEY } });
    await page.evaluate(() => gerarRelatorioPDF());
    await page.evaluate(() => { resultadosQOA = { paciente: { nome: 'Ana' }, concentrada: null }; return gerarRelatorioPDF(); });
    await page.evaluate(() => { gerarDadosSimulados(); limparDadosSimulados(); return gerarRelatorioPDF(); });
    expect(dialogs.map((d) => d.message)).toEqual([NO_TEST_MESSAGE, NO_TEST_MESSAGE, NO_TEST_MESSAGE]);
    const calls = await page.evaluate(() => window.__stubHost.calls.map((c) => c.cmd));
    expect(calls.filter((c) => c.startsWith('salvar_pdf') || c === 'get_ai_key')).toEqual([]);
    await expect(page.locator('#avisoIA')).toHaveCount(0);
  });

  for (const lib of ['/libs/chart.min.js', '/libs/pdfmake.min.js']) {
    test(`without ${lib} the report shows its build error and makes no PDF`, async ({ openPage }) => {
      const { page, dialogs, consoleLines } = await openPage({ hostConfig: { aiKey: '' }, missing: [lib] });
      await page.evaluate(() => gerarDadosSimulados());
      await page.evaluate(() => gerarRelatorioPDF());
      expect(dialogs.map((d) => d.message)).toEqual([BUILD_ERROR_MESSAGE]);
      expect(consoleLines.some((l) => l.startsWith('❌ Erro ao gerar PDF:'))).toBe(true);
      expect(await page.evaluate(() => window.__stubHost.calls.filter((c) => c.cmd.startsWith('salvar_pdf')))).toEqual([]);
      expect(await page.locator('canvas').count()).toBe(0);
    });
  }

  test('the chart: bars in store order coloured by position, fixed scale, then the canvas goes', async ({ openPage }) => {
    const { page, consoleLines } = await openPage();
    const config = await page.evaluate(async () => {
      const Original = Chart;
      let seen = null;
      window.Chart = function (canvas, cfg) {
        seen = { cfg, width: canvas.width, height: canvas.height, attached: document.body.contains(canvas) };
        return new Original(canvas, cfg);
      };
      const store = { seletiva: { taxaAcerto: 100 }, concentrada: {}, extra: { taxaAcerto: 42 } };
      const imagem = await gerarGraficoPerformance(['seletiva', 'concentrada', 'extra'], store);
      window.Chart = Original;
      return { ...seen, imagem: imagem.slice(0, 22), canvases: document.querySelectorAll('canvas').length };
    });
    expect(config.imagem).toBe('data:image/png;base64,');
    expect([config.width, config.height, config.attached, config.canvases]).toEqual([600, 300, true, 0]);
    const { cfg } = config;
    expect(cfg.type).toBe('bar');
    expect(cfg.data.labels).toEqual(['Seletiva', 'Concentrada', 'extra']);
    expect(cfg.data.datasets).toEqual([{
      label: 'Taxa de Acerto (%)', data: [100, 0, 42],
      backgroundColor: ['#dc3545', '#3498db', '#28a745'], borderColor: ['#c82333', '#2980b9', '#218838'], borderWidth: 1,
    }]);
    expect(cfg.options).toMatchObject({
      animation: false, responsive: false,
      plugins: { legend: { display: false }, title: { display: true, text: 'Performance por Domínio Atencional' } },
      scales: { y: { min: 0, max: 100, title: { display: true, text: 'Taxa de Acerto (%)' } } },
    });
    expect(consoleLines).toContain('✅ Gráfico gerado com sucesso');
  });

  test('a chart picture that cannot be taken leaves the report without chart and chart title', async ({ openPage }) => {
    const { page, consoleLines } = await openPage({ hostConfig: { aiKey: '' } });
    await page.evaluate(() => {
      HTMLCanvasElement.prototype.toDataURL = () => { throw new Error('tainted'); };
      gerarDadosSimulados();
      return gerarRelatorioPDF();
    });
    const { binaries } = await waitForHostedSave(page);
    const bytes = Buffer.from(Object.values(binaries)[0], 'base64');
    expect(pdfImageCount(bytes)).toBe(0);
    expect(pdfText(bytes)).not.toContain('Gráfico de Performance por Teste');
    expect(consoleLines.some((l) => l.startsWith('❌ Erro ao gerar gráfico:'))).toBe(true);
  });
});

// A fake clock that moves only when the test moves it: one left running would
// add the real time a loaded machine takes to the 30 s of the wait.
async function pausedClock(page) {
  const start = Date.now();
  await page.clock.install({ time: start });
  await page.clock.pauseAt(start + 10_000);
}

test.describe('the AI wait', () => {
  let ai;
  test.beforeEach(async () => { ai = await startFakeAi(); });
  test.afterEach(async () => { await ai.close(); });

  test('the notice shows while waiting; skip ends it within 200 ms and a late answer makes no second PDF', async ({ openPage }) => {
    const { page, consoleLines } = await openPage({ hostConfig: { aiKey: KEY, aiOrigin: ai.origin } });
    // Held until after the skip, however slow the machine: then it comes late.
    ai.answerText('PARECER: tarde demais.', { held: true });
    await pausedClock(page);
    await page.evaluate(() => { gerarDadosSimulados(); window.__relatorio = gerarRelatorioPDF(); });
    const aviso = page.locator('#avisoIA');
    await expect(aviso).toBeVisible();
    await expect(aviso).toContainText('🤖');
    await expect(aviso).toContainText('Gerando análise clínica com IA...');
    await expect(aviso).toContainText('Isso pode levar até 30 segundos');
    const style = await aviso.evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.position, s.zIndex, s.backgroundColor, s.color, s.borderRadius, s.padding];
    });
    expect(style).toEqual(['fixed', '99999', 'rgb(44, 62, 80)', 'rgb(255, 255, 255)', '12px', '30px 40px']);
    await page.clock.runFor(1_000);
    await page.locator('#pularIA').click();
    // The next poll, at most 200 ms later, ends the wait.
    await page.clock.runFor(200);
    await expect(aviso).toHaveCount(0);
    expect(consoleLines).toContain('⏭️ Usuário pulou a IA');
    await page.clock.resume();
    const { binaries } = await waitForHostedSave(page);
    const text = pdfText(Buffer.from(Object.values(binaries)[0], 'base64'));
    expect(text).not.toContain('ANÁLISE CLÍNICA ASSISTIDA POR IA');
    // The late answer arrives and is dropped.
    await expect.poll(() => ai.heldCount()).toBe(1);
    expect(consoleLines.some((l) => l.startsWith('✅ Laudo gerado:'))).toBe(false);
    ai.release();
    await expect.poll(() => consoleLines.some((l) => l.startsWith('✅ Laudo gerado:'))).toBe(true);
    await page.waitForTimeout(1200);
    const calls = await page.evaluate(() => window.__stubHost.calls.filter((c) => c.cmd === 'salvar_pdf_desktop').length);
    expect(calls).toBe(1);
    expect(consoleLines.filter((l) => l === '⏭️ Usuário pulou a IA')).toHaveLength(1);
    expect(consoleLines.some((l) => l.startsWith('⚠️ IA timeout'))).toBe(false);
  });

  test('after 30 s the wait gives up, stops its timers and the PDF has no AI sections', async ({ openPage }) => {
    const { page, consoleLines } = await openPage({ hostConfig: { aiKey: KEY, aiOrigin: ai.origin } });
    ai.answerText('PARECER: nunca chega a tempo.', { held: true });
    await pausedClock(page);
    await page.evaluate(() => {
      gerarDadosSimulados();
      window.__timers = { intervals: 0, cleared: 0 };
      const si = window.setInterval, ci = window.clearInterval;
      window.setInterval = function (...a) { window.__timers.intervals++; return si.apply(this, a); };
      window.clearInterval = function (...a) { window.__timers.cleared++; return ci.apply(this, a); };
      window.__relatorio = gerarRelatorioPDF();
    });
    await expect(page.locator('#avisoIA')).toBeVisible();
    await page.clock.runFor(29_000);
    await expect(page.locator('#avisoIA')).toBeVisible();
    expect(consoleLines.some((l) => l.startsWith('⚠️ IA timeout'))).toBe(false);
    await page.clock.runFor(1_200);
    expect(consoleLines).toContain('⚠️ IA timeout, PDF sai sem laudo IA');
    await expect(page.locator('#avisoIA')).toHaveCount(0);
    expect(await page.evaluate(() => window.__timers)).toEqual({ intervals: 1, cleared: 1 });
    await page.clock.resume();
    const { binaries } = await waitForHostedSave(page);
    expect(pdfText(Buffer.from(Object.values(binaries)[0], 'base64'))).not.toContain('ANÁLISE CLÍNICA ASSISTIDA POR IA');
  });
});

// The program on its way out ends the wait as the skip button does: nobody is
// left to wait for the opinion, and the report must be written within the exit.
test.describe('leaving during the AI wait', () => {
  let ai;
  test.beforeEach(async () => { ai = await startFakeAi(); });
  test.afterEach(async () => { await ai.close(); });

  const WHEN = [
    { name: 'while the notice shows', before: false },
    { name: 'already leaving when the wait begins', before: true },
  ];
  for (const when of WHEN) {
    test(`${when.name}: the wait ends at once and the PDF is saved without the opinion`, async ({ openPage }) => {
      const { page, consoleLines } = await openPage({ hostConfig: { aiKey: KEY, aiOrigin: ai.origin } });
      ai.answerText('PARECER: nunca chega a tempo.', { held: true });
      // Fake time that is never run on: the wait's own 30 s cannot pass.
      await page.clock.install();
      await page.evaluate((before) => {
        gerarDadosSimulados();
        if (before) window.__stubHost.leave();
        window.__relatorio = gerarRelatorioPDF();
      }, when.before);
      if (!when.before) {
        await expect(page.locator('#avisoIA')).toBeVisible();
        await page.evaluate(() => window.__stubHost.leave());
      }
      await expect(page.locator('#avisoIA')).toHaveCount(0);
      expect(consoleLines).toContain('⏭️ Programa saindo: PDF sem laudo IA');
      expect(consoleLines.some((l) => l.startsWith('⚠️ IA timeout'))).toBe(false);
      await page.clock.resume();
      const { binaries } = await waitForHostedSave(page);
      expect(pdfText(Buffer.from(Object.values(binaries)[0], 'base64'))).not.toContain('ANÁLISE CLÍNICA ASSISTIDA POR IA');
    });
  }
});

test.describe('reduced report', () => {
  test('without a stored test it only says so', async ({ openPage }) => {
    const { page, dialogs } = await openPage({ host: false });
    await page.evaluate(() => gerarPDFEmergencia());
    expect(dialogs.map((d) => d.message)).toEqual(['Nenhum teste encontrado!']);
  });

  test('it always downloads, also when hosted, with the tests realised in store order', async ({ openPage }) => {
    const { page, consoleLines } = await openPage();
    await page.evaluate(() => { gerarDadosSimulados(); resultadosQOA.dividida = null; });
    const downloadPromise = page.waitForEvent('download');
    await page.evaluate(() => gerarPDFEmergencia());
    const download = await downloadPromise;
    expect(download.suggestedFilename()).toMatch(/^QOA2\.3_FULANO_DE_TAL_\d{12}\.pdf$/);
    const text = pdfText(await downloadBytes(download));
    expect(firstMissingInOrder(text, [
      'LAUDO NEUROPSICOLÓGICO', 'Qoavelta (QOA 2.3)', 'DADOS DO PACIENTE', 'Nome: Fulano de Tal', 'Data: ',
      'RESULTADOS', 'Teste Taxa Acerto Tempo Médio',
      'Concentrada 86.7% 485ms', 'Seletiva 90.3% 425ms', 'Alternada 90.0% 650ms', 'Sustentada 87.6% 445ms',
    ])).toBeNull();
    expect(text).not.toContain('Dividida');
    expect(consoleLines).toContain('✅ PDF de emergência gerado!');
    expect(await page.evaluate(() => window.__stubHost.calls.filter((c) => c.cmd.startsWith('salvar_pdf')))).toEqual([]);
  });
});
