// The history's Excel export, read back in Node with ExcelJS.
const ExcelJS = require('exceljs');
const { test, expect } = require('../support/fixtures');
const { HIST_PATH, registro, entrada, historico, hostWithHistory } = require('./helpers');

const HEADERS = ['ID', 'Nome', 'Idade', 'Sexo', 'Data', 'Hora',
  'Conc.Taxa%', 'Conc.RT', 'Conc.Status', 'Sel.Taxa%', 'Sel.RT', 'Sel.Status',
  'Div.Taxa%', 'Div.RT', 'Div.Status', 'Alt.Taxa%', 'Alt.RT', 'Alt.Status',
  'Sus.Taxa%', 'Sus.RT', 'Sus.Status', 'Idx.Orientação%', 'Idx.Executiva%', 'Idx.Vigilância%'];
const WIDTHS = [12, 25, 20, 12, 12, 10, 12, 10, 14, 12, 10, 14, 12, 10, 14, 12, 10, 14, 12, 10, 14, 14, 14, 14];

async function exportAndRead(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate(() => exportarExcel()),
  ]);
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.readFile(await download.path());
  return { name: download.suggestedFilename(), workbook };
}

// Cell values of a row, columns 1 to 24; empty cells as undefined.
function values(sheet, r) {
  return Array.from({ length: 24 }, (_, c) => {
    const v = sheet.getRow(r).getCell(c + 1).value;
    return v === null || v === '' ? undefined : v;
  });
}

const none = { concentrada: null, seletiva: null, dividida: null, alternada: null, sustentada: null };

test('the workbook: sheet, header, widths, style, one row per entry and the values', async ({ openPage, page }) => {
  const hist = [
    entrada(0, {
      ...none,
      concentrada: registro({ taxaAcerto: 86.7, tempoMedio: 485.4 }),
      seletiva: registro({ taxaAcerto: 90.3, tempoMedio: 512 }),
      sustentada: registro({ taxaAcerto: 75.25, tempoMedio: 390.1, statusTeste: 'PARADO' }),
    }),
    entrada(1, { ...none, seletiva: registro({ taxaAcerto: 90.3 }) }),
    entrada(2, {
      ...none,
      dividida: { taxaAcerto: 0, statusTeste: 'BYPASSADO', abandonado: true },
      alternada: registro({ taxaAcerto: 80, tempoMedio: 0, rt: 610 }),
    }),
    entrada(3, { ...none, idade: 42 }),
    entrada(4, { ...none, sustentada: { taxa: 64, status: 'CONCLUÍDO', rt: 700 } }),
    { nome: 'Só nome' },
  ];
  const { consoleLines } = await openPage({ hostConfig: hostWithHistory(hist) });
  const { workbook } = await exportAndRead(page);

  expect(workbook.worksheets.map((s) => s.name)).toEqual(['QOA Resultados']);
  const sheet = workbook.getWorksheet('QOA Resultados');
  expect(sheet.rowCount).toBe(hist.length + 1);
  expect(sheet.getRow(1).values.slice(1)).toEqual(HEADERS);
  expect(sheet.columns.map((c) => c.width)).toEqual(WIDTHS);
  for (let c = 1; c <= 24; c++) {
    const cell = sheet.getRow(1).getCell(c);
    expect(cell.font).toMatchObject({ bold: true, color: { argb: 'FFFFFFFF' } });
    expect(cell.fill).toMatchObject({ type: 'pattern', pattern: 'solid', fgColor: { argb: 'FF2E7D32' } });
  }

  const head = ['P0000000', 'Paciente 0', '30 anos, 1 meses e 2 dias', 'feminino', '01/01/2025', '10:00:00'];
  expect(values(sheet, 2)).toEqual([...head,
    86.7, 485.4, 'CONCLUÍDO', 90.3, 512, 'CONCLUÍDO',
    undefined, undefined, undefined, undefined, undefined, undefined,
    // The stopped sustentada gives no rate, mean time or vigilance index; its status says so.
    undefined, undefined, 'PARADO (INTERROMPIDO)', '88.5', undefined, undefined]);
  // Only seletiva present: the orientation index is its rate alone.
  expect(values(sheet, 3).slice(6)).toEqual([undefined, undefined, undefined, 90.3, 450, 'CONCLUÍDO',
    undefined, undefined, undefined, undefined, undefined, undefined, undefined, undefined, undefined,
    '90.3', undefined, undefined]);
  // A BYPASSADO record leaves its rate empty, says it was not administered and stays out of the index.
  expect(values(sheet, 4).slice(12, 24)).toEqual([undefined, undefined, 'BYPASSADO (NÃO APLICADO)', 80, 610, 'CONCLUÍDO',
    undefined, undefined, undefined, undefined, '80.0', undefined]);
  // No test record: columns 7 to 24 empty; the age as stored (a number here).
  expect(values(sheet, 5)).toEqual(['P0000003', 'Paciente 3', 42, 'feminino', '04/01/2025', '10:00:00',
    ...Array(18).fill(undefined)]);
  // Older field names.
  expect(values(sheet, 6).slice(18)).toEqual([64, 700, 'CONCLUÍDO', undefined, undefined, '64.0']);
  // Missing values leave the cell empty.
  expect(values(sheet, 7)).toEqual([undefined, 'Só nome', ...Array(22).fill(undefined)]);
  // The index columns hold texts, the rates numbers.
  expect(typeof sheet.getRow(2).getCell(22).value).toBe('string');
  expect(typeof sheet.getRow(2).getCell(7).value).toBe('number');

  await expect.poll(() => consoleLines.includes(`📥 Excel exportado: ${hist.length} registros`)).toBe(true);
});

test('tests not administered or interrupted have no rate, time or index, and their status says so', async ({ openPage, page }) => {
  const pulado = { statusTeste: 'BYPASSADO', abandonado: true, acertos: 0, erros: 0, omissoes: 0, taxaAcerto: 0, tempoMedio: 0 };
  const hist = [
    // The whole battery passed over.
    entrada(0, { concentrada: pulado, seletiva: pulado, dividida: pulado, alternada: pulado, sustentada: pulado }),
    entrada(1, {
      ...none,
      concentrada: registro({ taxaAcerto: 30, statusTeste: 'ABANDONADO' }),
      seletiva: registro({ taxaAcerto: 90 }),
      dividida: { taxa: 20, status: 'PARADO', rt: 500 },
      alternada: registro({ taxaAcerto: 5, tempoMedio: 480, interrompido: true }),
      sustentada: registro({ taxaAcerto: 5, tempoMedio: 480, interrompido: true }),
    }),
  ];
  await openPage({ hostConfig: hostWithHistory(hist) });
  const { workbook } = await exportAndRead(page);
  const sheet = workbook.getWorksheet('QOA Resultados');
  expect(values(sheet, 2).slice(6)).toEqual([...Array(5).fill([undefined, undefined, 'BYPASSADO (NÃO APLICADO)']).flat(),
    undefined, undefined, undefined]);
  expect(values(sheet, 3).slice(6)).toEqual([
    undefined, undefined, 'ABANDONADO (INTERROMPIDO)', 90, 450, 'CONCLUÍDO', undefined, undefined, 'PARADO (INTERROMPIDO)',
    undefined, undefined, 'CONCLUÍDO (INTERROMPIDO)', undefined, undefined, 'CONCLUÍDO (INTERROMPIDO)',
    '90.0', undefined, undefined]);
});

test.describe('numbers read as the PDF reads them', () => {
  // As the tests store them: seletiva stopped after 35 s, concentrada stopped after 7 of its 60 trials.
  const seletivaParada = { acertos: 6, erros: 1, omissoes: 2, totalLeoes: 8, taxaAcerto: 75, tempoMedio: 552.3,
    temposReacao: [500, 604.6], duracaoTeste: 35, abandonado: true, statusTeste: 'ABANDONADO' };
  const concentradaParada = { acertos: 4, erros: 2, omissoes: 1, totalTentativas: 7, taxaAcerto: 57.14285714285714,
    tempoMedio: 612.5, temposReacao: [600, 625], abandonado: true, statusTeste: 'ABANDONADO', interrompido: true };
  const cols = { concTaxa: 7, concRT: 8, selTaxa: 10, selRT: 11, altTaxa: 16, altRT: 17, susTaxa: 19, susRT: 20 };

  test('a stopped run has empty rate and mean-time cells and its status says it was interrupted', async ({ openPage, page }) => {
    const hist = [
      entrada(0, { ...none, seletiva: seletivaParada, concentrada: concentradaParada }),
      // The same stop, as the stop button's own partial record.
      entrada(1, { ...none, seletiva: { ...seletivaParada, statusTeste: 'PARADO' } }),
    ];
    await openPage({ hostConfig: hostWithHistory(hist) });
    const { workbook } = await exportAndRead(page);
    const sheet = workbook.getWorksheet('QOA Resultados');
    expect(values(sheet, 2).slice(6, 12)).toEqual([undefined, undefined, 'ABANDONADO (INTERROMPIDO)',
      undefined, undefined, 'ABANDONADO (INTERROMPIDO)']);
    expect(values(sheet, 3).slice(9, 12)).toEqual([undefined, undefined, 'PARADO (INTERROMPIDO)']);
    // No orientation index either.
    expect(values(sheet, 2)[21]).toBeUndefined();
  });

  test('a complete run keeps every digit, shown with one decimal for rates and whole milliseconds', async ({ openPage, page }) => {
    const hist = [entrada(0, {
      ...none,
      concentrada: registro({ taxaAcerto: 86.66666666666667, tempoMedio: 485.42857142857144 }),
      seletiva: registro({ taxaAcerto: 83.35, tempoMedio: 512.3456 }),
      alternada: registro({ taxaAcerto: 0, tempoMedio: 0, rt: 610.75 }),
      sustentada: { taxa: 64.04, status: 'CONCLUÍDO', rt: 'n/d' },
    })];
    await openPage({ hostConfig: hostWithHistory(hist) });
    const { workbook } = await exportAndRead(page);
    const row = workbook.getWorksheet('QOA Resultados').getRow(2);
    const cell = (k) => row.getCell(cols[k]);
    expect(Object.keys(cols).map((k) => [k, cell(k).value, cell(k).numFmt])).toEqual([
      ['concTaxa', 86.66666666666667, '0.0'], ['concRT', 485.42857142857144, '0'],
      ['selTaxa', 83.35, '0.0'], ['selRT', 512.3456, '0'],
      // A zero rate stays an empty cell; the older field names are read as the panel reads them.
      ['altTaxa', '', undefined], ['altRT', 610.75, '0'],
      ['susTaxa', 64.04, '0.0'], ['susRT', 'n/d', undefined],
    ]);
    expect([row.getCell(9).value, row.getCell(9).numFmt]).toEqual(['CONCLUÍDO', undefined]);
    // The index texts keep their own one-decimal text.
    expect([row.getCell(22).value, row.getCell(24).value]).toEqual(['85.0', '64.0']);
  });
});

test('the index texts round as the PDF report does: 83.35 gives 83.4, not 83.3', async ({ openPage, page }) => {
  const hist = [entrada(0, {
    ...none,
    concentrada: registro({ taxaAcerto: 83.3 }),
    seletiva: registro({ taxaAcerto: 83.4 }),
    sustentada: registro({ taxaAcerto: 83.35 }),
  })];
  await openPage({ hostConfig: hostWithHistory(hist) });
  const { workbook } = await exportAndRead(page);
  expect(values(workbook.getWorksheet('QOA Resultados'), 2).slice(21)).toEqual(['83.4', undefined, '83.4']);
});

test('values that are neither text nor numbers go in as text, never as formulas or links', async ({ openPage, page }) => {
  const hist = [entrada(0, {
    ...none,
    nome: { formula: 'HYPERLINK("http://127.0.0.1/x","clique")' },
    sexo: { text: 'site', hyperlink: 'http://127.0.0.1/' },
    idade: true,
    data: { richText: [{ text: 'a' }] },
    concentrada: { taxaAcerto: { formula: '1+1' }, tempoMedio: [1, 2], statusTeste: { sharedFormula: 'A1' } },
  })];
  await openPage({ hostConfig: hostWithHistory(hist) });
  const { workbook } = await exportAndRead(page);
  const row = workbook.getWorksheet('QOA Resultados').getRow(2);
  for (let c = 1; c <= 24; c++) {
    const cell = row.getCell(c);
    expect([ExcelJS.ValueType.Null, ExcelJS.ValueType.String, ExcelJS.ValueType.Number]).toContain(cell.type);
    expect(cell.formula).toBeUndefined();
    expect(cell.hyperlink).toBeUndefined();
  }
  expect(row.getCell(2).value).toBe('{"formula":"HYPERLINK(\\"http://127.0.0.1/x\\",\\"clique\\")"}');
  expect(row.getCell(3).value).toBe('true');
  expect(row.getCell(7).value).toBe('{"formula":"1+1"}');
  expect(row.getCell(8).value).toBe('[1,2]');
});

test('the file name carries the UTC date: 22:30 three hours behind UTC is the next day', async ({ openPage, page }) => {
  await page.clock.setFixedTime(new Date('2025-03-10T22:30:00-03:00'));
  await openPage({ hostConfig: hostWithHistory(historico(25)) });
  const { name, workbook } = await exportAndRead(page);
  expect(name).toBe('QOA_Resultados_2025-03-11.xlsx');
  // Every entry, not only the 20 the panel shows.
  expect(workbook.getWorksheet('QOA Resultados').rowCount).toBe(26);
});

test('an empty history or a missing library gives its message and no file', async ({ openPage, page }) => {
  let downloads = 0;
  page.on('download', () => { downloads += 1; });
  const { dialogs } = await openPage();
  await page.evaluate(() => exportarExcel());
  expect(dialogs).toEqual([{ type: 'alert', message: 'Nenhum dado para exportar.' }]);

  await page.evaluate(async () => {
    window.__stubHost.files[await obterCaminhoHistorico()] = JSON.stringify([{ nome: 'A' }]);
    delete window.ExcelJS;
    return exportarExcel();
  });
  expect(dialogs[1]).toEqual({ type: 'alert', message: 'Biblioteca ExcelJS não carregada.' });
  await page.waitForTimeout(100);
  expect(downloads).toBe(0);
});

test('the export button on the panel downloads the workbook', async ({ openPage, page }) => {
  await openPage({ hostConfig: hostWithHistory(historico(3)) });
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: '📥 Exportar Excel' }).click(),
  ]);
  expect(download.suggestedFilename()).toMatch(/^QOA_Resultados_\d{4}-\d\d-\d\d\.xlsx$/);
});

test('characters XML forbids are dropped from cell texts: every part of the workbook parses as XML', async ({ openPage, page }) => {
  const JSZip = require('jszip');
  const { SaxesParser } = require('saxes');
  const hist = [entrada(0, {
    ...none,
    nome: 'Ana\u0001 B\uFFFEia\u0008 😀\uD800',
    sexo: 'fem\u001Finino\uFFFF',
    concentrada: registro({ statusTeste: 'CONCLU\u000BÍDO\uDC00' }),
    paciente: { nome: 'Ana\u0001' },
  })];
  await openPage({ hostConfig: hostWithHistory(hist) });
  const [download] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => exportarExcel())]);
  const zip = await JSZip.loadAsync(require('fs').readFileSync(await download.path()));
  const parts = Object.keys(zip.files).filter((n) => n.endsWith('.xml'));
  expect(parts).toContain('xl/sharedStrings.xml');
  for (const name of parts) {
    const parser = new SaxesParser({ xmlns: true });
    let failure = null;
    parser.on('error', (e) => { failure = failure || e.message; });
    parser.write(await zip.file(name).async('string')).close();
    expect(failure, name).toBeNull();
  }
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.load(await zip.generateAsync({ type: 'nodebuffer' }));
  const row = workbook.getWorksheet('QOA Resultados').getRow(2);
  // Tabs, line breaks and whole surrogate pairs stay; the rest of the text is kept as typed.
  expect([row.getCell(2).value, row.getCell(4).value, row.getCell(9).value])
    .toEqual(['Ana Bia 😀', 'feminino', 'CONCLUÍDO']);
});

test('an unreadable or damaged history says so instead of "Nenhum dado para exportar."', async ({ openPage, page }) => {
  const erro = 'Erro ao ler: Permission denied (os error 13)';
  const { dialogs } = await openPage();
  await page.evaluate((e) => { window.__stubHost.failures.ler_arquivo = e; return exportarExcel(); }, erro);
  await page.evaluate((p) => { window.__stubHost.files[p] = '[{"id": "P1"'; return exportarExcel(); }, HIST_PATH);
  expect(dialogs).toEqual([
    { type: 'alert', message: `⚠️ Não foi possível ler o histórico: ${erro}` },
    { type: 'alert', message: '⚠️ Não foi possível ler o histórico: conteúdo não é JSON válido' },
  ]);
});
