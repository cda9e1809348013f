// The re-test banner while the name is typed: one history read at a time, the
// last input decides, and the answer always follows the file as it is now,
// also right after the page itself wrote it or something else changed it.
const { test, expect } = require('../support/fixtures');
const { HIST_PATH, entrada, hostWithHistory, stubReport } = require('./helpers');

// P2T3MM64 is the identifier of "Paciente Teste" (and of any "Pac…") born 1990-05-15.
const ID = 'P2T3MM64';
const banner = (page) => page.locator('#alertaReteste');

// Every ler_arquivo waits `ms` before answering; the page records how many
// reads overlap and when each one began, and when the last input arrived.
async function slowReads(page, ms) {
  await page.evaluate((delay) => {
    const invoke = window.__NATIVO__.core.invoke;
    window.__reads = { started: [], open: 0, maxOpen: 0, lastInput: 0 };
    document.getElementById('nome').addEventListener('input', () => { window.__reads.lastInput = performance.now(); }, true);
    window.__NATIVO__.core.invoke = async (cmd, args) => {
      if (cmd !== 'ler_arquivo') return invoke(cmd, args);
      const r = window.__reads;
      r.started.push(performance.now());
      r.open += 1;
      r.maxOpen = Math.max(r.maxOpen, r.open);
      try {
        await new Promise((done) => setTimeout(done, delay));
        return await invoke(cmd, args);
      } finally {
        r.open -= 1;
      }
    };
  }, ms);
}

async function openForm(page) {
  await page.getByRole('button', { name: '▶ Iniciar Nova Avaliação' }).click();
  await page.locator('#dataNascimento').fill('1990-05-15');
}

// Waits until no read is open or queued: a fresh check resolves only after them.
async function settle(page) {
  await page.evaluate(() => verificarReteste());
}

test.describe('typing the name', () => {
  const hist = [entrada(0, { id: ID, data: '01/02/2024' }), entrada(1), entrada(2, { id: ID, data: '10/03/2025' })];

  // Keys close together: only the last one, after a short pause, reads. Keys
  // further apart than that pause but quicker than a read: the reads queue
  // behind one another, one at a time, the waiting checks sharing the next.
  for (const [gap, readMs] of [[0, 300], [260, 800]]) {
    for (const [caso, typed, shown] of [
      ['a known patient typed key by key', ['Paciente Teste'], '⚠️ Este paciente já realizou o teste 2 vez(es). Última: 10/03/2025'],
      ['a known patient retyped as someone else', ['Paciente Teste', 'Outra'], null],
      ['someone else retyped as the known patient', ['Outra', 'Pac'], '⚠️ Este paciente já realizou o teste 2 vez(es). Última: 10/03/2025'],
    ]) {
      test(`${caso}, keys ${gap} ms apart: one read at a time, the last begun after the last key`, async ({ openPage, page }) => {
        await openPage({ hostConfig: hostWithHistory(hist) });
        await openForm(page);
        await slowReads(page, readMs);
        const keys = typed.join('').length;
        for (const text of typed) {
          await page.locator('#nome').fill('');
          await page.locator('#nome').pressSequentially(text, { delay: gap });
        }
        // Settled: no read open, and none can start any more.
        await expect.poll(() => page.evaluate(() => window.__reads.started.length > 0 && window.__reads.open === 0 &&
          performance.now() - window.__reads.lastInput > 500), { timeout: 15_000 }).toBe(true);
        await expect.poll(() => page.evaluate(() => window.__reads.open), { timeout: 15_000 }).toBe(0);
        if (shown) await expect(banner(page)).toHaveText(shown);
        else await expect(banner(page)).toBeHidden();
        const reads = await page.evaluate(() => window.__reads);
        expect(reads.maxOpen).toBe(1);
        // Far fewer reads than keys: at most one per read's length of typing, and a few to spare.
        expect(reads.started.length).toBeLessThanOrEqual(Math.ceil((keys * gap) / readMs) + 3);
        expect(reads.started.length).toBeLessThan(keys);
        expect(reads.started[reads.started.length - 1]).toBeGreaterThanOrEqual(reads.lastInput);
      });
    }
  }
});

test('right after the application registered the patient, the next key shows the new entry', async ({ openPage, page }) => {
  await page.clock.setFixedTime(new Date('2025-03-10T13:45:07Z'));
  await openPage();
  await stubReport(page);
  await openForm(page);
  await page.locator('#nome').fill('Paciente Teste');
  await settle(page);
  await expect(banner(page)).toBeHidden();

  await page.evaluate((id) => {
    window.resultadosQOA = { paciente: { nome: 'Paciente Teste', idTeste: id } };
    return gerarRelatorioPDF();
  }, ID);
  await page.locator('#nome').pressSequentially(' S');
  await expect(banner(page)).toHaveText('⚠️ Este paciente já realizou o teste 1 vez(es). Última: 10/03/2025');

  await page.evaluate(() => gerarRelatorioPDF());
  await page.locator('#nome').press('Backspace');
  await expect(banner(page)).toHaveText('⚠️ Este paciente já realizou o teste 2 vez(es). Última: 10/03/2025');
});

test('a file changed underneath is read again: same length, other entries, gone, damaged, unreadable', async ({ openPage, page }) => {
  const one = JSON.stringify([entrada(0, { id: ID, data: '10/03/2025' })], null, 2);
  await openPage({ hostConfig: { files: { [HIST_PATH]: one } } });
  await openForm(page);
  const steps = [
    [one, '⚠️ Este paciente já realizou o teste 1 vez(es). Última: 10/03/2025'],
    // Same length, one digit apart: a cache keyed on anything less than the text would miss it.
    [one.replace('10/03/2025', '11/03/2025'), '⚠️ Este paciente já realizou o teste 1 vez(es). Última: 11/03/2025'],
    [JSON.stringify([entrada(0, { id: ID, data: '01/01/2024' }), entrada(1, { id: ID, data: '02/02/2025' })]),
      '⚠️ Este paciente já realizou o teste 2 vez(es). Última: 02/02/2025'],
    [null, null],
    ['[{"id": "P2T3MM64"', '⚠️ Não foi possível ler o histórico: conteúdo não é JSON válido'],
    [{ fails: 'Erro ao ler: Permission denied (os error 13)' },
      '⚠️ Não foi possível ler o histórico: Erro ao ler: Permission denied (os error 13)'],
    [one, '⚠️ Este paciente já realizou o teste 1 vez(es). Última: 10/03/2025'],
  ];
  await page.locator('#nome').fill('Paciente');
  for (const [file, shown] of steps) {
    await page.evaluate(({ p, f }) => {
      if (f === null) delete window.__stubHost.files[p];
      else if (typeof f === 'string') window.__stubHost.files[p] = f;
      else window.__stubHost.failures.ler_arquivo = f.fails;
    }, { p: HIST_PATH, f: file });
    await settle(page);
    if (shown) await expect(banner(page)).toHaveText(shown);
    else await expect(banner(page)).toBeHidden();
  }
});

test.describe('a large history is summed up off the page thread, and on it when no worker can run', () => {
  // About 2 MB of JSON: above the size that goes to the worker.
  const big = Array.from({ length: 1200 }, (_, i) => entrada(i, { observacoes: 'x'.repeat(1500) }));
  big[7] = entrada(7, { id: ID, data: '05/05/2024' });
  big[1190] = entrada(1190, { id: ID, data: '06/06/2025' });

  for (const [caso, setup] of [
    ['with a worker', () => {}],
    ['Worker missing', () => { delete window.Worker; }],
    ['Worker throws', () => { window.Worker = function () { throw new Error('sem worker'); }; }],
    ['the worker fails', () => {
      window.Worker = function () {
        setTimeout(() => this.onerror && this.onerror(new Event('error')), 10);
        this.postMessage = () => {};
        this.terminate = () => {};
      };
    }],
  ]) {
    test(caso, async ({ openPage, page }) => {
      await page.addInitScript(setup);
      await openPage({ hostConfig: hostWithHistory(big) });
      await expect(page.locator('#painelContador')).toHaveText('1200 paciente(s) testado(s)');
      await expect(page.locator('#painelTabela tbody tr')).toHaveCount(20);
      await expect(page.locator('#painelTabela tbody tr').nth(0).locator('td').nth(1)).toHaveText('Paciente 1199');
      // Entry 1190 is the tenth row; its twin at 7 is far out of the rows shown.
      await expect(page.locator('#painelTabela tbody tr').nth(9).locator('td').nth(0)).toHaveText(`${ID} ⟲`);
      await openForm(page);
      await page.locator('#nome').fill('Paciente Teste');
      await expect(banner(page)).toHaveText('⚠️ Este paciente já realizou o teste 2 vez(es). Última: 06/06/2025');
      expect(await page.evaluate(() => typeof Worker === 'function' && _trabalhador !== false))
        .toBe(caso === 'with a worker');
    });
  }
});

test('a worker that never answers is given up after a minute and the summary is made on the page', async ({ openPage, page }) => {
  const big = Array.from({ length: 1200 }, (_, i) => entrada(i, { observacoes: 'x'.repeat(1500) }));
  await page.clock.install();
  await page.addInitScript(() => {
    window.Worker = function () { this.postMessage = () => {}; this.terminate = () => {}; };
  });
  await openPage({ hostConfig: hostWithHistory(big) });
  await page.clock.runFor(1000);
  expect(await page.locator('#painelContador').textContent()).not.toBe('1200 paciente(s) testado(s)');
  await page.clock.runFor(60_000);
  await expect(page.locator('#painelContador')).toHaveText('1200 paciente(s) testado(s)');
  expect(await page.evaluate(() => _trabalhador)).toBe(false);
});
