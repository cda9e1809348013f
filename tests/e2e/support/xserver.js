// A private X display (Xvfb) for the end-to-end tests that need real key
// presses or the native boxes' windows, with the small X helper xwin.c:
//
//   const x = await startX();            // x.display is ":N"
//   const app = await launchApp({ env: x.env });
//   await x.key('F5');                   // real key presses (XTest)
//   await x.repeat(100, 30)              // the server's auto-repeat: delay, interval (ms)
//   await x.hold('Right', 900)           // a key held that long (the server repeats it)
//   await x.windows()                    // [{ id, title }] of the mapped top-level windows
//   await x.waitForWindow('QOA 2.3')     // that window, once it is mapped
//   await x.focus()                      // id of the focused top-level window
//   await x.activate(id), x.unfocus()    // what a window manager would do on a click
//   await x.close(id)                    // a close request, as from the title bar's button
//   await x.shot()                       // the screen as a PNG buffer
//   await x.stop();
const { execFile, spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { promisify } = require('util');

const run = promisify(execFile);
const ROOT = path.resolve(__dirname, '../../..');
const TOOL = path.join(ROOT, 'build', 'test-tools', 'xwin');
const SOURCE = path.join(__dirname, 'xwin.c');

async function buildTool() {
  const stale = !fs.existsSync(TOOL) || fs.statSync(TOOL).mtimeMs < fs.statSync(SOURCE).mtimeMs;
  if (!stale) return;
  fs.mkdirSync(path.dirname(TOOL), { recursive: true });
  const tmp = `${TOOL}.${process.pid}`;
  await run('cc', ['-O2', '-o', tmp, SOURCE, '-lX11', '-l:libXtst.so.6']);
  fs.renameSync(tmp, TOOL);
}

// PNG from packed RGB rows (the PPM the tool writes).
function ppmToPng(ppm) {
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString('latin1', 0, 32));
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = ppm.subarray(header[0].length);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) pixels.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

async function startX({ width = 1280, height = 900 } = {}) {
  await buildTool();
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdio[3].on('data', (d) => {
      text += d.toString();
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb ended (code ${code})`)));
  });
  const xwin = async (...args) => (await run(TOOL, args, { env: { ...process.env, DISPLAY: display } })).stdout;
  const x = {
    display,
    env: { DISPLAY: display, QT_QPA_PLATFORM: 'xcb' },
    key: (...keys) => xwin('key', ...keys),
    repeat: (delayMs, intervalMs) => xwin('repeat', String(delayMs), String(intervalMs)),
    hold: (key, ms) => xwin('hold', key, String(ms)),
    unfocus: () => xwin('unfocus'),
    activate: (id) => xwin('activate', id),
    close: (id) => xwin('close', id),
    focus: async () => (await xwin('focus')).trim(),
    windows: async () => (await xwin('windows')).split('\n').filter(Boolean).map((line) => {
      const cut = line.indexOf(' ');
      return { id: line.slice(0, cut), title: line.slice(cut + 1) };
    }),
    waitForWindow: async (title, timeoutMs = 10_000) => {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = (await x.windows()).find((w) => w.title === title);
        if (found) return found;
        if (Date.now() > deadline) throw new Error(`no window titled "${title}"`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    shot: async () => {
      const file = path.join(ROOT, 'build', 'test-tools', `shot-${process.pid}-${Date.now()}.ppm`);
      await xwin('shot', file);
      const png = ppmToPng(fs.readFileSync(file));
      fs.rmSync(file, { force: true });
      return png;
    },
    stop: () => new Promise((resolve) => {
      if (proc.exitCode !== null) return resolve();
      proc.on('exit', () => resolve());
      proc.kill('SIGTERM');
    }),
  };
  return x;
}

module.exports = { startX };
