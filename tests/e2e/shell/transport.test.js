// Command texts between the page and the native side, small and large alike:
// large ones take other roads than small ones, and arrive byte for byte the same.
const fs = require('fs');
const path = require('path');
const { test, expect } = require('../support/app');
const { invoke } = require('../support/page-actions');
const { rendererPids } = require('../../support/qoa-process');

const BOM = '\uFEFF';
// Every kind of character a history or a results file may hold, JSON's
// special ones and a NUL among them.
const MIXED = 'Paciente "Ana Lúcia" \\ ção 🏁 \u0000\u0001\t\r\n\u2028 {"taxa": 83.4}\n';
const large = (unit, chars) => unit.repeat(Math.ceil(chars / unit.length));

test.describe('command texts, small and large', () => {
  test('a read gives the file whole, byte-order mark and all', async ({ launchApp }) => {
    const app = await launchApp();
    const files = {
      'vazio.json': '',
      'pequeno.json': BOM + 'olá 🏁',
      'grande.json': large(MIXED, 300_000),
      'grande-bom.json': BOM + large(MIXED, 300_000),
      'grande-dois-bom.json': BOM + BOM + large(MIXED, 100_000),
    };
    for (const [name, text] of Object.entries(files)) {
      const file = path.join(app.desktop, name);
      fs.writeFileSync(file, text, 'utf8');
      const read = await invoke(app.page, 'ler_arquivo', { caminho: file });
      expect(read.ok, name).toBe(true);
      expect(read.value.length, name).toBe(text.length);
      expect(read.value === text, name).toBe(true);
    }
    const broken = path.join(app.desktop, 'quebrado.json');
    fs.writeFileSync(broken, Buffer.concat([Buffer.from(large(MIXED, 200_000)), Buffer.from([0xC3, 0x28])]));
    expect(await invoke(app.page, 'ler_arquivo', { caminho: broken }))
      .toEqual({ ok: false, value: 'Erro ao ler: stream did not contain valid UTF-8', type: 'string' });
  });

  test('writes keep every character, a cut emoji written as U+FFFD, whatever their size', async ({ launchApp }) => {
    const app = await launchApp();
    // A lone half of a surrogate pair at either end of the text and inside it.
    const cut = '🏁'.slice(0, 1) + MIXED + '🏁'.slice(1);
    // Pairs at odd offsets: a piece of the large arguments' hand-over may end inside one.
    const pairs = 'x' + large('🏁', 3 << 20);
    for (const [label, conteudo] of [['small', cut], ['large', large(cut, 400_000)], ['pairs', pairs]]) {
      const caminho = path.join(app.documents, 'QOA-' + label, 'qoa_historico.json');
      expect(await invoke(app.page, 'salvar_historico_json', { caminho, conteudo }), label)
        .toEqual({ ok: true, value: caminho });
      // Node writes a lone surrogate as U+FFFD too.
      expect(fs.readFileSync(caminho).equals(Buffer.from(conteudo, 'utf8')), label).toBe(true);
      expect(await invoke(app.page, 'salvar_resultados', { nomeArquivo: label + '.json', conteudo }), label)
        .toEqual({ ok: true, value: path.join(app.desktop, label + '.json') });
      expect(fs.readFileSync(path.join(app.desktop, label + '.json')).equals(Buffer.from(conteudo, 'utf8'))).toBe(true);
    }

    // A PDF of 1 MiB, every byte value in it.
    const pdf = Buffer.alloc(1 << 20);
    for (let i = 0; i < pdf.length; i++) pdf[i] = (i * 7919 + (i >> 8)) & 0xff;
    const dataUrl = 'data:application/pdf;base64,' + pdf.toString('base64');
    const saved = await invoke(app.page, 'salvar_pdf_desktop', { nomeArquivo: 'laudo.pdf', dataUrl });
    expect(saved).toEqual({ ok: true, value: path.join(app.documents, 'QOA', 'laudo.pdf') });
    expect(fs.readFileSync(saved.value).equals(pdf)).toBe(true);
    const chosen = path.join(app.desktop, 'escolhido.pdf');
    expect(await invoke(app.page, 'salvar_pdf_path', { path: chosen, dataUrl })).toEqual({ ok: true, value: chosen });
    expect(fs.readFileSync(chosen).equals(pdf)).toBe(true);
  });

  test('large arguments get the same rejections as small ones', async ({ launchApp }) => {
    const app = await launchApp();
    const big = large(MIXED, 200_000);
    const cases = [
      ['salvar_historico_json', { caminho: 7, conteudo: big },
        'invalid args `caminho` for command `salvar_historico_json`: invalid type: number `7`, expected a string'],
      ['salvar_historico_json', { conteudo: big },
        'invalid args `caminho` for command `salvar_historico_json`: command salvar_historico_json missing required key caminho'],
      ['salvar_resultados', { nomeArquivo: 'r.json', conteudo: [big] },
        'invalid args `conteudo` for command `salvar_resultados`: invalid type: array, expected a string'],
      ['salvar_pdf_desktop', { nomeArquivo: 'x.pdf', dataUrl: big.replace(/,/g, ';') },
        'Data URL inválido'],
      ['SALVAR_RESULTADOS', { nomeArquivo: 'r.json', conteudo: big }, 'Command SALVAR_RESULTADOS not found'],
    ];
    for (const [cmd, args, text] of cases) {
      expect(await invoke(app.page, cmd, args), cmd).toEqual({ ok: false, value: text, type: 'string' });
    }
    expect(fs.existsSync(path.join(app.desktop, 'r.json'))).toBe(false);
  });

  test('a large answer is fetched once, by our page only', async ({ launchApp }) => {
    const app = await launchApp();
    const file = path.join(app.desktop, 'grande.json');
    fs.writeFileSync(file, large(MIXED, 200_000));
    const seen = await app.page.evaluate(async (caminho) => {
      const urls = [];
      const open = XMLHttpRequest.prototype.open;
      XMLHttpRequest.prototype.open = function (method, url, ...rest) {
        urls.push(String(url));
        return open.call(this, method, url, ...rest);
      };
      const text = await window.__NATIVO__.core.invoke('ler_arquivo', { caminho });
      XMLHttpRequest.prototype.open = open;
      const again = (url) => new Promise((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.onload = () => resolve('served');
        xhr.onerror = () => resolve('refused');
        xhr.send();
      });
      return { urls, length: text.length, again: await again(urls[0]), guessed: await again(urls[0].replace(/.$/, (c) => (c === '0' ? '1' : '0'))) };
    }, file);
    expect(seen.length).toBe(fs.readFileSync(file, 'utf8').length);
    expect(seen.urls).toHaveLength(1);
    expect(seen.urls[0]).toMatch(/^qoa:\/\/localhost\/__nativo\/[0-9a-f]{32}$/);
    expect(seen.again).toBe('refused');
    expect(seen.guessed).toBe('refused');
  });
});

test.describe('large files', () => {
  test('another host call answers while a large read or write is under way', async ({ launchApp }) => {
    const app = await launchApp();
    const file = path.join(app.documents, 'historico.json');
    fs.writeFileSync(file, large(MIXED, 30 << 20));
    const events = await app.page.evaluate(async (caminho) => {
      const invoke = window.__NATIVO__.core.invoke;
      const events = [];
      const during = async (label, work) => {
        const done = work.then(() => events.push(label + ' done'));
        await window.__NATIVO__.path.documentDir();
        events.push(label + ': other call answered');
        await done;
      };
      const text = await invoke('ler_arquivo', { caminho });
      await during('read', invoke('ler_arquivo', { caminho }));
      await during('write', invoke('salvar_historico_json', { caminho: caminho + '.novo', conteudo: text }));
      return events;
    }, file);
    expect(events).toEqual(['read: other call answered', 'read done', 'write: other call answered', 'write done']);
    expect(fs.readFileSync(file + '.novo').equals(fs.readFileSync(file))).toBe(true);
  });
});

test.describe('answers checked on arrival', () => {
  // What can befall a large answer on its way into the page: a text too long
  // for a string arrives empty, and a fetch may fail.
  const faults = [
    ['arrives one unit short', 'short'],
    ['arrives empty', 'empty'],
    ['cannot be fetched', 'failed'],
  ];
  test('a read that does not reach the page whole is refused, never answered shorter', async ({ launchApp }) => {
    const app = await launchApp();
    const file = path.join(app.desktop, 'historico.json');
    fs.writeFileSync(file, large(MIXED, 200_000));
    for (const [label, fault] of faults) {
      const read = await app.page.evaluate(async ([caminho, fault]) => {
        const proto = XMLHttpRequest.prototype;
        const text = Object.getOwnPropertyDescriptor(proto, 'responseText');
        const open = proto.open;
        if (fault === 'failed') proto.open = function (method, url) { return open.call(this, method, url + '0'); };
        else Object.defineProperty(proto, 'responseText', {
          configurable: true,
          get() { const t = text.get.call(this); return fault === 'short' ? t.slice(0, -1) : ''; },
        });
        try {
          return { ok: true, value: await window.__NATIVO__.core.invoke('ler_arquivo', { caminho }) };
        } catch (err) {
          return { ok: false, value: err };
        } finally {
          proto.open = open;
          Object.defineProperty(proto, 'responseText', text);
        }
      }, [file, fault]);
      expect(read, label).toEqual({ ok: false, value: 'Erro ao ler: the file did not reach the page whole' });
    }
    // Nothing of the faults stays behind.
    const whole = await invoke(app.page, 'ler_arquivo', { caminho: file });
    expect(whole.ok).toBe(true);
    expect(whole.value === fs.readFileSync(file, 'utf8')).toBe(true);
  });
});

const answersWithin = (page, ms, work) => Promise.race([
  page.evaluate(work),
  new Promise((resolve) => setTimeout(() => resolve('no answer'), ms)),
]);

test.describe('a renderer that ends', () => {
  test('killed while a large write waits for its arguments: the page comes back and commands answer', async ({ launchApp }) => {
    const key = 'k'.repeat(39);
    const app = await launchApp({ settings: { aiKey: key } });
    const lost = path.join(app.desktop, 'grande.json');
    // The page hands its arguments over through TextEncoder: made to spin
    // there, the renderer holds them for good once the native side asks.
    await app.page.evaluate(([nomeArquivo, conteudo]) => {
      TextEncoder.prototype.encode = TextEncoder.prototype.encodeInto = function () { for (;;); };
      window.__NATIVO__.core.invoke('salvar_resultados', { nomeArquivo, conteudo });
    }, [lost, large(MIXED, 100_000)]);
    await expect.poll(() => answersWithin(app.page, 500, () => 'free')).toBe('no answer');

    const renderers = rendererPids(app.pid);
    expect(renderers.length).toBeGreaterThan(0);
    for (const pid of renderers) process.kill(pid, 'SIGKILL');

    await app.reconnect();
    await expect.poll(() => answersWithin(app.page, 2000, () => typeof window.__NATIVO__), { timeout: 30_000 })
      .toBe('object');
    expect(app.page.url()).toBe('qoa://localhost/index.html');
    const small = path.join(app.desktop, 'pequeno.json');
    expect(await answersWithin(app.page, 20_000, () => window.__NATIVO__.core.invoke('get_ai_key', {}))).toBe(key);
    expect(await answersWithin(app.page, 20_000, () => window.__NATIVO__.core.invoke('salvar_resultados', {
      nomeArquivo: 'pequeno.json', conteudo: '{"ok":true}',
    }))).toBe(small);
    expect(fs.readFileSync(small, 'utf8')).toBe('{"ok":true}');
    expect(fs.existsSync(lost)).toBe(false);
    // Nobody was left in the page to hear of the lost write: the end says it.
    expect(await app.close()).toEqual({ code: 1, signal: null });
    const reports = app.stderr().split('\n').filter((l) => l.startsWith('qoa: '));
    expect(reports).toHaveLength(1);
    expect(reports[0]).toContain(`salvar_resultados (${lost})`);
  });
});
