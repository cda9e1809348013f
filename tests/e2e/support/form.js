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

module.exports = { pressButton, fillPatientForm };
