// Patient history: where it lives, what a report press writes, and how reads
// and writes behave when the file or the storage misbehave.
const { test, expect } = require('../support/fixtures');
const { HIST_PATH, historico, hostWithHistory, stubReport, historyFile, callsOf } = require('./helpers');

// 10/03/2025 10:45:07 in São Paulo (UTC-3), the tests' time zone.
const FIXED_TIME = new Date('2025-03-10T13:45:07Z');

const PACIENTE = {
  idTeste: 'P2T3MM64',
  nome: 'Ana Lúcia',
  dataNascimento: '1990-05-15',
  sexo: 'feminino',
  idade: '34 anos, 9 meses e 23 dias',
  idadeAnos: 34,
};

async function pressReport(page) {
  await page.evaluate(() => gerarRelatorioPDF());
}

// The page's clock made fake and paused; it moves only when a test says.
async function pausedClock(page) {
  const start = Date.now();
  await page.clock.install({ time: start });
  await page.clock.pauseAt(start + 10_000);
}

// Runs `action` on the page's fake clock, moving it on half a second at a time
// until the action has ended (at most `limitMs` of the page's time).
async function onFakeClock(page, action, limitMs = 60_000) {
  await pausedClock(page);
  let done = false;
  const run = action().finally(() => { done = true; });
  for (let t = 0; !done && t < limitMs; t += 500) await page.clock.runFor(500);
  await run;
}

test.describe('history path', () => {
  test('Documents folder, then "QOA", a backslash and the file name', async ({ openPage }) => {
    const { page } = await openPage({ hostConfig: { documentDir: 'D:\\Docs' } });
    expect(await page.evaluate(() => obterCaminhoHistorico())).toBe('D:\\DocsQOA\\qoa_historico.json');
  });

  test('a failed lookup, or a host without it, gives the bare file name', async ({ openPage }) => {
    const { page } = await openPage();
    const paths = await page.evaluate(async () => {
      const out = [];
      window.__NATIVO__.path.documentDir = () => Promise.reject('sem pasta');
      out.push(await obterCaminhoHistorico());
      delete window.__NATIVO__.path;
      out.push(await obterCaminhoHistorico());
      return out;
    });
    expect(paths).toEqual(['qoa_historico.json', 'qoa_historico.json']);
  });
});

test.describe('registration on a report press', () => {
  test('writes the entry byte for byte, tests in battery order, the execution log last, and a compact copy', async ({ openPage, page }) => {
    await page.clock.setFixedTime(FIXED_TIME);
    const { consoleLines } = await openPage();
    await stubReport(page);
    await page.evaluate((paciente) => {
      // Keys deliberately out of battery order; seletiva absent, dividida null.
      window.resultadosQOA = {
        paciente,
        sustentada: { taxaAcerto: 75.5, statusTeste: 'CONCLUÍDO' },
        dividida: null,
        concentrada: { acertos: 9, taxaAcerto: 86.7, tempoMedio: 485.4, statusTeste: 'CONCLUÍDO', tempos: [480, 491] },
      };
      window.historicoExecucoes.concentrada = [{ execucao: 1, motivo: 'PARADO', timestamp: '10/03/2025, 10:40:00', dados: { acertos: 3, statusTeste: 'PARADO' } }];
    }, PACIENTE);
    await pressReport(page);

    const expected = `[
  {
    "id": "P2T3MM64",
    "nome": "Ana Lúcia",
    "idade": "34 anos, 9 meses e 23 dias",
    "sexo": "feminino",
    "data": "10/03/2025",
    "hora": "10:45:07",
    "paciente": {
      "idTeste": "P2T3MM64",
      "nome": "Ana Lúcia",
      "dataNascimento": "1990-05-15",
      "sexo": "feminino",
      "idade": "34 anos, 9 meses e 23 dias",
      "idadeAnos": 34
    },
    "concentrada": {
      "acertos": 9,
      "taxaAcerto": 86.7,
      "tempoMedio": 485.4,
      "statusTeste": "CONCLUÍDO",
      "tempos": [
        480,
        491
      ]
    },
    "seletiva": null,
    "dividida": null,
    "alternada": null,
    "sustentada": {
      "taxaAcerto": 75.5,
      "statusTeste": "CONCLUÍDO"
    },
    "historicoExecucoes": {
      "concentrada": [
        {
          "execucao": 1,
          "motivo": "PARADO",
          "timestamp": "10/03/2025, 10:40:00",
          "dados": {
            "acertos": 3,
            "statusTeste": "PARADO"
          }
        }
      ]
    }
  }
]`;
    expect(await historyFile(page)).toBe(expected);
    const copy = await page.evaluate(() => localStorage.getItem('qoa_historico'));
    expect(copy).toBe(JSON.stringify(JSON.parse(expected)));
    expect(consoleLines).toContain('📊 Paciente registrado no histórico: Ana Lúcia');
    // The panel was redrawn after the registration.
    await expect(page.locator('#painelContador')).toHaveText('1 paciente(s) testado(s)');

    // A second press appends at the end; the first entry is kept as it was.
    await page.evaluate(() => { window.resultadosQOA.paciente.nome = 'Outro Nome'; });
    await pressReport(page);
    const hist = JSON.parse(await historyFile(page));
    expect(hist.map((e) => e.nome)).toEqual(['Ana Lúcia', 'Outro Nome']);
    expect(JSON.stringify(hist[0], null, 2)).toBe(JSON.stringify(JSON.parse(expected)[0], null, 2));
  });

  test('a patient captured with no test stored still gets an entry with five null records', async ({ openPage, page }) => {
    await openPage();
    await stubReport(page);
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Só Nome', idTeste: '' } }; });
    await pressReport(page);
    const [e] = JSON.parse(await historyFile(page));
    expect(e).toMatchObject({ id: '', nome: 'Só Nome', idade: '', sexo: '', concentrada: null, seletiva: null, dividida: null, alternada: null, sustentada: null });
    expect(await page.evaluate(() => window.__reportCalls.length)).toBe(1);
  });

  test('with the real report function a press without tests shows its message and still registers', async ({ openPage, page }) => {
    const { dialogs } = await openPage();
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Sem Testes', idTeste: 'PST' } }; });
    await pressReport(page);
    expect(dialogs.map((d) => d.message)).toEqual([expect.stringMatching(/^Nenhum teste foi realizado ainda\./)]);
    const [e] = JSON.parse(await historyFile(page));
    expect(e).toMatchObject({ id: 'PST', nome: 'Sem Testes', concentrada: null, seletiva: null, dividida: null, alternada: null, sustentada: null });
  });

  for (const [caso, store] of [
    ['no results store', undefined],
    ['no patient', {}],
    ['a patient without name', { paciente: { idTeste: 'PX' } }],
    ['the name "Não informado"', { paciente: { nome: 'Não informado' } }],
  ]) {
    test(`no entry and no history access with ${caso}`, async ({ openPage, page }) => {
      await openPage();
      await stubReport(page);
      await page.evaluate((s) => {
        if (s === undefined) delete window.resultadosQOA; else window.resultadosQOA = s;
        window.__stubHost.calls.length = 0;
      }, store);
      await pressReport(page);
      expect(await page.evaluate(() => window.__reportCalls.length)).toBe(1);
      expect(await callsOf(page, 'salvar_historico_json')).toEqual([]);
      expect(await historyFile(page)).toBeUndefined();
    });
  }

  test('two presses whose reads overlap both land, in order', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(historico(1)) });
    await stubReport(page);
    await page.evaluate(() => {
      // A slow disk: every read takes a while, so both reads would see the same file.
      const invoke = window.__NATIVO__.core.invoke;
      window.__NATIVO__.core.invoke = async (cmd, args) => {
        const answer = await invoke(cmd, args);
        if (cmd === 'ler_arquivo') {
          window.__reads = (window.__reads || 0) + 1;
          await new Promise((r) => setTimeout(r, 50));
        }
        return answer;
      };
      window.resultadosQOA = { paciente: { nome: 'Primeira', idTeste: 'PA' } };
    });
    await page.evaluate(async () => {
      const a = gerarRelatorioPDF();
      // The second press comes while the first registration is reading.
      while (!window.__reads) await new Promise((r) => setTimeout(r, 1));
      window.resultadosQOA = { paciente: { nome: 'Segunda', idTeste: 'PB' } };
      const b = gerarRelatorioPDF();
      await Promise.all([a, b]);
    });
    const hist = JSON.parse(await historyFile(page));
    expect(hist.map((e) => e.nome)).toEqual(['Paciente 0', 'Primeira', 'Segunda']);
    await expect(page.locator('#painelContador')).toHaveText('3 paciente(s) testado(s)');
  });
});

test.describe('a history that cannot be read is never written over', () => {
  for (const erro of [
    'Erro ao ler: Permission denied (os error 13)',
    'Erro ao ler: stream did not contain valid UTF-8',
  ]) {
    test(`read error "${erro}"`, async ({ openPage, page }) => {
      const original = JSON.stringify(historico(3), null, 2);
      const { dialogs } = await openPage({ hostConfig: { files: { [HIST_PATH]: original } } });
      await stubReport(page);
      await page.evaluate((e) => {
        window.__stubHost.failures.ler_arquivo = e;
        window.resultadosQOA = { paciente: { nome: 'Novo', idTeste: 'PN' } };
      }, erro);
      await pressReport(page);
      expect(await historyFile(page)).toBe(original);
      expect(await callsOf(page, 'salvar_historico_json')).toEqual([]);
      expect(dialogs).toHaveLength(1);
      expect(dialogs[0].type).toBe('alert');
      expect(dialogs[0].message).toContain('não foi registrado');
      expect(dialogs[0].message).toContain(erro);

      // The panel says so instead of claiming an empty history.
      await page.evaluate((e) => { window.__stubHost.failures.ler_arquivo = e; return atualizarPainel(); }, erro);
      await expect(page.locator('#painelContador')).toHaveText(`⚠️ Não foi possível ler o histórico: ${erro}`);
    });
  }

  test('a missing file is an empty history: the first press creates it', async ({ openPage, page }) => {
    const { dialogs } = await openPage();
    await stubReport(page);
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Primeiro', idTeste: 'P1' } }; });
    await pressReport(page);
    expect(JSON.parse(await historyFile(page)).map((e) => e.nome)).toEqual(['Primeiro']);
    expect(dialogs).toEqual([]);
  });

  for (const [caso, texto] of [
    ['text that is not JSON', '[{"id": "P1", "nome": "Cortado'],
    ['JSON that is not an array', '{"id": "P1", "nome": "Objeto"}'],
  ]) {
    test(`${caso} is copied aside before a new history is written`, async ({ openPage, page }) => {
      const { dialogs } = await openPage({ hostConfig: { files: { [HIST_PATH]: texto } } });
      await stubReport(page);
      await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Novo', idTeste: 'PN' } }; });
      await pressReport(page);
      const files = await page.evaluate(() => window.__stubHost.files);
      const aside = Object.keys(files).filter((p) => p !== HIST_PATH);
      expect(aside).toHaveLength(1);
      expect(aside[0]).toMatch(/^\/home\/teste\/DocumentsQOA\\qoa_historico\.corrompido-\d{8}-\d{6}\.json$/);
      expect(files[aside[0]]).toBe(texto);
      expect(JSON.parse(files[HIST_PATH]).map((e) => e.nome)).toEqual(['Novo']);
      expect(dialogs).toHaveLength(1);
      // Shown with the system's separator (the stub's Documents folder is a POSIX path).
      expect(dialogs[0].message).toContain(aside[0].replace('\\', '/'));
      expect(dialogs[0].message).not.toContain('\\');
    });
  }

  test('the copy goes through the private-copy command, never the history write', async ({ openPage, page }) => {
    // The history write makes a file as open as any new one; the copy is its owner's alone.
    const texto = '[{"id": "P1", "nome": "Cortado';
    await openPage({ hostConfig: { files: { [HIST_PATH]: texto } } });
    await stubReport(page);
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Novo', idTeste: 'PN' } }; });
    await pressReport(page);
    const copies = await callsOf(page, 'guardar_copia_historico');
    expect(copies).toHaveLength(1);
    expect(copies[0].args.caminho).toMatch(/^\/home\/teste\/DocumentsQOA\\qoa_historico\.corrompido-\d{8}-\d{6}\.json$/);
    expect(copies[0].args.conteudo).toBe(texto);
    expect((await callsOf(page, 'salvar_historico_json')).map((c) => c.args.caminho)).toEqual([HIST_PATH]);
  });

  test('two corruptions in the same second keep both copies: the second gets a counter', async ({ openPage, page }) => {
    await page.clock.setFixedTime(new Date('2025-03-10T13:45:07Z'));
    const { dialogs } = await openPage({ hostConfig: { files: { [HIST_PATH]: 'primeiro estrago' } } });
    await stubReport(page);
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Novo', idTeste: 'PN' } }; });
    await pressReport(page);
    await page.evaluate((p) => { window.__stubHost.files[p] = 'segundo estrago'; }, HIST_PATH);
    await pressReport(page);
    await page.evaluate((p) => { window.__stubHost.files[p] = '{"terceiro": 1}'; }, HIST_PATH);
    await pressReport(page);
    const files = await page.evaluate(() => window.__stubHost.files);
    const base = '/home/teste/DocumentsQOA\\qoa_historico.corrompido-20250310-104507';
    expect(files[`${base}.json`]).toBe('primeiro estrago');
    expect(files[`${base}-2.json`]).toBe('segundo estrago');
    expect(files[`${base}-3.json`]).toBe('{"terceiro": 1}');
    expect(dialogs.map((d) => d.message.split('\n')[3])).toEqual([
      '/home/teste/DocumentsQOA/qoa_historico.corrompido-20250310-104507.json',
      '/home/teste/DocumentsQOA/qoa_historico.corrompido-20250310-104507-2.json',
      '/home/teste/DocumentsQOA/qoa_historico.corrompido-20250310-104507-3.json',
    ]);
  });

  test('when the copy cannot be made the damaged file stays and nothing is registered', async ({ openPage, page }) => {
    const texto = 'isto não é json';
    const { dialogs, consoleLines } = await openPage({ hostConfig: { files: { [HIST_PATH]: texto } } });
    await stubReport(page);
    await page.evaluate(() => {
      window.__stubHost.failures.guardar_copia_historico = 'Erro ao salvar: Permission denied (os error 13)';
      window.resultadosQOA = { paciente: { nome: 'Novo', idTeste: 'PN' } };
    });
    await pressReport(page);
    expect(await page.evaluate(() => window.__stubHost.files)).toEqual({ [HIST_PATH]: texto });
    expect(dialogs).toHaveLength(1);
    expect(dialogs[0].message).toContain('não foi registrado');
    expect(consoleLines.some((l) => l.startsWith('📊 Paciente registrado'))).toBe(false);
  });

  test('a leading byte-order mark is ignored', async ({ openPage, page }) => {
    const texto = '\uFEFF' + JSON.stringify(historico(2), null, 2);
    await openPage({ hostConfig: { files: { [HIST_PATH]: texto } } });
    await expect(page.locator('#painelContador')).toHaveText('2 paciente(s) testado(s)');
    await stubReport(page);
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Terceiro', idTeste: 'P3' } }; });
    await pressReport(page);
    const hist = JSON.parse(await historyFile(page));
    expect(hist.map((e) => e.nome)).toEqual(['Paciente 0', 'Paciente 1', 'Terceiro']);
    expect(await page.evaluate(() => Object.keys(window.__stubHost.files))).toEqual([HIST_PATH]);
  });
});

test.describe('another program writing the history meanwhile', () => {
  // Another program's writes, each landing right after one of the page's reads.
  async function otherWrites(page, texts) {
    await page.evaluate(({ p, t }) => { window.__stubHost.changesAfterRead[p] = t; }, { p: HIST_PATH, t: texts });
  }
  // Another program's writes, each landing between the page's read and its write.
  async function writesBeforeWrite(page, texts) {
    await page.evaluate(({ p, t }) => { window.__stubHost.changesBeforeWrite[p] = t; }, { p: HIST_PATH, t: texts });
  }
  async function register(page, nome) {
    await page.evaluate((n) => { window.resultadosQOA = { paciente: { nome: n, idTeste: 'PN' } }; }, nome);
    await pressReport(page);
  }
  const names = async (page) => JSON.parse(await historyFile(page)).map((e) => e.nome);
  const asides = async (page) => Object.keys(await page.evaluate(() => window.__stubHost.files)).filter((p) => p !== HIST_PATH);

  test('a half written in place is read again, not taken for a damaged history: no entry is lost', async ({ openPage, page }) => {
    const whole = JSON.stringify(historico(174), null, 2);
    const { dialogs } = await openPage({ hostConfig: { files: { [HIST_PATH]: whole.slice(0, whole.length >> 1) } } });
    await stubReport(page);
    await otherWrites(page, [whole]);
    await onFakeClock(page, () => register(page, 'Novo'));
    const hist = await names(page);
    expect(hist).toHaveLength(175);
    expect(hist.slice(-2)).toEqual(['Paciente 173', 'Novo']);
    expect(await asides(page)).toEqual([]);
    expect(await callsOf(page, 'guardar_copia_historico')).toEqual([]);
    expect(dialogs).toEqual([]);
  });

  test('a registration racing another program\'s write adds its entry to that program\'s text', async ({ openPage, page }) => {
    const { dialogs, consoleLines } = await openPage({ hostConfig: hostWithHistory(historico(3)) });
    await stubReport(page);
    const theirs = [...historico(3), { ...historico(4)[3], nome: 'Deles' }];
    await writesBeforeWrite(page, [JSON.stringify(theirs, null, 2)]);
    await onFakeClock(page, () => register(page, 'Novo'));
    expect(await names(page)).toEqual(['Paciente 0', 'Paciente 1', 'Paciente 2', 'Deles', 'Novo']);
    // The first write carried the mark of the three-entry text and was refused.
    const writes = await callsOf(page, 'salvar_historico_json');
    expect(writes).toHaveLength(2);
    const marks = await page.evaluate(async (t) => Promise.all(t.map((x) => _marcaDoTexto(x))),
      [JSON.stringify(historico(3), null, 2), JSON.stringify(theirs, null, 2)]);
    expect(writes.map((w) => w.args.versaoLida)).toEqual(marks);
    expect(dialogs).toEqual([]);
    expect(consoleLines.filter((l) => l.startsWith('📊 Paciente registrado'))).toHaveLength(1);
  });

  test('a first registration racing another program that makes the file keeps that file', async ({ openPage, page }) => {
    await openPage();
    await stubReport(page);
    await page.evaluate(({ p, t }) => {
      // The file is made by the other program after the page found none, as its write arrives.
      const invoke = window.__NATIVO__.core.invoke;
      let first = true;
      window.__NATIVO__.core.invoke = async (cmd, args) => {
        if (cmd === 'salvar_historico_json' && args.caminho === p && first) {
          first = false;
          window.__stubHost.files[p] = t;
        }
        return invoke(cmd, args);
      };
    }, { p: HIST_PATH, t: JSON.stringify([{ nome: 'Deles' }], null, 2) });
    await register(page, 'Novo');
    expect(await names(page)).toEqual(['Deles', 'Novo']);
    expect((await callsOf(page, 'salvar_historico_json')).map((w) => w.args.versaoLida)[0]).toBe('ausente');
  });

  test('a damaged text is set aside only when a second read gives the same text', async ({ openPage, page }) => {
    const texto = '[{"id": "P1", "nome": "Cortado';
    const { dialogs } = await openPage({ hostConfig: { files: { [HIST_PATH]: texto } } });
    await stubReport(page);
    await register(page, 'Novo');
    const calls = (await page.evaluate(() => window.__stubHost.calls)).map((c) => c.cmd);
    const copyAt = calls.indexOf('guardar_copia_historico');
    expect(calls.slice(0, copyAt).filter((c) => c === 'ler_arquivo').length).toBeGreaterThanOrEqual(2);
    expect(await names(page)).toEqual(['Novo']);
    expect(dialogs.map((d) => d.message)).toEqual([expect.stringContaining('O conteúdo antigo foi guardado em:')]);
  });

  test('a damaged text that changes after every read is set aside only once it stayed as it is through the quiet period', async ({ openPage, page }) => {
    const { dialogs } = await openPage({ hostConfig: { files: { [HIST_PATH]: '[{"parte": 1' } } });
    await stubReport(page);
    // Three changes, each 3 s of rest before the next look: well inside the 15 s the registration waits.
    await otherWrites(page, ['[{"parte": 12', '[{"parte": 123', '[{"parte": 1234']);
    await onFakeClock(page, () => register(page, 'Novo'));
    const aside = await asides(page);
    expect(aside).toHaveLength(1);
    expect(await page.evaluate((p) => window.__stubHost.files[p], aside[0])).toBe('[{"parte": 1234');
    expect(await names(page)).toEqual(['Novo']);
    expect(dialogs.map((d) => d.message)).toEqual([expect.stringContaining('Um novo histórico foi iniciado.')]);
  });

  test('a file another program keeps rewriting is given up on after a few tries, its text kept', async ({ openPage, page }) => {
    const { dialogs } = await openPage({ hostConfig: hostWithHistory(historico(1)) });
    await stubReport(page);
    // One rewrite between each of the five reads and the write that follows it.
    const theirs = Array.from({ length: 5 }, (_, i) => JSON.stringify(historico(2 + i), null, 2));
    await writesBeforeWrite(page, theirs);
    await onFakeClock(page, () => register(page, 'Novo'));
    const writes = await callsOf(page, 'salvar_historico_json');
    expect(writes).toHaveLength(5);
    expect(await historyFile(page)).toBe(theirs[4]);
    expect(dialogs.map((d) => d.message)).toEqual([
      '❌ Não foi possível gravar o histórico de pacientes; o paciente não foi registrado.\n\n' +
      'Erro ao salvar: o arquivo foi alterado por outro programa depois de lido',
    ]);
  });

  test('the mark of a text is the one the native side takes of the file', async ({ openPage, page }) => {
    await openPage();
    // The same texts and marks as native/tests/core/history_versions.test.cpp.
    const cases = [
      ['', '0:ab3e7c0bebb6c228'],
      ['[]', '2:c570341f3f2ff780'],
      ['[\n  {\n    "nome": "Ana Lúcia"\n  }\n]', '35:b20911c9e59865d5'],
      ['\uFEFF[]', '3:9ac92de5d8043824'],
      ['ação 😀', '7:c41154119087259b'],
    ];
    const marks = await page.evaluate((c) => Promise.all(c.map(([t]) => _marcaDoTexto(t))), cases);
    expect(marks).toEqual(cases.map(([, m]) => m));
  });
});

test.describe('a history another program is still writing', () => {
  const aviso = (page) => page.locator('#avisoHistoricoOcupado');
  async function startRegistration(page, nome) {
    await page.evaluate((n) => {
      window.resultadosQOA = { paciente: { nome: n, idTeste: 'PN' } };
      window.__stubHost.calls.length = 0;
      window.__registro = gerarRelatorioPDF().then(() => 'registrado');
    }, nome);
  }
  const settled = (page) => page.evaluate(() => Promise.race([window.__registro, Promise.resolve('pendente')]));
  // Another program rewriting the file every `everyMs` of the page's clock, `times` times
  // (or until told to stop), each time with one more entry of its own.
  async function writerEvery(page, everyMs, times = Infinity) {
    await page.evaluate(({ p, everyMs, times }) => {
      let n = 0;
      const base = JSON.parse(window.__stubHost.files[p]);
      window.__writer = setInterval(() => {
        n++;
        const theirs = base.concat(Array.from({ length: n }, (_, i) => ({ nome: `Deles ${i}` })));
        window.__stubHost.otherWrite(p, JSON.stringify(theirs, null, 2));
        if (n >= times) clearInterval(window.__writer);
      }, everyMs);
    }, { p: HIST_PATH, everyMs, times });
    await page.clock.runFor(1_000);  // it has begun before the registration does
  }
  const names = async (page) => JSON.parse(await historyFile(page)).map((e) => e.nome);

  test('a file that keeps changing: the operator is told after a few seconds, then nothing is written and a box says to press the report again', async ({ openPage, page }) => {
    const { dialogs, consoleLines } = await openPage({ hostConfig: hostWithHistory(historico(2)) });
    await stubReport(page);
    await pausedClock(page);
    await page.evaluate(() => localStorage.removeItem('qoa_historico'));
    await writerEvery(page, 700);
    await startRegistration(page, 'Novo');
    await page.clock.runFor(3_900);
    await expect(aviso(page)).toHaveCount(0);
    await page.clock.runFor(600);
    await expect(aviso(page)).toBeVisible();
    await expect(aviso(page)).toHaveText('⏳ O histórico de pacientes está sendo alterado por outro programa. ' +
      'O registro do paciente aguarda o arquivo parar de mudar.');
    expect(consoleLines).toContain('⏳ O histórico está sendo alterado por outro programa; o registro aguarda.');
    // The page is not held: it answers while the notice is up.
    expect(await page.evaluate(() => 1 + 1)).toBe(2);
    await page.clock.runFor(10_000);
    expect(await settled(page)).toBe('pendente');
    expect(dialogs).toEqual([]);
    await page.clock.runFor(1_000);
    expect(await settled(page)).toBe('registrado');
    expect(dialogs.map((d) => d.message)).toEqual([
      '⚠️ O histórico de pacientes está sendo alterado por outro programa e não parou de mudar; ' +
      'o paciente não foi registrado e nada foi gravado.\n\nGere o relatório de novo (botão 📄) para registrar o paciente.',
    ]);
    await expect(aviso(page)).toHaveCount(0);
    expect(await callsOf(page, 'salvar_historico_json')).toEqual([]);
    expect(await callsOf(page, 'guardar_copia_historico')).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem('qoa_historico'))).toBeNull();
    expect(consoleLines.some((l) => l.startsWith('📊 Paciente registrado'))).toBe(false);
    expect(await page.evaluate(() => window.__stubHost.operationsOpen)).toBe(0);
  });

  test('the notice never covers a running test', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(historico(1)) });
    await stubReport(page);
    await pausedClock(page);
    await writerEvery(page, 700);
    await startRegistration(page, 'Novo');
    await page.clock.runFor(4_500);
    await expect(aviso(page)).toBeVisible();
    await page.evaluate(() => { isTestRunningConc = true; });
    await page.clock.runFor(500);
    await expect(aviso(page)).toBeHidden();
    await page.evaluate(() => { isTestRunningConc = false; });
    await page.clock.runFor(500);
    await expect(aviso(page)).toBeVisible();
  });

  test('a writer that stops before the bound: the entry goes onto its last text and the notice goes', async ({ openPage, page }) => {
    const { dialogs } = await openPage({ hostConfig: hostWithHistory(historico(2)) });
    await stubReport(page);
    await pausedClock(page);
    await writerEvery(page, 700, 10);  // its last write 6 s after the registration begins
    await startRegistration(page, 'Novo');
    await page.clock.runFor(6_500);
    await expect(aviso(page)).toBeVisible();
    expect(await callsOf(page, 'salvar_historico_json')).toEqual([]);
    await page.clock.runFor(2_000);  // 2.5 s after the last write: not yet quiet
    expect(await callsOf(page, 'salvar_historico_json')).toEqual([]);
    await page.clock.runFor(1_000);
    expect(await settled(page)).toBe('registrado');
    expect(await names(page)).toEqual(['Paciente 0', 'Paciente 1',
      ...Array.from({ length: 10 }, (_, i) => `Deles ${i}`), 'Novo']);
    await expect(aviso(page)).toHaveCount(0);
    expect(dialogs).toEqual([]);
  });

  // A file at rest costs no wait: the registration ends with the clock standing still.
  for (const [caso, preparar] of [
    ['a file changed long ago', async () => {}],
    ['the program\'s own last write, a moment ago', async (page) => {
      await startRegistration(page, 'Primeiro');
      expect(await settled(page)).toBe('registrado');
    }],
  ]) {
    test(`${caso} is written at once`, async ({ openPage, page }) => {
      await openPage({ hostConfig: hostWithHistory(historico(1)) });
      await stubReport(page);
      await pausedClock(page);
      await preparar(page);
      await startRegistration(page, 'Novo');
      expect(await settled(page)).toBe('registrado');
      expect((await names(page)).slice(-1)).toEqual(['Novo']);
    });
  }

  test('a file another program wrote a moment ago is written only once it stayed unchanged for the quiet period', async ({ openPage, page }) => {
    await openPage({ hostConfig: hostWithHistory(historico(1)) });
    await stubReport(page);
    await pausedClock(page);
    await page.evaluate((p) => window.__stubHost.otherWrite(p, JSON.stringify([{ nome: 'Deles' }], null, 2)), HIST_PATH);
    await page.clock.runFor(1_000);
    await startRegistration(page, 'Novo');
    await page.clock.runFor(1_500);
    expect(await settled(page)).toBe('pendente');
    expect(await callsOf(page, 'ler_arquivo')).toEqual([]);  // not even read while it may be moving
    await page.clock.runFor(600);
    expect(await settled(page)).toBe('registrado');
    expect(await names(page)).toEqual(['Deles', 'Novo']);
  });

  test('a damaged text that changes under unchanged times (a coarse clock on a share) is never set aside: the registration gives up at the bound', async ({ openPage, page }) => {
    const { dialogs } = await openPage({ hostConfig: { files: { [HIST_PATH]: '[{"parte": 1' } } });
    await stubReport(page);
    await page.evaluate((p) => {
      // Each read finds another text of the same length; size and times stay as they were.
      const invoke = window.__NATIVO__.core.invoke;
      let n = 1;
      window.__NATIVO__.core.invoke = async (cmd, args) => {
        const answer = await invoke(cmd, args);
        if (cmd === 'ler_arquivo' && args.caminho === p) window.__stubHost.files[p] = `[{"parte": ${++n % 10}`;
        return answer;
      };
    }, HIST_PATH);
    await pausedClock(page);
    await startRegistration(page, 'Novo');
    await page.clock.runFor(16_000);
    expect(await settled(page)).toBe('registrado');
    expect(await callsOf(page, 'guardar_copia_historico')).toEqual([]);
    expect(await callsOf(page, 'salvar_historico_json')).toEqual([]);
    expect(dialogs.map((d) => d.message)).toEqual([expect.stringContaining('não parou de mudar')]);
  });

  test('a damaged file is set aside only once it stayed damaged through the quiet period', async ({ openPage, page }) => {
    const { dialogs } = await openPage({ hostConfig: hostWithHistory(historico(1)) });
    await stubReport(page);
    await pausedClock(page);
    await page.evaluate((p) => window.__stubHost.otherWrite(p, '[{"nome": "Metade'), HIST_PATH);
    await startRegistration(page, 'Novo');
    await page.clock.runFor(2_500);
    expect(await callsOf(page, 'guardar_copia_historico')).toEqual([]);
    await page.clock.runFor(1_000);
    expect(await settled(page)).toBe('registrado');
    expect((await callsOf(page, 'guardar_copia_historico')).map((c) => c.args.conteudo)).toEqual(['[{"nome": "Metade']);
    expect(await names(page)).toEqual(['Novo']);
    expect(dialogs.map((d) => d.message)).toEqual([expect.stringContaining('Um novo histórico foi iniciado.')]);
  });
});

test.describe('failed writes', () => {
  test('a failed file write is logged, the operator told, and not reported as registered', async ({ openPage, page }) => {
    const { dialogs, consoleLines } = await openPage();
    await stubReport(page);
    await page.evaluate(() => {
      window.__stubHost.failures.salvar_historico_json = 'Erro ao salvar: Disk full (os error 28)';
      window.resultadosQOA = { paciente: { nome: 'Novo', idTeste: 'PN' } };
    });
    await pressReport(page);
    expect(consoleLines.some((l) => l.startsWith('Erro ao salvar histórico:') && l.includes('os error 28'))).toBe(true);
    expect(consoleLines.some((l) => l.startsWith('📊 Paciente registrado'))).toBe(false);
    expect(dialogs.map((d) => d.message)).toEqual([expect.stringContaining('Disk full (os error 28)')]);
  });

  test('a full local storage breaks neither the hosted registration nor the panel', async ({ openPage, page }) => {
    const { dialogs, consoleLines, pageErrors } = await openPage({ hostConfig: hostWithHistory(historico(2)) });
    await stubReport(page);
    await page.evaluate(() => {
      localStorage.setItem('qoa_historico', '["cópia velha"]');
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) {
        if (k === 'qoa_historico') throw new DOMException('cheio', 'QuotaExceededError');
        return setItem.call(this, k, v);
      };
      window.resultadosQOA = { paciente: { nome: 'Novo', idTeste: 'PN' } };
    });
    await pressReport(page);
    expect(JSON.parse(await historyFile(page)).map((e) => e.nome)).toEqual(['Paciente 0', 'Paciente 1', 'Novo']);
    expect(consoleLines).toContain('📊 Paciente registrado no histórico: Novo');
    await expect(page.locator('#painelContador')).toHaveText('3 paciente(s) testado(s)');
    // The stale copy is dropped so it stops taking the other keys' room.
    expect(await page.evaluate(() => localStorage.getItem('qoa_historico'))).toBeNull();
    expect(dialogs).toEqual([]);
    expect(pageErrors).toEqual([]);
  });

  test('in a plain browser a full local storage keeps the old history and says so', async ({ openPage, page }) => {
    const old = JSON.stringify(historico(1));
    const { dialogs, consoleLines, pageErrors } = await openPage({ host: false, localStorage: { qoa_historico: old } });
    await stubReport(page);
    await page.evaluate(() => {
      Storage.prototype.setItem = function () { throw new DOMException('cheio', 'QuotaExceededError'); };
      window.resultadosQOA = { paciente: { nome: 'Novo', idTeste: 'PN' } };
    });
    await pressReport(page);
    expect(await page.evaluate(() => localStorage.getItem('qoa_historico'))).toBe(old);
    expect(consoleLines.some((l) => l.startsWith('📊 Paciente registrado'))).toBe(false);
    expect(dialogs).toHaveLength(1);
    await expect(page.locator('#painelContador')).toHaveText('1 paciente(s) testado(s)');
    expect(pageErrors).toEqual([]);
  });
});

test.describe('plain browser', () => {
  test('the history lives in local storage only, compact', async ({ openPage, page }) => {
    await openPage({ host: false, localStorage: { qoa_historico: JSON.stringify(historico(2)) } });
    await expect(page.locator('#painelContador')).toHaveText('2 paciente(s) testado(s)');
    await stubReport(page);
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Local', idTeste: 'PL' } }; });
    await pressReport(page);
    const raw = await page.evaluate(() => localStorage.getItem('qoa_historico'));
    expect(raw).not.toContain('\n');
    expect(JSON.parse(raw).map((e) => e.nome)).toEqual(['Paciente 0', 'Paciente 1', 'Local']);
  });

  test('a damaged local copy is kept under another key before a new one is written', async ({ openPage, page }) => {
    await openPage({ host: false, localStorage: { qoa_historico: '{quebrado' } });
    await stubReport(page);
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Local', idTeste: 'PL' } }; });
    await pressReport(page);
    const all = await page.evaluate(() => ({ ...localStorage }));
    const aside = Object.keys(all).filter((k) => k.startsWith('qoa_historico.corrompido-'));
    expect(aside).toHaveLength(1);
    expect(all[aside[0]]).toBe('{quebrado');
    expect(JSON.parse(all.qoa_historico).map((e) => e.nome)).toEqual(['Local']);
  });

  test('a second damaged local copy in the same second goes under its own key', async ({ openPage, page }) => {
    await page.clock.setFixedTime(new Date('2025-03-10T13:45:07Z'));
    await openPage({ host: false, localStorage: { qoa_historico: '{um' } });
    await stubReport(page);
    await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Local', idTeste: 'PL' } }; });
    await pressReport(page);
    await page.evaluate(() => localStorage.setItem('qoa_historico', '{dois'));
    await pressReport(page);
    const all = await page.evaluate(() => ({ ...localStorage }));
    expect(all['qoa_historico.corrompido-20250310-104507']).toBe('{um');
    expect(all['qoa_historico.corrompido-20250310-104507-2']).toBe('{dois');
  });
});

test.describe('clearing', () => {
  test('yes empties the file through the results command and the local copy', async ({ openPage, page }) => {
    const { dialogs, consoleLines } = await openPage({ hostConfig: hostWithHistory(historico(3)), localStorage: { qoa_historico: '[1]' } });
    await expect(page.locator('#painelContador')).toHaveText('3 paciente(s) testado(s)');
    await page.evaluate(() => limparHistorico());
    expect(dialogs).toEqual([{ type: 'confirm', message: 'Tem certeza que deseja apagar todo o histórico?\n\nEsta ação não pode ser desfeita.' }]);
    expect((await callsOf(page, 'salvar_resultados')).map((c) => c.args)).toEqual([{ nomeArquivo: HIST_PATH, conteudo: '[]' }]);
    expect(await historyFile(page)).toBe('[]');
    expect(await page.evaluate(() => localStorage.getItem('qoa_historico'))).toBeNull();
    await expect(page.locator('#painelContador')).toHaveText('Nenhum paciente testado');
    expect(await page.locator('#painelTabela').evaluate((el) => el.childNodes.length)).toBe(0);
    expect(consoleLines).toContain('🗑️ Histórico limpo');
  });

  test('no leaves the file, the local copy and the panel as they were', async ({ openPage, page }) => {
    const hist = historico(3);
    const { dialogs } = await openPage({ hostConfig: hostWithHistory(hist), localStorage: { qoa_historico: JSON.stringify(hist) }, confirm: false });
    await expect(page.locator('#painelTabela tbody tr')).toHaveCount(3);
    await page.evaluate(() => { window.__stubHost.calls.length = 0; return limparHistorico(); });
    expect(dialogs.map((d) => d.type)).toEqual(['confirm']);
    expect(await page.evaluate(() => window.__stubHost.calls)).toEqual([]);
    expect(await historyFile(page)).toBe(JSON.stringify(hist, null, 2));
    expect(await page.evaluate(() => localStorage.getItem('qoa_historico'))).toBe(JSON.stringify(hist));
    await expect(page.locator('#painelTabela tbody tr')).toHaveCount(3);
  });

  test('a failed write is reported, not announced as done', async ({ openPage, page }) => {
    const { dialogs, consoleLines } = await openPage({ hostConfig: hostWithHistory(historico(2)) });
    await page.evaluate(() => {
      window.__stubHost.failures.salvar_resultados = 'Erro ao salvar: Access is denied. (os error 5)';
      return limparHistorico();
    });
    expect(consoleLines).not.toContain('🗑️ Histórico limpo');
    expect(dialogs.map((d) => d.type)).toEqual(['confirm', 'alert']);
    expect(dialogs[1].message).toContain('Access is denied. (os error 5)');
    // The panel shows what the file still holds.
    await expect(page.locator('#painelContador')).toHaveText('2 paciente(s) testado(s)');
  });

  test('in a plain browser clearing only removes the key', async ({ openPage, page }) => {
    const { consoleLines } = await openPage({ host: false, localStorage: { qoa_historico: JSON.stringify(historico(2)), nome: 'x' } });
    await page.evaluate(() => limparHistorico());
    expect(await page.evaluate(() => ({ ...localStorage }))).toEqual({ nome: 'x' });
    await expect(page.locator('#painelContador')).toHaveText('Nenhum paciente testado');
    expect(consoleLines).toContain('🗑️ Histórico limpo');
  });
});

test('the script announces itself and wraps the report function once', async ({ openPage, page }) => {
  const { consoleLines } = await openPage();
  expect(consoleLines).toContain('📊 Painel de Controle QOA carregado');
  const state = await page.evaluate(() => {
    const before = window.gerarRelatorioPDF;
    const kept = window._gerarRelatorioPDFOriginal;
    inicializarInterceptadorPDF();
    return { same: window.gerarRelatorioPDF === before && window._gerarRelatorioPDFOriginal === kept, wrapped: typeof kept === 'function' ? kept !== before : null };
  });
  expect(state.same).toBe(true);
  if (state.wrapped !== null) expect(state.wrapped).toBe(true);
});

test('a report function that appears after load is wrapped by the retry 2000 ms later', async ({ openPage, page }) => {
  await page.clock.install();
  await openPage({ missing: ['/js/gerador-pdf-pdfmake.js'] });
  const late = await page.evaluate(() => {
    window.__lateCalls = 0;
    window.resultadosQOA = { paciente: { nome: 'Tardio', idTeste: 'PT' } };
    window.gerarRelatorioPDF = async () => { window.__lateCalls += 1; };
    window.__late = window.gerarRelatorioPDF;
    return window._gerarRelatorioPDFOriginal;
  });
  expect(late).toBeNull();
  await page.clock.runFor(2000);
  expect(await page.evaluate(() => window._gerarRelatorioPDFOriginal === window.__late && window.gerarRelatorioPDF !== window.__late)).toBe(true);
  await pressReport(page);
  expect(await page.evaluate(() => window.__lateCalls)).toBe(1);
  expect(JSON.parse(await historyFile(page)).map((e) => e.nome)).toEqual(['Tardio']);
});

test('the entry of a simulated patient keeps a numeric age as stored', async ({ openPage, page }) => {
  await openPage();
  await stubReport(page);
  await page.evaluate(() => { window.resultadosQOA = { paciente: { nome: 'Simulado', idTeste: 'PS', idade: 42 } }; });
  await pressReport(page);
  expect(JSON.parse(await historyFile(page))[0].idade).toBe(42);
});
