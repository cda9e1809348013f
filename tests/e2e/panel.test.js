// The real application: a report press registers the patient in the history
// file beside the Documents folder, and the panel lists it after a restart.
const fs = require('fs');
const path = require('path');
const { test, expect } = require('./support/app');
const { fillPatientForm, pressReportWithOneTest } = require('./support/form');

test('a report press registers the patient and the panel shows it after a restart', async ({ launchApp }) => {
  // The AI service points at a closed local port: the report goes on without it.
  const app = await launchApp({ settings: { aiOrigin: 'http://127.0.0.1:9' } });
  let { page } = app;
  await expect(page.locator('#painelContador')).toHaveText('Nenhum paciente testado');
  await app.answerBoxes({ save: null });

  await fillPatientForm(page, { nome: 'Maria Teste', dataNascimento: '1990-05-15' });
  await pressReportWithOneTest(page);

  // "QOA" and the file name are joined to the Documents folder's own path.
  const file = path.join(`${app.documents}QOA`, 'qoa_historico.json');
  await expect.poll(() => fs.existsSync(file), { timeout: 60_000 }).toBe(true);
  const text = fs.readFileSync(file, 'utf8');
  expect(text.startsWith('[\n  {\n    "id": "P')).toBe(true);
  const hist = JSON.parse(text);
  expect(hist).toHaveLength(1);
  expect(hist[0]).toMatchObject({ nome: 'Maria Teste', concentrada: { taxaAcerto: 86.7 }, seletiva: null });
  expect(hist[0].id).toMatch(/^P[0-9A-Z]+$/);
  expect(text).toBe(JSON.stringify(hist, null, 2));

  await app.restart();
  page = app.page;
  await expect(page.locator('#painelContador')).toHaveText('1 paciente(s) testado(s)');
  const row = page.locator('#painelTabela tbody tr');
  await expect(row).toHaveCount(1);
  expect(await row.locator('td').allTextContents()).toEqual([
    hist[0].id.slice(0, 8), 'Maria Teste', hist[0].data, '87%✅', '—', '—', '—', '—', 'Ori:87%', '📄',
  ]);
});
