// The page frame: what is rendered at start and how the screens hide.
const { test, expect } = require('./support/fixtures');

const TEST_SCREENS = ['testeConcentrada', 'testeSeletiva', 'testeDividida', 'paginaTesteAlternado', 'testeSustentada'];

test('a fresh load renders only the control panel and raises no error', async ({ openPage }) => {
  const { page, pageErrors } = await openPage();
  await expect(page.locator('#telaPainel')).toBeVisible();
  for (const id of ['telaFormulario', ...TEST_SCREENS]) {
    await expect(page.locator(`#${id}`)).toBeHidden();
  }
  expect(pageErrors).toEqual([]);
});

test('the page libraries define their globals', async ({ openPage }) => {
  const { page } = await openPage();
  const globals = await page.evaluate(() => ({
    ExcelJS: typeof ExcelJS, Chart: typeof Chart, pdfMake: typeof pdfMake,
    fonts: Object.keys((window.pdfMake && pdfMake.vfs) || {}).sort(),
  }));
  expect(globals).toMatchObject({ ExcelJS: 'object', Chart: 'function', pdfMake: 'object' });
  expect(globals.fonts).toEqual(['Roboto-Italic.ttf', 'Roboto-Medium.ttf', 'Roboto-MediumItalic.ttf', 'Roboto-Regular.ttf']);
});

for (const id of ['testeDividida', 'paginaTesteAlternado', 'testeSustentada']) {
  test(`removing the inline style of ${id} keeps it hidden`, async ({ openPage }) => {
    const { page } = await openPage();
    await page.evaluate((el) => document.getElementById(el).removeAttribute('style'), id);
    await expect(page.locator(`#${id}`)).toBeHidden();
  });
}

test('with a missing local library and no network the panel still shows', async ({ openPage }) => {
  const { page } = await openPage({ missing: ['/libs/chart.min.js', '/libs/exceljs.min.js'] });
  await expect(page.locator('#telaPainel')).toBeVisible();
  expect(await page.evaluate(() => typeof Chart)).toBe('undefined');
});
