// The real application: the simulated data set, then the side panel's report
// button, writes the PDF report into the application folder of the home.
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { test, expect } = require('./support/app');
const { pressReportButton } = require('./support/form');

// The messages of the alerts the page has shown, in order.
const alerts = (page) => page.evaluate(() => (window.__boxes || []).filter((b) => b.kind === 'alert').map((b) => b.message));

function pdfsIn(folder) {
  return fs.existsSync(folder) ? fs.readdirSync(folder).filter((f) => f.endsWith('.pdf')) : [];
}

test('gerarDadosSimulados() and the report button write a PDF into the application folder', async ({ launchApp }) => {
  // No service key in the settings: the AI report gives up at once.
  const app = await launchApp({ settings: {} });
  const { page } = app;
  await app.answerBoxes({ save: null });
  await page.evaluate(() => gerarDadosSimulados());

  await pressReportButton(page);

  const folder = path.join(app.documents, 'QOA');
  await expect.poll(() => pdfsIn(folder), { timeout: 60_000 }).toHaveLength(1);
  const [name] = pdfsIn(folder);
  expect(name).toMatch(/^QOA2\.3_FULANO_DE_TAL_\d{12}\.pdf$/);
  const file = path.join(folder, name);

  // The message names the backup only (the save dialog was cancelled).
  await expect.poll(() => alerts(page)).toEqual([`PDF salvo!\n\nBackup: ${file}`]);

  const bytes = fs.readFileSync(file);
  expect(bytes.subarray(0, 5).toString()).toBe('%PDF-');
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  expect(Number(/Pages:\s+(\d+)/.exec(info)[1])).toBeGreaterThanOrEqual(2);
  const text = execFileSync('pdftotext', ['-raw', file, '-'], { encoding: 'utf8' });
  expect(text).toContain('LAUDO NEUROPSICOLÓGICO');
  expect(text).toContain('Nome: Fulano de Tal');
  expect(text).toContain('REFERÊNCIAS BIBLIOGRÁFICAS');
});

test('a name in Chinese and Hebrew prints from the fallback fonts the program carries', async ({ launchApp }) => {
  const app = await launchApp({ settings: {} });
  const { page } = app;
  await app.answerBoxes({ save: null });
  await page.evaluate(() => { gerarDadosSimulados(); resultadosQOA.paciente.nome = '王芳 כהן Gonc\u0327alves'; });

  await pressReportButton(page);

  const folder = path.join(app.documents, 'QOA');
  await expect.poll(() => pdfsIn(folder), { timeout: 60_000 }).toHaveLength(1);
  const text = execFileSync('pdftotext', ['-raw', path.join(folder, pdfsIn(folder)[0]), '-'], { encoding: 'utf8' });
  expect(text.replace(/[\u202a-\u202e]/g, '')).toContain('Nome: 王芳 כהן Gonçalves');
});

// The report's copies when the native side cannot write one of them: the
// operator is told which, and where the PDF went instead.
test.describe('copies that cannot be written', () => {
  test('an application folder that cannot be written: the save dialog is still offered, and the message says so', async ({ launchApp }) => {
    const app = await launchApp({ settings: {} });
    const { page } = app;
    // A file where the application folder belongs: no copy can go there (root ignores modes).
    fs.writeFileSync(path.join(app.documents, 'QOA'), 'não é uma pasta');
    const chosen = path.join(app.home, 'Laudos', 'laudo escolhido.pdf');
    fs.mkdirSync(path.dirname(chosen), { recursive: true });
    await app.answerBoxes({ save: chosen });
    await page.evaluate(() => gerarDadosSimulados());
    await pressReportButton(page);

    await expect.poll(() => alerts(page), { timeout: 60_000 }).toHaveLength(1);
    const [message] = await alerts(page);
    const boxes = await page.evaluate(() => window.__boxes.map((b) => b.kind));
    expect(boxes.indexOf('dialog.save')).toBeGreaterThanOrEqual(0);
    const name = /O PDF foi baixado para a pasta Downloads: (QOA2\.3_FULANO_DE_TAL_\d{12}\.pdf)$/.exec(message);
    expect(name, message).not.toBeNull();
    expect(message).toMatch(new RegExp('^PDF salvo!\\n\\nSalvar Como: ' + chosen.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') +
      '\\n\\n⚠️ Não foi possível gravar o backup na pasta da aplicação: Erro ao [^\\n]+\\n\\nO PDF foi baixado'));
    expect(fs.readFileSync(chosen).subarray(0, 5).toString()).toBe('%PDF-');
    // The download that replaces the backup lands in Downloads under that name.
    await expect.poll(() => (fs.existsSync(app.downloads) ? fs.readdirSync(app.downloads) : []), { timeout: 30_000 })
      .toEqual([name[1]]);
    // pdfmake draws the download anew (its creation time differs): the same report.
    const downloaded = execFileSync('pdftotext', ['-raw', path.join(app.downloads, name[1]), '-'], { encoding: 'utf8' });
    expect(downloaded).toBe(execFileSync('pdftotext', ['-raw', chosen, '-'], { encoding: 'utf8' }));
  });

  test('a 120-character accented name: the file name is cut to fit and the copy is written', async ({ launchApp }) => {
    const app = await launchApp({ settings: {} });
    const { page } = app;
    await app.answerBoxes({ save: null });
    await page.evaluate(() => { gerarDadosSimulados(); resultadosQOA.paciente.nome = 'ÁÉÍÓÚ'.repeat(24); });
    await pressReportButton(page);

    const folder = path.join(app.documents, 'QOA');
    await expect.poll(() => pdfsIn(folder), { timeout: 60_000 }).toHaveLength(1);
    const [name] = pdfsIn(folder);
    expect(name).toMatch(new RegExp(`^QOA2\\.3_${'ÁÉÍÓÚ'.repeat(17)}ÁÉÍ_\\d{12}\\.pdf$`));
    expect(Buffer.byteLength(name)).toBeLessThanOrEqual(200);
    await expect.poll(() => alerts(page)).toEqual([`PDF salvo!\n\nBackup: ${path.join(folder, name)}`]);
    expect(fs.readFileSync(path.join(folder, name)).subarray(0, 5).toString()).toBe('%PDF-');
  });
});
