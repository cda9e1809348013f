// A navigation of the window that never replaces our page (a mail link, an
// answer 204, a download) leaves that page answered: a command sent while the
// window waited for the other address, and every later one.
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { test, expect } = require('../support/app');
const { invoke } = require('../support/page-actions');

const KEY = 'k'.repeat(39);

const answersWithin = (page, ms, work, arg) => Promise.race([
  page.evaluate(work, arg),
  new Promise((resolve) => setTimeout(() => resolve('no answer'), ms)),
]);

// What the system would be handed a mail link with, replaced by recorders, so
// that no mail program starts.
function fakeOpeners() {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'qoa-openers-'));
  for (const name of ['xdg-open', 'xdg-email']) {
    fs.writeFileSync(path.join(bin, name), `#!/bin/sh\necho "$@" >> "${bin}/aberto.log"\n`, { mode: 0o755 });
  }
  return bin;
}

// An address that answers `respond` only some time after it was asked, so that
// the page sends a command while the window waits for it.
async function slowServer(respond) {
  const server = http.createServer((req, res) => setTimeout(() => respond(res), 1500));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Follows `href` by a click on a link laid over the page, as a user's click
// (a mail link is handed to the system only after one). The page asks for the
// key a moment after the click, while the window is on its way.
async function clickLink(page, href) {
  await page.evaluate((h) => {
    const a = document.createElement('a');
    a.href = h;
    a.textContent = 'saída';
    a.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:60px;z-index:99999;background:#fff';
    a.addEventListener('click', () => setTimeout(() => {
      window.__chave = window.__NATIVO__.core.invoke('get_ai_key', {});
    }, 300));
    document.body.appendChild(a);
  }, href);
  await page.mouse.click(100, 30);
}

const answers = {
  'an answer 204': (res) => { res.writeHead(204); res.end(); },
  'a download': (res) => {
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment; filename="dados.bin"' });
    res.end('abc');
  },
};

test.describe('a navigation that never arrives', () => {
  for (const [label, respond] of Object.entries(answers)) {
    test(`to ${label}: a command sent meanwhile and later ones are answered`, async ({ launchApp }) => {
      const app = await launchApp({ settings: { aiKey: KEY } });
      const server = await slowServer(respond);
      try {
        await app.page.evaluate(() => { window.__mesmaPagina = true; });
        await clickLink(app.page, `${server.base}/saida`);
        await expect.poll(() => answersWithin(app.page, 10_000, () => window.__chave), { timeout: 20_000 }).toBe(KEY);
        expect(await app.page.evaluate(() => window.__mesmaPagina)).toBe(true);
        expect(app.page.url()).toBe('qoa://localhost/index.html');
        const file = path.join(app.desktop, 'depois.json');
        expect(await answersWithin(app.page, 10_000, () => window.__NATIVO__.core.invoke('salvar_resultados', {
          nomeArquivo: 'depois.json', conteudo: '{"ok":true}',
        }))).toBe(file);
        expect(fs.readFileSync(file, 'utf8')).toBe('{"ok":true}');
        expect(await app.page.evaluate(() => window.__nativoPendentes())).toBe(0);
      } finally {
        server.close();
      }
    });
  }

  test('to a mail link: commands are answered afterwards', async ({ launchApp }) => {
    const bin = fakeOpeners();
    try {
      const app = await launchApp({ settings: { aiKey: KEY }, env: { PATH: `${bin}:${process.env.PATH}` } });
      await app.page.evaluate(() => { window.__mesmaPagina = true; });
      await clickLink(app.page, 'mailto:clinica@example.com?subject=Laudo');
      await expect.poll(() => answersWithin(app.page, 10_000, () => window.__chave), { timeout: 20_000 }).toBe(KEY);
      expect(await app.page.evaluate(() => window.__mesmaPagina)).toBe(true);
      expect(await invoke(app.page, 'salvar_resultados', { nomeArquivo: 'depois.json', conteudo: 'ok' }))
        .toEqual({ ok: true, value: path.join(app.desktop, 'depois.json') });
    } finally {
      fs.rmSync(bin, { recursive: true, force: true });
    }
  });
});
