// The panel's table, the status cells, the re-test banner and re-printing.
const { test, expect } = require('../support/fixtures');
const { HIST_PATH, registro, entrada, historico, hostWithHistory, stubReport, callsOf } = require('./helpers');

const GREEN = 'rgb(46, 125, 50)';
const ORANGE = 'rgb(255, 152, 0)';
const RED = 'rgb(220, 53, 69)';
const GREY = 'rgb(153, 153, 153)';

// What the page shows of the table: per row, each cell's text.
async function rows(page) {
  return page.locator('#painelTabela tbody tr').evaluateAll((trs) =>
    trs.map((tr) => Array.from(tr.cells, (td) => td.textContent)));
}

test('an empty history shows the empty counter and an empty table box', async ({ openPage, page }) => {
  await openPage();
  await expect(page.locator('#painelContador')).toHaveText('Nenhum paciente testado');
  expect(await page.locator('#painelTabela').evaluate((el) => el.childNodes.length)).toBe(0);
});

test('25 entries: the counter, 20 rows newest first, and re-print targets', async ({ openPage, page }) => {
  const { consoleLines } = await openPage({ hostConfig: hostWithHistory(historico(25)) });
  await expect(page.locator('#painelContador')).toHaveText('25 paciente(s) testado(s)');
  const shown = await rows(page);
  expect(shown).toHaveLength(20);
  expect(shown.map((r) => r[1])).toEqual(Array.from({ length: 20 }, (_, n) => `Paciente ${24 - n}`));
  expect(shown[0]).toEqual(['P0000024', 'Paciente 24', '25/01/2025', '80%✅', '90%✅', '60%✅', '40%✅', '75%✅',
    'Ori:85% Exe:50% Vig:75%', '📄']);

  // Caption and header.
  const caption = page.locator('#painelTabela > :first-child');
  await expect(caption).toHaveText('Taxa de acerto por subteste');
  await expect(caption).toHaveCSS('font-size', '11px');
  await expect(caption).toHaveCSS('color', 'rgb(102, 102, 102)');
  await expect(caption).toHaveCSS('text-align', 'left');
  const headers = page.locator('#painelTabela thead th');
  expect(await headers.allTextContents()).toEqual(['ID', 'Nome', 'Data', 'Conc', 'Sel', 'Div', 'Alt', 'Sus', 'Perfil', 'PDF']);
  await expect(headers.first()).toHaveCSS('background-color', GREEN);
  await expect(headers.first()).toHaveCSS('color', 'rgb(255, 255, 255)');
  await expect(headers.nth(8)).toHaveAttribute('title', 'O=Orientação E=Executiva V=Vigilância');
  await expect(page.locator('#painelTabela table')).toHaveCSS('border-collapse', 'collapse');

  // Alternating backgrounds, first row white.
  const bodyRows = page.locator('#painelTabela tbody tr');
  await expect(bodyRows.nth(0)).toHaveCSS('background-color', 'rgb(255, 255, 255)');
  await expect(bodyRows.nth(1)).toHaveCSS('background-color', 'rgb(245, 245, 245)');

  const button = page.locator('#painelTabela tbody tr').first().locator('button');
  await expect(button).toHaveAttribute('title', 'Reimprimir PDF');
  await expect(button).toHaveCSS('background-color', 'rgb(155, 89, 182)');

  await stubReport(page);
  await button.click();
  await page.locator('#painelTabela tbody tr').last().locator('button').click();
  await expect.poll(() => page.evaluate(() => window.__reportCalls.length)).toBe(2);
  const names = await page.evaluate(() => window.__reportCalls.map((c) => c.store.paciente.nome));
  expect(names).toEqual(['Paciente 24', 'Paciente 5']);
  expect(consoleLines).toContain('📄 Reimprimindo PDF de: Paciente 24 (25/01/2025)');
});

test('re-test marks count the whole history, empty ids included', async ({ openPage, page }) => {
  const hist = historico(25);
  hist[0].id = 'PREPETIDO';       // far outside the 20 rows shown
  hist[24].id = 'PREPETIDO';
  hist[23].id = '';
  hist[22].id = '';
  hist[21].id = 'PSOZINHO123';    // longer than 8 characters, alone
  await openPage({ hostConfig: hostWithHistory(hist) });
  const ids = (await rows(page)).slice(0, 4).map((r) => r[0]);
  expect(ids).toEqual(['PREPETID ⟲', ' ⟲', ' ⟲', 'PSOZINHO']);
  await expect(page.locator('#painelTabela tbody td.painel-id').first()).toHaveCSS('font-size', '10px');
});

test.describe('formatarStatus', () => {
  const cases = [
    ['no record', null, '—', GREY, null],
    ['a completed record', { taxaAcerto: 86.7, statusTeste: 'CONCLUÍDO', tempoMedio: 485.4 }, '87%✅', GREEN, 'CONCLUÍDO - RT:485ms'],
    // Not administered or interrupted: no rate, in grey; an interrupted one's raw counts in the tooltip.
    ['a bypassed zero record', { taxaAcerto: 0, statusTeste: 'BYPASSADO', abandonado: true }, 'NÃO APLICADO⏭️', GREY, 'BYPASSADO'],
    ['a bypassed record of an older entry', { taxa: 0, status: 'BYPASSADO' }, 'NÃO APLICADO⏭️', GREY, 'BYPASSADO'],
    ['a stopped record', { acertos: 11, erros: 2, omissoes: 3, taxaAcerto: 55, statusTeste: 'PARADO', tempoMedio: 600 }, 'INTERROMPIDO🛑', GREY, 'PARADO - Acertos: 11 | Erros: 2 | Omissões: 3'],
    ['an abandoned record without counts', { taxaAcerto: 20, statusTeste: 'ABANDONADO' }, 'INTERROMPIDO🛑', GREY, 'ABANDONADO'],
    ['an abandoned divided-attention partial', { acertosVisuais: 3, acertosAuditivos: 1, totalAcertos: 4, taxaAcerto: 50, tempoMedio: 420, abandonado: true, statusTeste: 'ABANDONADO' },
      'INTERROMPIDO🛑', GREY, 'ABANDONADO - Acertos: 4'],
    ['a divided-attention record marked interrupted', { acertosVisuais: 5, acertosAuditivos: 2, errosVisuais: 1, errosAuditivos: 0, omissoesVisuais: 4, omissoesAuditivas: 6, taxaAcerto: 40, statusTeste: 'CONCLUÍDO', interrompido: true },
      'INTERROMPIDO🛑', GREY, 'CONCLUÍDO - Acertos: 7 | Erros: 1 | Omissões: 10'],
    ['a finished record marked interrupted', { taxaAcerto: 5, acertos: 1, erros: 0, omissoes: 19, statusTeste: 'CONCLUÍDO', interrompido: true, tempoMedio: 480 },
      'INTERROMPIDO🛑', GREY, 'CONCLUÍDO - Acertos: 1 | Erros: 0 | Omissões: 19'],
    ['a record saying it was not interrupted', { taxaAcerto: 80, statusTeste: 'CONCLUÍDO', interrompido: false, tempoMedio: 400 }, '80%✅', GREEN, 'CONCLUÍDO - RT:400ms'],
    ['69.6 rounds up but stays orange', { taxaAcerto: 69.6, statusTeste: 'CONCLUÍDO', tempoMedio: 300 }, '70%✅', ORANGE, 'CONCLUÍDO - RT:300ms'],
    ['halves round up', { taxaAcerto: 50.5, statusTeste: 'CONCLUÍDO', tempoMedio: 0.5 }, '51%✅', ORANGE, 'CONCLUÍDO - RT:1ms'],
    ['older field names', { taxa: 72, status: 'CONCLUÍDO', rt: 'n/d' }, '72%✅', GREEN, 'CONCLUÍDO - RT:n/dms'],
    ['a rate stored as text', { taxaAcerto: '90.4', statusTeste: 'CONCLUÍDO', tempoMedio: 410 }, '90%✅', GREEN, 'CONCLUÍDO - RT:410ms'],
    ['an unreadable rate and no status', { taxaAcerto: 'abc' }, '0%🛑', RED, ' - RT:0ms'],
  ];
  test('cell text, colour and tooltip', async ({ openPage, page }) => {
    await openPage();
    const got = await page.evaluate((recs) => recs.map((r) => {
      const el = formatarStatus(r);
      document.body.appendChild(el);
      const out = [el.textContent, getComputedStyle(el).color, el.getAttribute('title')];
      el.remove();
      return out;
    }), cases.map((c) => c[1]));
    expect(got).toEqual(cases.map((c) => [c[2], c[3], c[4]]));
  });
});

test('the network profile shows only the indices that have administered records', async ({ openPage, page }) => {
  const only = (recs) => ({ concentrada: null, seletiva: null, dividida: null, alternada: null, sustentada: null, ...recs });
  const pulado = { statusTeste: 'BYPASSADO', abandonado: true, acertos: 0, erros: 0, omissoes: 0, taxaAcerto: 0, tempoMedio: 0 };
  const hist = [
    // Every test given in full (the oldest entry, shown last).
    entrada(5),
    entrada(0, only({})),
    entrada(1, only({ sustentada: registro({ taxaAcerto: 45 }) })),
    entrada(2, only({
      concentrada: registro({ taxaAcerto: 86.7 }), seletiva: registro({ taxaAcerto: 90.3 }),
      dividida: registro({ taxaAcerto: 0, statusTeste: 'BYPASSADO' }), alternada: registro({ taxaAcerto: 80 }),
    })),
    // Interrupted runs, also in an older entry's field names, count in no index.
    entrada(3, only({
      concentrada: registro({ taxaAcerto: 30, statusTeste: 'PARADO' }), seletiva: registro({ taxaAcerto: 90 }),
      dividida: { taxa: 10, status: 'ABANDONADO' }, alternada: registro({ taxaAcerto: 5, interrompido: true }),
      sustentada: registro({ taxaAcerto: 5, interrompido: true }),
    })),
    // Every test passed over: no index at all.
    entrada(4, {
      concentrada: pulado, seletiva: pulado, dividida: pulado, alternada: pulado, sustentada: pulado,
    }),
  ];
  await openPage({ hostConfig: hostWithHistory(hist) });
  const shown = await rows(page);
  expect(shown[4].slice(3)).toEqual(['—', '—', '—', '—', '—', '—', '📄']);
  expect(shown[3].slice(3, 9)).toEqual(['—', '—', '—', '—', '45%✅', 'Vig:45%']);
  expect(shown[2][8]).toBe('Ori:89% Exe:80%');
  expect(shown[1].slice(3, 9)).toEqual(['INTERROMPIDO🛑', '90%✅', 'INTERROMPIDO🛑', 'INTERROMPIDO🛑', 'INTERROMPIDO🛑', 'Ori:90%']);
  expect(shown[0].slice(3, 9)).toEqual([...Array(5).fill('NÃO APLICADO⏭️'), '—']);
  const spans = await page.locator('#painelTabela tbody tr').nth(2).locator('td.painel-perfil span').evaluateAll((els) =>
    els.map((s) => [s.textContent, getComputedStyle(s).color, s.title]));
  // Each tooltip names only the tests whose rates make the index.
  expect(spans).toEqual([
    ['Ori:89%', GREEN, 'Orientação: Concentrada+Seletiva'],
    ['Exe:80%', GREEN, 'Executiva: Alternada'],
  ]);
  await expect(page.locator('#painelTabela tbody tr').nth(5).locator('td.painel-perfil span').nth(1))
    .toHaveAttribute('title', 'Executiva: Dividida+Alternada');
  await expect(page.locator('#painelTabela tbody tr').nth(3).locator('td.painel-perfil span')).toHaveAttribute('title', 'Vigilância: Sustentada');
});

test('texts from the history are shown as typed and never run as markup', async ({ openPage, page }) => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const hist = [entrada(0, {
    id: '<b>x</b>', nome: evil, data: '<i>d</i>',
    concentrada: { taxaAcerto: 80, statusTeste: '<script>window.__pwned=2</script>', tempoMedio: '<u>' },
  })];
  const { pageErrors } = await openPage({ hostConfig: hostWithHistory(hist) });
  const [row] = await rows(page);
  expect(row.slice(0, 4)).toEqual(['<b>x</b>', evil.slice(0, 15), '<i>d</i>', '80%🛑']);
  await expect(page.locator('#painelTabela tbody td').nth(3).locator('span')).toHaveAttribute('title', '<script>window.__pwned=2</script> - RT:<u>ms');
  expect(await page.locator('#painelTabela img, #painelTabela b, #painelTabela i, #painelTabela script').count()).toBe(0);
  await page.waitForTimeout(100);
  expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
  expect(pageErrors).toEqual([]);
});

test.describe('re-test banner', () => {
  // P2T3MM64 is the identifier of "Paciente Teste" born 1990-05-15.
  const hist = [
    entrada(0, { id: 'P2T3MM64', data: '01/02/2024' }),
    entrada(1),
    entrada(2, { id: 'P2T3MM64', data: '10/03/2025' }),
  ];

  test('typing a known patient shows the count and the newest date; emptying the name hides it', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(hist) });
    await page.getByRole('button', { name: '▶ Iniciar Nova Avaliação' }).click();
    const banner = page.locator('#alertaReteste');
    await page.locator('#dataNascimento').fill('1990-05-15');
    await page.locator('#nome').fill('Paciente Teste');
    await expect(banner).toBeVisible();
    await expect(banner).toHaveText('⚠️ Este paciente já realizou o teste 2 vez(es). Última: 10/03/2025');
    await page.locator('#nome').fill('');
    await expect(banner).toBeHidden();
    // Another patient is not flagged.
    await page.locator('#nome').fill('Outra Pessoa');
    await page.waitForTimeout(50);
    await expect(banner).toBeHidden();
  });

  test('an entry without a date reads N/I', async ({ openPage, page }) => {
    const noDate = [entrada(0, { id: 'P2T3MM64', data: undefined })];
    await openPage({ hostConfig: hostWithHistory(noDate) });
    await page.evaluate(() => {
      document.getElementById('nome').value = 'Paciente Teste';
      document.getElementById('dataNascimento').value = '1990-05-15';
      return verificarReteste();
    });
    await expect(page.locator('#alertaReteste')).toHaveText('⚠️ Este paciente já realizou o teste 1 vez(es). Última: N/I');
  });

  test('a slow check that finishes last does not bring back a banner for a cleared name', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(hist) });
    await page.evaluate(async () => {
      const invoke = window.__NATIVO__.core.invoke;
      let first = true;
      window.__NATIVO__.core.invoke = async (cmd, args) => {
        const answer = await invoke(cmd, args);
        if (cmd === 'ler_arquivo' && first) { first = false; await new Promise((r) => setTimeout(r, 100)); }
        return answer;
      };
      document.getElementById('nome').value = 'Paciente Teste';
      document.getElementById('dataNascimento').value = '1990-05-15';
      const slow = verificarReteste();
      document.getElementById('nome').value = 'Outra Pessoa';
      await verificarReteste();
      await slow;
    });
    await expect(page.locator('#alertaReteste')).toBeHidden();
  });
});

test.describe('re-printing', () => {
  const hist = [
    entrada(0),
    { id: 'PSEMPAC', nome: 'Sem Paciente', idade: '40 anos', sexo: 'masculino', data: '02/02/2025', hora: '09:00:00', sustentada: registro() },
  ];

  test('swaps the store and _idTeste for the entry, registers nothing and restores both', async ({ openPage, page }) => {
    const { consoleLines } = await openPage({ hostConfig: hostWithHistory(hist) });
    await stubReport(page);
    const before = await page.evaluate(() => {
      window.resultadosQOA = { paciente: { nome: 'Atual', idTeste: 'PATUAL' }, seletiva: { taxaAcerto: 1, extra: undefined } };
      window._idTeste = 'PATUAL';
      window.__storeRef = window.resultadosQOA;
      window.__stubHost.calls.length = 0;
      return JSON.stringify(window.resultadosQOA);
    });
    await page.evaluate(() => reimprimirPDF(1));
    const [call] = await page.evaluate(() => window.__reportCalls);
    expect(call.keys).toEqual(['paciente', 'concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada']);
    expect(call.store.paciente).toEqual({ nome: 'Sem Paciente', idTeste: 'PSEMPAC', idade: '40 anos', sexo: 'masculino' });
    expect(call.store.concentrada).toBeNull();
    expect(call.store.sustentada).toEqual(registro());
    expect(call.idTeste).toBe('PSEMPAC');
    const after = await page.evaluate(() => ({
      same: window.resultadosQOA === window.__storeRef,
      text: JSON.stringify(window.resultadosQOA),
      hasExtraKey: 'extra' in window.resultadosQOA.seletiva,
      idTeste: window._idTeste,
    }));
    // The next report's footer carries the current patient's identifier again.
    expect(after).toEqual({ same: true, text: before, hasExtraKey: true, idTeste: 'PATUAL' });
    expect(await callsOf(page, 'salvar_historico_json')).toEqual([]);
    expect(consoleLines).toContain('📄 Reimprimindo PDF de: Sem Paciente (02/02/2025)');
  });

  test('an entry with a patient record re-prints with that record', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(hist) });
    await stubReport(page);
    await page.evaluate(() => reimprimirPDF(0));
    const [call] = await page.evaluate(() => window.__reportCalls);
    expect(call.store.paciente).toEqual(hist[0].paciente);
    expect(call.store.dividida).toEqual(hist[0].dividida);
  });

  // A miss changes nothing: the indices are tried one after another in one page.
  test('no entry at 2, -1, 1.5 or "0" gives the not-found message', async ({ openPage, page }) => {
    const { dialogs } = await openPage({ hostConfig: hostWithHistory(hist) });
    await stubReport(page);
    for (const indice of [2, -1, 1.5, '0']) {
      await test.step(`no entry at ${JSON.stringify(indice)}`, async () => {
        const label = `index ${JSON.stringify(indice)}`;
        dialogs.length = 0;
        await page.evaluate((i) => reimprimirPDF(i), indice);
        expect(dialogs, label).toEqual([{ type: 'alert', message: 'Registro não encontrado.' }]);
        expect(await page.evaluate(() => window.__reportCalls.length), label).toBe(0);
      });
    }
  });

  test('an unreadable or damaged history says so instead of "Registro não encontrado."', async ({ openPage, page }) => {
    const erro = 'Erro ao ler: Input/output error (os error 5)';
    const { dialogs } = await openPage({ hostConfig: hostWithHistory(hist) });
    await stubReport(page);
    await page.evaluate((e) => { window.__stubHost.failures.ler_arquivo = e; return reimprimirPDF(0); }, erro);
    await page.evaluate((p) => { window.__stubHost.files[p] = '[{"id": '; return reimprimirPDF(0); }, HIST_PATH);
    expect(dialogs).toEqual([
      { type: 'alert', message: `⚠️ Não foi possível ler o histórico: ${erro}` },
      { type: 'alert', message: '⚠️ Não foi possível ler o histórico: conteúdo não é JSON válido' },
    ]);
    expect(await page.evaluate(() => window.__reportCalls.length)).toBe(0);
  });

  test('a report pressed during a re-print waits for it and registers its own patient', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(hist) });
    await stubReport(page, { delayMs: 150 });
    const seen = await page.evaluate(async () => {
      window.resultadosQOA = { paciente: { nome: 'Atual', idTeste: 'PATUAL' } };
      window._idTeste = 'PATUAL';
      const reprint = reimprimirPDF(0);
      await new Promise((r) => setTimeout(r, 20));
      await gerarRelatorioPDF();
      await reprint;
      return window.__reportCalls.map((c) => [c.store.paciente.nome, c.idTeste]);
    });
    expect(seen).toEqual([['Paciente 0', 'P0000000'], ['Atual', 'PATUAL']]);
    const names = JSON.parse(await page.evaluate((p) => window.__stubHost.files[p], HIST_PATH)).map((e) => e.nome);
    expect(names).toEqual(['Paciente 0', 'Sem Paciente', 'Atual']);
  });

  test('a failing report is logged and the store still comes back', async ({ openPage, page }) => {
    const { consoleLines } = await openPage({ hostConfig: hostWithHistory(hist) });
    await stubReport(page, { fails: true });
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Atual' } }; window.__storeRef = window.resultadosQOA; });
    await page.evaluate(() => reimprimirPDF(0));
    expect(consoleLines.some((l) => l.startsWith('Erro ao reimprimir:') && l.includes('falha simulada'))).toBe(true);
    expect(await page.evaluate(() => window.resultadosQOA === window.__storeRef)).toBe(true);
  });

  test('two re-prints pressed together run one after the other and leave the store as it was', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(hist) });
    await stubReport(page, { delayMs: 50 });
    const state = await page.evaluate(async () => {
      window.resultadosQOA = { paciente: { nome: 'Atual' } };
      const original = window.resultadosQOA;
      await Promise.all([reimprimirPDF(0), reimprimirPDF(1)]);
      return { same: window.resultadosQOA === original, seen: window.__reportCalls.map((c) => c.store.paciente.nome) };
    });
    expect(state).toEqual({ same: true, seen: ['Paciente 0', 'Sem Paciente'] });
  });
});

test('the wrapped report shows the new patient in the panel at once', async ({ openPage, page }) => {
  await openPage({ hostConfig: hostWithHistory(historico(2)) });
  await stubReport(page);
  await page.evaluate(() => {
    window.resultadosQOA = { paciente: { nome: 'Recém Chegado', idTeste: 'PNOVO' }, concentrada: { taxaAcerto: 86.7, statusTeste: 'CONCLUÍDO' } };
    return gerarRelatorioPDF();
  });
  await expect(page.locator('#painelContador')).toHaveText('3 paciente(s) testado(s)');
  const [first] = await rows(page);
  expect(first.slice(0, 4)).toEqual(['PNOVO', 'Recém Chegado', expect.stringMatching(/^\d\d\/\d\d\/\d{4}$/), '87%✅']);
  expect(JSON.parse(await page.evaluate((p) => window.__stubHost.files[p], HIST_PATH))).toHaveLength(3);
});
