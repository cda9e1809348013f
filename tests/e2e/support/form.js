// Patient form steps for the real application. Clicks and typing go through the
// page itself: this webview's engine lacks what Playwright's visibility checks call.

// Presses the page button whose whole text is `text`.
async function pressButton(page, text) {
  await page.evaluate((t) => {
    Array.from(document.querySelectorAll('button')).find((b) => b.textContent === t).click();
  }, text);
}

// Opens the form from the panel and types each field ({ id: value }, in order),
// with the event its handlers listen to: change for the birth date, input otherwise.
async function fillPatientForm(page, fields) {
  await pressButton(page, '▶ Iniciar Nova Avaliação');
  await page.evaluate((entries) => {
    for (const [id, value] of entries) {
      const field = document.getElementById(id);
      field.value = value;
      field.dispatchEvent(new Event(field.type === 'date' ? 'change' : 'input', { bubbles: true }));
    }
  }, Object.entries(fields));
}

// Presses the side panel's report button once it is there.
async function pressReportButton(page) {
  await page.waitForFunction(() => document.getElementById('botao-pdf-hover') !== null);
  await page.evaluate(() => document.getElementById('botao-pdf-hover').click());
}

// From the form: starts the battery, stores one finished concentrada result and
// presses the side panel's report button, as the operator does.
async function pressReportWithOneTest(page) {
  await pressButton(page, 'Iniciar Testes');
  await page.evaluate(() => salvarResultadoTeste('concentrada', {
    acertos: 26, erros: 1, omissoes: 3, taxaAcerto: 86.7, tempoMedio: 485.4,
    duracaoTeste: 60, faixaEtaria: 'adulto', statusTeste: 'CONCLUÍDO',
  }));
  await pressReportButton(page);
}

module.exports = { pressButton, fillPatientForm, pressReportButton, pressReportWithOneTest };
