// The real application: the re-test banner follows the history file as it is
// on disk at each key, after the file changed underneath and after the
// application itself registered the patient; a history of a few MB is summed
// up off the page's thread and gives the same answers.
const fs = require('fs');
const path = require('path');
const { test, expect } = require('./support/app');
const { fillPatientForm, pressReportWithOneTest } = require('./support/form');

// "Paciente Teste" born 1990-05-15.
const ID = 'P2T3MM64';

function entry(i, over = {}) {
  const id = `P${String(i).padStart(7, '0')}`;
  return {
    id, nome: `Paciente ${i}`, idade: '30 anos', sexo: 'feminino', data: '01/01/2025', hora: '10:00:00',
    paciente: { idTeste: id, nome: `Paciente ${i}`, observacoes: 'Não informado '.repeat(150) },
    concentrada: { taxaAcerto: 80, tempoMedio: 450, statusTeste: 'CONCLUÍDO', temposReacao: Array(40).fill(432) },
    seletiva: null, dividida: null, alternada: null, sustentada: null,
    ...over,
  };
}

// Text of an element, or null while it is hidden. Read through the page: this
// webview's engine lacks what Playwright's own visibility checks call.
function shown(page, id) {
  return page.evaluate((i) => {
    const el = document.getElementById(i);
    return el && el.style.display !== 'none' ? el.textContent : null;
  }, id);
}

// One more key in the name field, through the page, as typing does.
async function typeKey(page, ch) {
  await page.evaluate((c) => {
    const field = document.getElementById('nome');
    field.value += c;
    field.dispatchEvent(new InputEvent('input', { bubbles: true, data: c, inputType: 'insertText' }));
  }, ch);
}

test('the banner follows the file: a large history, a change underneath, the application\'s own registration', async ({ launchApp }) => {
  const home = fs.mkdtempSync(path.join(require('os').tmpdir(), 'qoa-e2e-reteste-'));
  // "QOA" is joined to the Documents folder's own path.
  const folder = path.join(home, 'DocumentsQOA');
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, 'qoa_historico.json');
  // About 3 MB: large enough to go to the worker.
  const hist = Array.from({ length: 1200 }, (_, i) => entry(i));
  hist[3] = entry(3, { id: ID, data: '05/05/2024' });
  fs.writeFileSync(file, JSON.stringify(hist, null, 2));
  expect(fs.statSync(file).size).toBeGreaterThan(2 * 1024 * 1024);

  const app = await launchApp({ home, settings: { aiOrigin: 'http://127.0.0.1:9' } });
  try {
    const { page } = app;
    const banner = () => shown(page, 'alertaReteste');
    await expect.poll(() => shown(page, 'painelContador'), { timeout: 30_000 }).toBe('1200 paciente(s) testado(s)');
    expect(await page.evaluate(() => String(_trabalhador))).toBe('[object Worker]');
    await app.answerBoxes({ save: null });

    await fillPatientForm(page, { nome: 'Paciente Teste', dataNascimento: '1990-05-15' });
    await expect.poll(banner, { timeout: 30_000 }).toBe('⚠️ Este paciente já realizou o teste 1 vez(es). Última: 05/05/2024');

    // Another program rewrites the file: the next key reads it again.
    hist.push(entry(1200, { id: ID, data: '06/06/2025' }));
    fs.writeFileSync(file, JSON.stringify(hist, null, 2));
    await typeKey(page, ' ');
    await expect.poll(banner, { timeout: 30_000 }).toBe('⚠️ Este paciente já realizou o teste 2 vez(es). Última: 06/06/2025');

    // The application registers the patient itself on a report press.
    await pressReportWithOneTest(page);
    await expect.poll(() => JSON.parse(fs.readFileSync(file, 'utf8')).length, { timeout: 60_000 }).toBe(1202);
    const today = JSON.parse(fs.readFileSync(file, 'utf8'))[1201].data;
    expect(today).toMatch(/^\d\d\/\d\d\/\d{4}$/);
    await typeKey(page, 'S');
    await expect.poll(banner, { timeout: 30_000 }).toBe(`⚠️ Este paciente já realizou o teste 3 vez(es). Última: ${today}`);

    // A damaged file is said, not taken for a new patient.
    fs.writeFileSync(file, '[{"id": "P2T3MM64"');
    await typeKey(page, 'i');
    await expect.poll(banner, { timeout: 30_000 }).toBe('⚠️ Não foi possível ler o histórico: conteúdo não é JSON válido');
  } finally {
    await app.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});
