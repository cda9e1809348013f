// The real application: page served from the embedded assets, host object
// round trips with their exact texts, files where they belong, storage kept.
const fs = require('fs');
const http = require('http');
const path = require('path');
const { test, expect } = require('../support/app');
const { invoke, downloadBlobs } = require('../support/page-actions');

test.describe('page frame', () => {
  test('comes from the embedded assets with only the panel rendered', async ({ launchApp }) => {
    const app = await launchApp();
    const { page } = app;
    expect(page.url()).toBe('qoa://localhost/index.html');
    await expect(page).toHaveTitle('QOA 2.3 - Qoavelta');
    const rendered = await page.evaluate(() =>
      ['telaPainel', 'telaFormulario', 'testeConcentrada', 'testeSeletiva', 'testeDividida',
        'paginaTesteAlternado', 'testeSustentada'].filter((id) => {
        const el = document.getElementById(id);
        return el && el.offsetParent !== null;
      }));
    expect(rendered).toEqual(['telaPainel']);

    // What the table serves: a script byte for byte, the icon as an icon, and
    // index.html for paths that are not in it.
    const served = await page.evaluate(async () => {
      const get = (url) => new Promise((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.onload = () => resolve({ type: xhr.getResponseHeader('content-type'), text: xhr.responseText });
        xhr.onerror = () => resolve({ error: true });
        xhr.send();
      });
      return {
        script: await get('/js/formulario.js'),
        icon: await get('/qoa.png'),
        missing: await get('/js/formulario'),
        root: await get('/'),
      };
    });
    const root = path.resolve(__dirname, '../../..');
    expect(served.script.text).toBe(fs.readFileSync(path.join(root, 'frontend/js/formulario.js'), 'utf8'));
    if (fs.existsSync(path.join(root, 'frontend/qoa.png'))) {
      expect(served.icon.type).toContain('image/vnd.microsoft.icon');
    }
    const indexHtml = fs.readFileSync(path.join(root, 'frontend/index.html'), 'utf8');
    expect(served.missing.text).toBe(indexHtml);
    expect(served.root.text).toBe(indexHtml);

    expect(await page.evaluate(() => typeof window.__NATIVO__.core.invoke)).toBe('function');
    expect(await page.evaluate(() => window.__NATIVO__.config.aiOrigin))
      .toBe('https://generativelanguage.googleapis.com');
    expect(app.stderr()).toBe('');
  });
});

test.describe('host object', () => {
  test('commands answer with their exact texts and files land where they belong', async ({ launchApp }) => {
    const app = await launchApp({ settings: { aiKey: 'k'.repeat(39), aiOrigin: 'https://ia.example.org' } });
    const { page } = app;
    // The page gets the service's origin, never the key.
    expect(await page.evaluate(() => JSON.stringify(window.__NATIVO__.config))).toBe('{"aiOrigin":"https://ia.example.org"}');
    const results = path.join(app.desktop, 'QOA_resultados.json');

    expect(await invoke(page, 'salvar_resultados', { nomeArquivo: 'QOA_resultados.json', conteudo: '{"ok":"ç"}' }))
      .toEqual({ ok: true, value: results });
    expect(fs.readFileSync(results, 'utf8')).toBe('{"ok":"ç"}');
    expect(await invoke(page, 'ler_arquivo', { caminho: results })).toEqual({ ok: true, value: '{"ok":"ç"}' });
    // A text whose emoji was cut in two is still written, the half as U+FFFD.
    expect(await invoke(page, 'salvar_resultados', { nomeArquivo: 'QOA_resultados.json', conteudo: 'obs 🏁'.slice(0, 5) }))
      .toEqual({ ok: true, value: results });
    expect(fs.readFileSync(results, 'utf8')).toBe('obs \uFFFD');

    const pdf = await invoke(page, 'salvar_pdf_desktop', {
      nomeArquivo: 'r.pdf', dataUrl: 'data:application/pdf;base64,JVBERg==',
    });
    expect(pdf).toEqual({ ok: true, value: path.join(app.documents, 'QOA', 'r.pdf') });
    expect(fs.readFileSync(pdf.value, 'latin1')).toBe('%PDF');

    // The history path as the page composes it, Windows-style.
    const documentDir = await page.evaluate(() => window.__NATIVO__.path.documentDir());
    expect(documentDir).toBe(app.documents);
    const history = documentDir + 'QOA\\qoa_historico.json';
    expect(await invoke(page, 'salvar_historico_json', { caminho: history, conteudo: '[]' }))
      .toEqual({ ok: true, value: history });
    expect(fs.readFileSync(path.join(app.home, 'DocumentsQOA', 'qoa_historico.json'), 'utf8')).toBe('[]');

    expect(await invoke(page, 'get_ai_key', { extra: 1 })).toEqual({ ok: true, value: 'k'.repeat(39) });
  });

  test('rejections carry the exact texts as strings', async ({ launchApp }) => {
    const { page, home } = await launchApp();
    const cases = [
      ['ler_arquivo', {}, 'invalid args `caminho` for command `ler_arquivo`: command ler_arquivo missing required key caminho'],
      ['LER_ARQUIVO', { caminho: 'x' }, 'Command LER_ARQUIVO not found'],
      ['ler_arquivo ', { caminho: 'x' }, 'Command ler_arquivo  not found'],
      ['salvar_pdf_path', {}, 'invalid args `path` for command `salvar_pdf_path`: command salvar_pdf_path missing required key path'],
      ['ler_arquivo', 'bytes', 'invalid args `caminho` for command `ler_arquivo`: command ler_arquivo expected a value for key caminho but the IPC call used a bytes payload'],
      ['ler_arquivo', { caminho: path.join(home, 'nada.json') }, 'Erro ao ler: No such file or directory (os error 2)'],
      ['salvar_pdf_path', { path: path.join(home, 'a.pdf'), dataUrl: 'sem-virgula' }, 'Data URL inválido'],
    ];
    for (const [cmd, args, text] of cases) {
      expect(await invoke(page, cmd, args), cmd).toEqual({ ok: false, value: text, type: 'string' });
    }
    const wrongType = await invoke(page, 'salvar_resultados', { nomeArquivo: 'a.json', conteudo: 5 });
    expect(wrongType.ok).toBe(false);
    expect(wrongType.value).toMatch(/^invalid args `conteudo` for command `salvar_resultados`: invalid type: .*, expected a string$/);
  });

  test('the file scope is the Desktop and its direct entries', async ({ launchApp }) => {
    const app = await launchApp();
    fs.writeFileSync(path.join(app.desktop, 'nota.txt'), 'olá');
    fs.mkdirSync(path.join(app.desktop, 'sub'));
    fs.writeFileSync(path.join(app.desktop, 'sub', 'fundo.txt'), 'x');
    fs.writeFileSync(path.join(app.documents, 'fora.txt'), 'x');
    fs.symlinkSync(path.join(app.documents, 'fora.txt'), path.join(app.desktop, 'atalho.txt'));
    const read = (p) => app.page.evaluate(async (file) => {
      try { return { ok: true, value: await window.__NATIVO__.fs.readTextFile(file) }; } catch (e) { return { ok: false, value: e }; }
    }, p);
    expect(await read(path.join(app.desktop, 'nota.txt'))).toEqual({ ok: true, value: 'olá' });
    for (const outside of [
      path.join(app.desktop, 'sub', 'fundo.txt'),
      path.join(app.documents, 'fora.txt'),
      path.join(app.desktop, '..', 'Documents', 'fora.txt'),
      path.join(app.desktop, 'atalho.txt'),
      app.desktop + '-other/x.txt',
    ]) {
      const r = await read(outside);
      expect(r.ok, outside).toBe(false);
      expect(r.value).toContain('not allowed');
    }
  });

  test('a page from elsewhere gets no host object', async ({ launchApp }) => {
    const { page } = await launchApp();
    await page.goto('data:text/html,<p>fora</p>');
    expect(await page.evaluate(() => typeof window.__NATIVO__)).toBe('undefined');
  });
});

// A page of another origin that takes part on the channel's transport, when it
// finds one, as a client would (asking for the objects, listening to every
// signal), and records every message it receives.
const LISTENING_PAGE = `<!doctype html><meta charset="utf-8"><p>fora</p><script>
window.recorded = [];
var transport = window.qt && qt.webChannelTransport;
var waiting = {};
var nextId = 1000;
if (transport) {
  transport.onmessage = function (m) {
    var data = typeof m.data === 'string' ? JSON.parse(m.data) : m.data;
    window.recorded.push(data);
    if (data.type === 10 && waiting[data.id]) { waiting[data.id](data.data); delete waiting[data.id]; }
  };
}
// Resolves once the channel has answered this page's own request: whatever it
// sent before has arrived by then.
window.ping = function () {
  if (!transport) return Promise.resolve(null);
  return new Promise(function (resolve) {
    var id = ++nextId;
    waiting[id] = resolve;
    transport.send(JSON.stringify({ type: 3, id: id }));
  });
};
var methods = {};
window.ping().then(function (objects) {
  if (!objects || !objects.host) return;
  objects.host.methods.forEach(function (m) { methods[m[0]] = m[1]; });
  objects.host.signals.forEach(function (s) {
    transport.send(JSON.stringify({ type: 7, object: 'host', signal: s[1] }));
  });
});
// Calls the host object's methods itself, with a token of its own.
window.callHost = function () {
  if (!transport) return;
  transport.send(JSON.stringify({ type: 6, object: 'host', method: methods.invoke, id: ++nextId,
    args: ['fora', 1, 'get_ai_key', '{}', false, ''] }));
  transport.send(JSON.stringify({ type: 6, object: 'host', method: methods.call, id: ++nextId,
    args: ['fora', 2, 'path', 'documentDir', 'null'] }));
};
</script>`;

test.describe('our page only', () => {
  test('a page of another origin shown in the window hears none of the answers pending', async ({ launchApp }) => {
    const key = 'k'.repeat(39);
    const app = await launchApp({ settings: { aiKey: key } });
    const patient = 'Ana Lúcia de Souza, CPF 123.456.789-09';
    const ficha = path.join(app.documents, 'ficha.json');
    fs.writeFileSync(ficha, JSON.stringify({ nome: patient }));
    const last = path.join(app.desktop, 'ultimo.json');
    // Large reads keep the command queue busy for a while after the window has
    // moved on; the answers queued behind them come only then.
    const bigFiles = [0, 1, 2].map((i) => path.join(app.documents, `grande${i}.json`));
    for (const file of bigFiles) fs.writeFileSync(file, 'x'.repeat(60 << 20));
    // Slow to come, so that answers are ready while the window waits for it.
    const server = http.createServer((req, res) => setTimeout(() => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(LISTENING_PAGE);
    }, 1000));
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      await app.page.evaluate(([bigFiles, ficha, last, big]) => {
        const invoke = window.__NATIVO__.core.invoke;
        for (const caminho of bigFiles) invoke('ler_arquivo', { caminho });
        for (let i = 0; i < 2; i++) invoke('salvar_resultados', { nomeArquivo: `grande${i}.json`, conteudo: big });
        invoke('ler_arquivo', { caminho: ficha });
        invoke('get_ai_key', {});
        invoke('salvar_resultados', { nomeArquivo: last, conteudo: 'ok' });  // runs after all of them
      }, [bigFiles, ficha, last, 'x'.repeat(100_000)]);
      await app.page.goto(`http://127.0.0.1:${server.address().port}/fora.html`);
      expect(await app.page.evaluate(() => typeof window.__NATIVO__)).toBe('undefined');
      await expect.poll(() => fs.existsSync(last), { timeout: 30_000 }).toBe(true);
      // Nor does anything it asks for itself come back to it.
      await app.page.evaluate(() => window.ping().then(() => window.callHost()).then(() => window.ping()));

      const recorded = await app.page.evaluate(() => window.ping().then(() => JSON.stringify(window.recorded)));
      expect(recorded).not.toContain(key);
      expect(recorded).not.toContain('Ana L');
      expect(JSON.parse(recorded).filter((m) => m.type === 1)).toEqual([]);  // no signal at all
    } finally {
      server.close();
    }
  });
});

test.describe('storage and downloads', () => {
  test('local storage persists across a restart', async ({ launchApp }) => {
    const app = await launchApp();
    await app.page.evaluate(() => {
      localStorage.setItem('nome', 'Maria José');
      localStorage.setItem('dataNascimento', '1990-05-04');
    });
    const ended = await app.restart();
    expect(ended.code).toBe(0);
    expect(await app.page.evaluate(() => [localStorage.getItem('nome'), localStorage.getItem('dataNascimento')]))
      .toEqual(['Maria José', '1990-05-04']);
    expect(app.stderr()).toBe('');
  });

  test('downloads go to the Downloads folder under their base name, never over a file', async ({ launchApp }) => {
    const app = await launchApp();
    fs.mkdirSync(app.downloads, { recursive: true });
    fs.writeFileSync(path.join(app.downloads, 'QOA_Resultados.xlsx'), 'antigo');
    await downloadBlobs(app.page, ['..\\..\\QOA_Resultados.xlsx', '../outro/relatorio.pdf', 'relatorio.pdf']);
    await expect.poll(() => fs.readdirSync(app.downloads).sort(), { timeout: 15_000 })
      .toEqual(['QOA_Resultados (1).xlsx', 'QOA_Resultados.xlsx', 'relatorio (1).pdf', 'relatorio.pdf']);
    expect(fs.readFileSync(path.join(app.downloads, 'QOA_Resultados.xlsx'), 'utf8')).toBe('antigo');
    await expect.poll(() => fs.readFileSync(path.join(app.downloads, 'relatorio.pdf'), 'utf8')).toBe('conteúdo');
  });
});
