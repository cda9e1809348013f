// Tests passed over, cut short or left are no measurement: their records say so, the
// assessment can still be finished, and neither the PDF nor the AI request gives them a
// rate, a grade, a network index or a diagnosis. A re-print from the history keeps it so.
const { test, expect } = require('../support/fixtures');
const { startFakeAi } = require('../../support/fake-ai-server');
const { pdfText, normalise, waitForHostedSave } = require('./support');
const { abrirTeste, mostrarTela } = require('../tests-a/apoio');
const { HIST_PATH } = require('../panel/helpers');

const KEY = 'AIzaTestKey0123456789abcdefghijklmnopqr';

const SUSTENTADA_CAMPOS = ['taxaAcerto', 'acertos', 'erros', 'omissoes', 'totalAlvos', 'tempoMedio', 'duracaoTeste', 'negligencias',
  'impulsividade', 'sextantes', 'fadiga', 'faixaEtaria', 'statusTeste', 'dispositivo', 'modoEntrada'];

const BYPASSADO = { statusTeste: 'BYPASSADO', abandonado: true, acertos: 0, erros: 0, omissoes: 0, taxaAcerto: 0, tempoMedio: 0 };

function completo(over = {}) {
  return { acertos: 40, erros: 2, omissoes: 10, taxaAcerto: 80, tempoMedio: 450, faixaEtaria: 'adulto', statusTeste: 'CONCLUÍDO', ...over };
}

// Calls a report function of the page under the fake clock (the chart waits 500 ms) and
// returns the text of the PDF the host saved.
async function relatorio(page, funcao, ...args) {
  await page.evaluate(([f, a]) => { window[f](...a); }, [funcao, args]);
  for (let i = 0; i < 10; i++) {
    if (await page.evaluate(() => Object.keys(window.__stubHost.binaries).length > 0)) break;
    await page.clock.runFor(1000);
  }
  const { binaries } = await waitForHostedSave(page);
  return normalise(pdfText(Buffer.from(Object.values(binaries)[0], 'base64')));
}

// From the results heading to the observer section, the execution log or the references.
function secaoResultados(texto) {
  const inicio = texto.indexOf(normalise('RESULTADOS - PROTOCOLO QOA 2.3'));
  const fins = ['ANÁLISE DA IA OBSERVADORA', 'HISTÓRICO DE EXECUÇÕES', 'REFERÊNCIAS BIBLIOGRÁFICAS']
    .map((t) => texto.indexOf(t, inicio)).filter((i) => i > 0);
  return texto.slice(inicio, Math.min(...fins));
}

test.describe('a battery passed over', () => {
  test('four screens skipped, sustentada skipped 29 s into its stimuli: no rate, grade, network or diagnosis; the re-print says the same', async ({ page, openPage }) => {
    test.setTimeout(120000);
    await page.clock.install({ time: new Date('2026-03-10T12:00:00') });
    const { pageErrors } = await openPage({ seed: 4242, hostConfig: { saveDialogAnswer: null } });
    await page.clock.pauseAt(new Date('2026-03-10T12:00:30'));
    await page.getByRole('button', { name: '▶ Iniciar Nova Avaliação' }).click();
    await page.locator('#nome').fill('Idosa Pulada');
    await page.locator('#dataNascimento').fill('1950-02-01');
    await page.getByRole('button', { name: 'Iniciar Testes' }).click();
    for (let i = 0; i < 4; i++) await page.evaluate(() => bypassarTestes());
    await expect(page.locator('#testeSustentada')).toBeVisible();

    await page.click('#iniciarSustentada');
    await page.clock.runFor(1000);
    await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
    await page.clock.runFor(5000 + 29000);
    await page.evaluate(() => bypassarTestes());
    await page.clock.runFor(7000);

    const store = await page.evaluate(() => resultadosQOA);
    for (const k of ['concentrada', 'seletiva', 'dividida', 'alternada']) expect(store[k], k).toEqual(BYPASSADO);
    // The finish stored after the skip keeps every field it always had, and says it was cut short.
    expect(Object.keys(store.sustentada)).toEqual([...SUSTENTADA_CAMPOS, 'interrompido']);
    expect(store.sustentada).toMatchObject({ statusTeste: 'CONCLUÍDO', acertos: 0, taxaAcerto: 0, interrompido: true, faixaEtaria: 'idoso' });
    await page.clock.runFor(1500);
    await expect(page.locator('.botao-finalizar-app')).toHaveCount(1);

    const primeiro = await relatorio(page, 'gerarRelatorioPDF');
    for (const nome of ['Concentrada', 'Seletiva', 'Dividida', 'Alternada']) {
      expect(primeiro).toContain(`${nome} — — NÃO APLICADO REFEITO (BYPASSADO)`);
    }
    expect(primeiro).toContain('Sustentada — — INTERROMPIDO INTERROMPIDO');
    expect(primeiro).toContain('ATENÇÃO SUSTENTADA — INTERROMPIDO');
    expect(primeiro).toContain('Acertos: 0 | Erros: 0');
    for (const ausente of ['COMPROMETIDA', 'FRAGILIDADES', 'PERFIL DE REDES ATENCIONAIS', 'Diagnóstico Sugerido',
      'Probabilidades Diagnósticas', 'Baixo', '0.0%', 'CONCLUÍDO', 'Taxa de Acerto', 'Índice de Fadiga', 'Omissões: 24']) {
      expect(primeiro, ausente).not.toContain(ausente);
    }

    // The report registered the assessment; a later page run re-prints it from the history.
    await expect.poll(() => page.evaluate((p) => !!window.__stubHost.files[p], HIST_PATH)).toBe(true);
    const historico = await page.evaluate((p) => window.__stubHost.files[p], HIST_PATH);
    expect(JSON.parse(historico)[0].sustentada.interrompido).toBe(true);
    await openPage({ hostConfig: { files: { [HIST_PATH]: historico }, saveDialogAnswer: null } });
    await page.clock.pauseAt(new Date('2026-03-11T09:00:30'));
    const reimpresso = await relatorio(page, 'reimprimirPDF', 0);
    // The entry keeps the assessment's execution log: the redone marks print as the first time.
    expect(secaoResultados(primeiro)).toContain('Concentrada — — NÃO APLICADO REFEITO (BYPASSADO)');
    expect(secaoResultados(reimpresso)).toBe(secaoResultados(primeiro));
    expect(reimpresso).not.toContain('COMPROMETIDA');
    expect(pageErrors).toEqual([]);
  });
});

test.describe('a network index counts only the tests given in full', () => {
  const DIVIDIDA = [
    ['passed over', BYPASSADO, 'NÃO APLICADO'],
    ['left with no answer', { acertosVisuais: 0, acertosAuditivos: 0, totalAcertos: 0, taxaAcerto: 0, tempoMedio: 0, abandonado: true, statusTeste: 'ABANDONADO' }, 'INTERROMPIDO'],
    ['finished after a stop', completo({ taxaAcerto: 10, interrompido: true }), 'INTERROMPIDO'],
  ];
  for (const [caso, dividida, rotulo] of DIVIDIDA) {
    test(`dividida ${caso} beside a rate-80 alternada: executive 80.0 in the PDF and the AI request`, async ({ openPage }) => {
      const ai = await startFakeAi();
      try {
        ai.answerText('Parecer.');
        const { page } = await openPage({ hostConfig: { aiKey: KEY, aiOrigin: ai.origin, saveDialogAnswer: null } });
        await page.evaluate(([d, a]) => {
          window.resultadosQOA = { paciente: { nome: 'Ana' }, dividida: d, alternada: a };
        }, [dividida, completo()]);
        await page.evaluate(() => gerarRelatorioPDF());
        const { binaries } = await waitForHostedSave(page);
        const texto = normalise(pdfText(Buffer.from(Object.values(binaries)[0], 'base64')));
        // The row names only the test whose rate makes the index.
        expect(texto).toContain('EXECUTIVA Alternada 80.0% ADEQUADA');
        expect(texto).not.toContain('Dividida + Alternada');
        expect(texto).toContain('Rede Executiva (flexibilidade e controle)');
        expect(texto).toContain(`Dividida — — ${rotulo}`);
        expect(texto).toContain('Alternada 80.0% 450ms Normal CONCLUÍDO');
        expect(texto).not.toContain('COMPROMETIDA');

        const prompt = ai.posts()[0].json.contents[0].parts[0].text.split('\n');
        expect(prompt).toContain('Rede Executiva: 80.0% (alternada)');
        expect(prompt.some((l) => l.startsWith(`3. ATENCAO DIVIDIDA: ${rotulo === 'NÃO APLICADO' ? 'NAO APLICADO' : 'INTERROMPIDO'}`))).toBe(true);
        expect(prompt.some((l) => l.startsWith('ATENCAO: os testes NAO APLICADOS ou INTERROMPIDOS'))).toBe(true);
        expect(prompt).not.toContain('   Desempenho geral: 0.0% | RT medio: 0ms');
      } finally {
        await ai.close();
      }
    });
  }
});

test.describe('a run stopped with answers', () => {
  const CASOS = [
    {
      chave: 'sustentada', tela: 'testeSustentada', botao: '#iniciarSustentada', linha: 'Sustentada',
      passar: async (page) => { await page.clock.runFor(1000); await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click(); await page.clock.runFor(5000); },
    },
    {
      chave: 'alternada', tela: 'paginaTesteAlternado', botao: '#iniciarAlternado', linha: 'Alternada',
      passar: async (page) => { await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click(); await page.clock.runFor(6000); },
    },
  ];
  for (const c of CASOS) {
    test(`${c.chave}: the finish after 🛑 stores its CONCLUÍDO record marked interrupted, printed as such`, async ({ page, openPage }) => {
      test.setTimeout(90000);
      await abrirTeste(page, openPage, { tela: c.tela });
      await page.click(c.botao);
      await c.passar(page);
      // every stimulus answered at once: hits (and, on a non-target, presses that count too)
      for (let s = 0; s < 76; s++) {
        await page.keyboard.press('Space');
        await page.clock.runFor(1000);
      }
      await page.evaluate(() => pararTeste());
      await page.clock.runFor(7000);
      const r = await page.evaluate((k) => resultadosQOA[k], c.chave);
      expect(r).toMatchObject({ statusTeste: 'CONCLUÍDO', interrompido: true });
      expect(Object.keys(r).pop()).toBe('interrompido');
      expect(r.acertos).toBeGreaterThan(0);

      const doc = await page.evaluate(() => {
        const d = montarDocumentoRelatorio(resultadosQOA, null);
        const resumo = d.content.find((x) => x.table && x.table.headerRows === 1).table.body;
        const textos = [];
        const walk = (n) => {
          if (typeof n === 'string') textos.push(n);
          else if (Array.isArray(n)) n.forEach(walk);
          else if (n && typeof n === 'object') { if (n.text !== undefined) walk(n.text); if (n.ul) walk(n.ul); }
        };
        walk(d.content);
        return { resumo: resumo.map((l) => l.map((x) => (typeof x === 'string' ? x : x.text))), textos };
      });
      const linha = doc.resumo.find((l) => l[0] === c.linha);
      // With a partial logged at the stop the row is marked redone, but never as a complete run.
      expect(linha.slice(1, 4)).toEqual(['—', '—', 'INTERROMPIDO']);
      expect(linha[4]).toMatch(/^(REFEITO \()?INTERROMPIDO\)?$/);
      expect(doc.textos).toContain(`ATENÇÃO ${c.chave.toUpperCase()} — INTERROMPIDO`);
      expect(doc.textos).toContain(`Acertos: ${r.acertos} | Erros: ${r.erros}${c.chave === 'alternada' ? ` | Omissões: ${r.omissoes}` : ''}`);
      expect(doc.textos.some((t) => /^Taxa de Acerto|^Índice de Fadiga/.test(t))).toBe(false);
      expect(doc.textos).not.toContain('PERFIL DE REDES ATENCIONAIS');
    });
  }
});

test('dividida left with ⏭️ during its instructions: the finish button comes once the other four are stored, and the file is written', async ({ page, openPage }) => {
  await abrirTeste(page, openPage, { tela: 'testeDividida' });
  await page.evaluate((r) => {
    for (const k of ['concentrada', 'seletiva', 'alternada', 'sustentada']) salvarResultadoTeste(k, { ...r });
  }, completo());
  await page.clock.runFor(1500);
  await expect(page.locator('.botao-finalizar-app')).toHaveCount(0);

  await page.click('#iniciarDividida');
  await page.clock.runFor(150);
  await page.evaluate(() => bypassarTestes());
  await page.clock.runFor(1000);
  await expect(page.locator('.botao-finalizar-app')).toHaveCount(1);
  await page.locator('.botao-finalizar-app').click();
  await expect.poll(() => page.evaluate(() => window.__stubHost.calls.filter((c) => c.cmd === 'salvar_resultados').length)).toBe(1);
  const arquivo = await page.evaluate(() => JSON.parse(window.__stubHost.calls.find((c) => c.cmd === 'salvar_resultados').args.conteudo));
  expect(arquivo.resultados.dividida).toEqual({
    acertosVisuais: 0, acertosAuditivos: 0, totalAcertos: 0, taxaAcerto: 0, tempoMedio: 0, abandonado: true, statusTeste: 'ABANDONADO',
    semEstimulos: true,
  });
  expect(await page.evaluate(() => historicoExecucoes.dividida.map((e) => e.motivo))).toEqual(['ABANDONADO']);
});

test('dividida left with ⏭️ during its instructions is not administered in the PDF and the AI request', async ({ page, openPage }) => {
  const ai = await startFakeAi();
  try {
    ai.answerText('Parecer.');
    await page.clock.install({ time: new Date('2026-03-10T12:00:00') });
    const { pageErrors } = await openPage({
      hostConfig: { aiKey: KEY, aiOrigin: ai.origin, saveDialogAnswer: null }, localStorage: { dataNascimento: '1990-05-15' },
    });
    await page.clock.pauseAt(new Date('2026-03-10T12:00:30'));
    await mostrarTela(page, 'testeDividida');
    await page.evaluate((r) => {
      for (const k of ['concentrada', 'seletiva', 'alternada', 'sustentada']) salvarResultadoTeste(k, { ...r });
    }, completo());
    await page.click('#iniciarDividida');
    await page.clock.runFor(150);
    await page.evaluate(() => bypassarTestes());
    expect(await page.evaluate(() => situacaoAplicacao(resultadosQOA.dividida))).toBe('nao_aplicado');

    const texto = await relatorio(page, 'gerarRelatorioPDF');
    expect(texto).toContain('Dividida — — NÃO APLICADO');
    expect(texto).toContain('ATENÇÃO DIVIDIDA — NÃO APLICADO');
    for (const ausente of ['Dividida — — INTERROMPIDO', 'ATENÇÃO DIVIDIDA — INTERROMPIDO', 'Acertos Visuais: 0']) {
      expect(texto, ausente).not.toContain(ausente);
    }
    const prompt = ai.posts()[0].json.contents[0].parts[0].text.split('\n');
    expect(prompt.some((l) => l.startsWith('3. ATENCAO DIVIDIDA: NAO APLICADO'))).toBe(true);
    expect(prompt.some((l) => l.startsWith('3. ATENCAO DIVIDIDA: INTERROMPIDO'))).toBe(false);
    expect(pageErrors).toEqual([]);
  } finally {
    await ai.close();
  }
});

test('sustentada skipped 30 s into its stimuli, the last screen\'s box left open for a minute: the stored and printed duration ends at the skip', async ({ page, openPage }) => {
  const { dialogs, pageErrors } = await abrirTeste(page, openPage, { tela: 'testeSustentada' });
  await page.click('#iniciarSustentada');
  await page.clock.runFor(1000);
  await page.getByRole('button', { name: 'ENTENDI - INICIAR' }).click();
  await page.clock.runFor(5000);   // the countdown: the first stimulus comes now
  expect(await page.evaluate(() => testeAtivoSustentada)).toBe(true);
  await page.clock.runFor(30000);
  await page.evaluate(() => bypassarTestes());
  expect(dialogs.map((d) => d.message)).toContain('Este é o último teste da bateria. Use o botão 📄 (roxo) para gerar o relatório PDF.');
  // The box held the page: the step that was pending at the skip runs only a minute later.
  await page.clock.fastForward(60000);
  await page.clock.runFor(7000);

  const r = await page.evaluate(() => resultadosQOA.sustentada);
  expect(r).toMatchObject({ statusTeste: 'CONCLUÍDO', interrompido: true, duracaoTeste: 30 });
  const texto = await relatorio(page, 'gerarRelatorioPDF');
  expect(texto).toContain('ATENÇÃO SUSTENTADA — INTERROMPIDO');
  expect(texto).toContain('Duração: 30s');
  expect(pageErrors).toEqual([]);
});
