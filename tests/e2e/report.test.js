// The real application: the simulated data set, then the side panel's report
// button, writes the PDF report into the application folder of the home.
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { test, expect } = require('./support/app');

function pdfsIn(folder) {
  return fs.existsSync(folder) ? fs.readdirSync(folder).filter((f) => f.endsWith('.pdf')) : [];
}

test('gerarDadosSimulados() and the report button write a PDF into the application folder', async ({ launchApp }) => {
  // No service key in the settings: the AI report gives up at once.
  const app = await launchApp({ settings: {} });
  const { page } = app;
  await app.answerBoxes({ save: null });
  await page.evaluate(() => gerarDadosSimulados());

  await page.waitForFunction(() => document.getElementById('botao-pdf-hover') !== null);
  await page.evaluate(() => document.getElementById('botao-pdf-hover').click());

  const folder = path.join(app.documents, 'QOA');
  await expect.poll(() => pdfsIn(folder), { timeout: 60_000 }).toHaveLength(1);
  const [name] = pdfsIn(folder);
  expect(name).toMatch(/^QOA2\.3_FULANO_DE_TAL_\d{12}\.pdf$/);
  const file = path.join(folder, name);

  // The message names the backup only (the save dialog was cancelled).
  await expect.poll(() => page.evaluate(() => (window.__boxes || []).filter((b) => b.kind === 'alert').map((b) => b.message)))
    .toEqual([`PDF salvo!\n\nBackup: ${file}`]);

  const bytes = fs.readFileSync(file);
  expect(bytes.subarray(0, 5).toString()).toBe('%PDF-');
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  expect(Number(/Pages:\s+(\d+)/.exec(info)[1])).toBeGreaterThanOrEqual(2);
  const text = execFileSync('pdftotext', ['-raw', file, '-'], { encoding: 'utf8' });
  expect(text).toContain('LAUDO NEUROPSICOLÓGICO');
  expect(text).toContain('Nome: Fulano de Tal');
  expect(text).toContain('REFERÊNCIAS BIBLIOGRÁFICAS');
});
