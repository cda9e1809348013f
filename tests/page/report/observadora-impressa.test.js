// The observer's part of a report (the PDF's observer section, the AI request's observer
// lines) comes from the records that report prints, with the printed patient's age band;
// the execution log travels with the history entry. So a re-print in a later page run
// prints what the first print did, and a test taken back with ⏮️ and done again counts once.
const { test, expect } = require('../support/fixtures');
const { startFakeAi } = require('../../support/fake-ai-server');
const { pdfText, normalise, waitForHostedSave } = require('./support');
const { HIST_PATH } = require('../panel/helpers');

const KEY = 'AIzaTestKey0123456789abcdefghijklmnopqr';

let ai;
test.beforeEach(async () => {
  ai = await startFakeAi();
  ai.answerText('Parecer de teste.');
});
test.afterEach(async () => { await ai.close(); });

function registro(over) {
  return { acertos: 50, erros: 0, omissoes: 0, totalAlvos: 50, taxaAcerto: 95, tempoMedio: 500, statusTeste: 'CONCLUÍDO', ...over };
}

// Fast and error-prone: a child's band (limits 500 ms) makes these records impulsive,
// an adult's (400 ms) does not, so the band the printing uses shows in every figure.
const BATERIA_RAPIDA = {
  concentrada: registro({ acertos: 48, erros: 7, omissoes: 5, totalAlvos: 60, taxaAcerto: 80, tempoMedio: 450 }),
  seletiva: registro({ acertos: 25, erros: 8, omissoes: 6, totalAlvos: 31, taxaAcerto: 80.6, tempoMedio: 430 }),
  dividida: registro({ acertos: 20, erros: 2, taxaAcerto: 76.7, tempoMedio: 480 }),
  alternada: registro({ acertos: 40, erros: 9, omissoes: 10, taxaAcerto: 80, tempoMedio: 470 }),
  sustentada: registro({ acertos: 80, erros: 12, omissoes: 17, totalAlvos: 97, taxaAcerto: 82.5, tempoMedio: 440, negligencias: 2 }),
};

// The page (again) under the fake clock installed before the first load, paused at `quando`.
async function abrir(page, openPage, quando, extra = {}) {
  const aberta = await openPage({ hostConfig: { aiKey: KEY, aiOrigin: ai.origin, saveDialogAnswer: null, ...extra.hostConfig }, localStorage: extra.localStorage });
  await page.clock.pauseAt(new Date(quando));
  return aberta;
}

const instalarRelogio = (page) => page.clock.install({ time: new Date('2026-03-10T08:59:00') });

async function iniciarAvaliacao(page, nome, nascimento) {
  await page.getByRole('button', { name: '▶ Iniciar Nova Avaliação' }).click();
  await page.locator('#nome').fill(nome);
  await page.locator('#dataNascimento').fill(nascimento);
  await page.getByRole('button', { name: 'Iniciar Testes' }).click();
  await page.clock.runFor(1600); // the side panel takes the control buttons
}

// The real control buttons, inside the side panel that waits beyond the left edge.
const botao = (page, classe) => page.locator(`#container-botoes-hover .${classe}`).dispatchEvent('click');

// Stores the records as each test's end does, in battery order.
async function guardar(page, registros) {
  await page.evaluate((r) => { for (const [k, v] of Object.entries(r)) salvarResultadoTeste(k, JSON.parse(JSON.stringify(v))); }, registros);
}

// Runs a report function under the fake clock (the chart waits 500 ms); returns the
// text of the saved PDF and the observer lines of the AI request it sent.
async function imprimir(page, funcao, ...args) {
  const pedidos = ai.posts().length;
  const antes = await page.evaluate(() => Object.keys(window.__stubHost.binaries).length);
  await page.evaluate(([f, a]) => { window[f](...a); }, [funcao, args]);
  for (let i = 0; i < 20; i++) {
    if (await page.evaluate((n) => Object.keys(window.__stubHost.binaries).length > n, antes)) break;
    await page.clock.runFor(1000);
  }
  const { binaries } = await waitForHostedSave(page, antes + 1);
  const pdf = normalise(pdfText(Buffer.from(Object.values(binaries)[antes], 'base64')));
  const posts = ai.posts();
  expect(posts).toHaveLength(pedidos + 1);
  const prompt = posts[pedidos].json.contents[0].parts[0].text.split('\n');
  const i = prompt.indexOf('IA OBSERVADORA (bayesiana):');
  return { pdf, observador: i < 0 ? [] : prompt.slice(i, i + 3) };
}

// From `inicio` to the first of `fins` after it, without the page frames (band and
// footer), which land where the page breaks fall.
function entre(texto, inicio, fins) {
  const a = texto.indexOf(inicio);
  if (a < 0) return '';
  const b = Math.min(...fins.map((f) => texto.indexOf(f, a + inicio.length)).filter((i) => i > 0), texto.length);
  return texto.slice(a, b).replace(/KΩV \S* ?\| Relatório QOA 2\.3 -Página \d+ de \d+ /g, '');
}

const secaoObservadora = (pdf) => entre(pdf, 'ANÁLISE DA IA OBSERVADORA', ['HISTÓRICO DE EXECUÇÕES', 'REFERÊNCIAS BIBLIOGRÁFICAS']);
const secaoExecucoes = (pdf) => entre(pdf, 'HISTÓRICO DE EXECUÇÕES', ['REFERÊNCIAS BIBLIOGRÁFICAS']);
const linhaResumo = (pdf, nome) => (new RegExp(`${nome} (?:\\S+ ){3}(?:REFEITO \\()?[A-ZÍÃÇ]+\\)?`).exec(pdf) || [''])[0];

test('a battery re-printed from the history in a later page run, another patient\'s birth date stored: the same observer lines and sections', async ({ page, openPage }) => {
  test.setTimeout(120_000);
  await instalarRelogio(page);
  const { pageErrors } = await abrir(page, openPage, '2026-03-10T09:00:30');
  await iniciarAvaliacao(page, 'Criança Rápida', '2016-01-20'); // 10 years on the day of the assessment
  // concentrada done, ⏭️ to seletiva, ⏮️ back: its first run is logged and emptied, then done again.
  await guardar(page, { concentrada: registro({ acertos: 10, erros: 20, omissoes: 30, totalAlvos: 60, taxaAcerto: 16.7, tempoMedio: 1600 }) });
  await botao(page, 'botao-bypassar');
  await botao(page, 'botao-voltar');
  expect(await page.evaluate(() => [resultadosQOA.concentrada, historicoExecucoes.concentrada.map((e) => e.motivo)])).toEqual([null, ['SERA_REFEITO']]);
  await guardar(page, BATERIA_RAPIDA);

  const primeira = await imprimir(page, 'gerarRelatorioPDF');
  expect(primeira.observador).toHaveLength(3);
  expect(secaoObservadora(primeira.pdf)).toContain('Alertas Detectados:');
  expect(secaoExecucoes(primeira.pdf)).toMatch(/^HISTÓRICO DE EXECUÇÕES Concentrada Execução #1: SERA_REFEITO \(10\/03\/2026, \d\d:\d\d:\d\d\) -Taxa: 16\.7% $/);
  expect(linhaResumo(primeira.pdf, 'Concentrada')).toMatch(/REFEITO \(CONCLUÍDO\)$/);
  await expect.poll(() => page.evaluate((p) => !!window.__stubHost.files[p], HIST_PATH)).toBe(true);
  const historico = await page.evaluate((p) => window.__stubHost.files[p], HIST_PATH);

  // Three years on (the child is 13 by then), after a restart whose last assessment was an adult's.
  await abrir(page, openPage, '2029-03-11T09:00:00', { hostConfig: { files: { [HIST_PATH]: historico } }, localStorage: { dataNascimento: '1980-01-01' } });
  const reimpressa = await imprimir(page, 'reimprimirPDF', 0);
  expect(reimpressa.observador).toEqual(primeira.observador);
  expect(secaoObservadora(reimpressa.pdf)).toBe(secaoObservadora(primeira.pdf));
  expect(secaoExecucoes(reimpressa.pdf)).toBe(secaoExecucoes(primeira.pdf));
  for (const nome of ['Concentrada', 'Seletiva', 'Dividida', 'Alternada', 'Sustentada']) {
    expect(linhaResumo(reimpressa.pdf, nome), nome).toBe(linhaResumo(primeira.pdf, nome));
  }
  // As an adult's, the same records would read otherwise: the band shows in the figures.
  const comoAdulto = await page.evaluate((h) => obterRelatorioIA({ dataNascimento: '1980-01-01' }, JSON.parse(h)[0]).probabilidades, historico);
  expect(primeira.observador[1]).not.toBe(`TDAH: ${comoAdulto.TDAH}% | Normal: ${comoAdulto.Normal}% | TDI: ${comoAdulto.TDI}% | Ansiedade: ${comoAdulto.Ansiedade}%`);
  expect(pageErrors).toEqual([]);
});

test('an entry from before the execution log was kept re-prints with the page\'s own log, and the observer from its records', async ({ page, openPage }) => {
  const entrada = {
    id: 'PANTIGO1', nome: 'Paciente Antigo', idade: '40 anos, 0 meses e 1 dias', sexo: 'feminino', data: '02/01/2025', hora: '10:00:00',
    paciente: { idTeste: 'PANTIGO1', nome: 'Paciente Antigo', dataNascimento: '1984-12-01', dataAplicacao: '02/01/2025' },
    ...BATERIA_RAPIDA,
  };
  await instalarRelogio(page);
  const { pageErrors } = await abrir(page, openPage, '2026-03-10T09:00:30', { hostConfig: { files: { [HIST_PATH]: JSON.stringify([entrada], null, 2) } } });
  await page.evaluate(() => {
    historicoExecucoes.seletiva = [{ execucao: 1, motivo: 'PARADO', timestamp: '10/03/2026, 08:00:00', dados: { statusTeste: 'PARADO' } }];
  });
  const { pdf, observador } = await imprimir(page, 'reimprimirPDF', 0);
  expect(secaoExecucoes(pdf)).toBe('HISTÓRICO DE EXECUÇÕES Seletiva Execução #1: PARADO (10/03/2026, 08:00:00) ');
  expect(linhaResumo(pdf, 'Concentrada')).toMatch(/ CONCLUÍDO$/);
  expect(linhaResumo(pdf, 'Seletiva')).toMatch(/ REFEITO \(CONCLUÍDO\)$/);
  const esperado = await page.evaluate((e) => obterRelatorioIA(e.paciente, e), entrada);
  expect(esperado.testesAnalisados).toBe(5);
  expect(observador).toEqual([
    'IA OBSERVADORA (bayesiana):',
    `TDAH: ${esperado.probabilidades.TDAH}% | Normal: ${esperado.probabilidades.Normal}% | TDI: ${esperado.probabilidades.TDI}% | Ansiedade: ${esperado.probabilidades.Ansiedade}%`,
    `Diagnostico sugerido: ${esperado.diagnosticoSugerido} (${esperado.confianca}% confianca)`,
  ]);
  expect(pageErrors).toEqual([]);
});

// One run of concentrada through its own screen: Space, then each pair answered (or not).
async function correrConcentrada(page, responder) {
  await page.locator('#startConcentrada').click();
  const { trials, cfg } = await page.evaluate(() => ({ trials: trialsConc.map((t) => ({ ...t })), cfg: CONFIG_CONC }));
  await page.keyboard.press('Space');
  const SETA = { left: 'ArrowLeft', right: 'ArrowRight', top: 'ArrowUp', bottom: 'ArrowDown' };
  for (const t of trials) {
    await page.clock.runFor(cfg.fixationDuration + 450);
    if (responder) await page.keyboard.press(SETA[t.target]);
    await page.clock.runFor(cfg.responseWindow - 450 + cfg.blankDuration);
  }
  await page.clock.runFor(100);
  return page.evaluate(() => resultadosQOA.concentrada);
}

test('concentrada done, taken back with ⏮️ and done again: five tests analysed, the discarded run moves nothing', async ({ page, openPage }) => {
  test.setTimeout(180_000);
  await instalarRelogio(page);
  const { pageErrors } = await abrir(page, openPage, '2026-03-10T09:00:30');
  await iniciarAvaliacao(page, 'Adulto Refeito', '1990-05-15');
  // The first run goes unanswered: 60 omissions, the pattern that weighs most for TDAH.
  const descartado = await correrConcentrada(page, false);
  expect(descartado).toMatchObject({ acertos: 0, omissoes: 60, statusTeste: 'CONCLUÍDO' });
  await page.clock.runFor(4000);
  await page.locator('#proximoTesteDinamico').click();
  await botao(page, 'botao-voltar');
  await expect(page.locator('#startConcentrada')).toBeVisible();
  const refeito = await correrConcentrada(page, true);
  expect(refeito).toMatchObject({ acertos: 60, statusTeste: 'CONCLUÍDO' });
  const outros = { seletiva: registro(), dividida: registro({ tempoMedio: 520 }), alternada: registro({ taxaAcerto: 88 }), sustentada: registro({ omissoes: 4 }) };
  await guardar(page, outros);
  // The live observer saw both runs of concentrada.
  expect(await page.evaluate(() => iaObservadora.perfil.testesRealizados)).toBe(6);
  const comRefeito = await imprimir(page, 'gerarRelatorioPDF');
  expect(secaoObservadora(comRefeito.pdf)).toContain('Confiabilidade: 92% | Testes analisados: 5');

  // The same five records in a page run without the redo.
  await abrir(page, openPage, '2026-03-10T10:00:00');
  await iniciarAvaliacao(page, 'Adulto Refeito', '1990-05-15');
  await guardar(page, { concentrada: refeito, ...outros });
  const semRefeito = await imprimir(page, 'gerarRelatorioPDF');
  expect(comRefeito.observador).toEqual(semRefeito.observador);
  expect(secaoObservadora(comRefeito.pdf)).toBe(secaoObservadora(semRefeito.pdf));
  expect(pageErrors).toEqual([]);
});
