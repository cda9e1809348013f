// Shared set-up of the attention-test page tests: a page under a paused fake
// clock, with a birth date stored and one test screen shown.
const DIA = '2026-03-10T12:00:00';

async function abrirTeste(page, openPage, { tela, dataNascimento = '1990-05-15', seed = 12345 } = {}) {
  await page.clock.install({ time: new Date(DIA) });
  const localStorage = dataNascimento === null ? undefined : { dataNascimento };
  const aberta = await openPage({ seed, localStorage });
  await page.clock.pauseAt(new Date('2026-03-10T12:00:10'));
  if (tela) await mostrarTela(page, tela);
  return aberta;
}

async function mostrarTela(page, tela) {
  await page.evaluate((id) => {
    for (const el of document.body.children) {
      if (el.id && (el.id.startsWith('tela') || el.id.startsWith('teste') || el.id === 'paginaTesteAlternado')) {
        el.style.display = 'none';
      }
    }
    document.getElementById(id).style.display = 'block';
  }, tela);
}

function media(xs) {
  return xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0;
}

function desvio(xs) {
  if (xs.length === 0) return 0;
  const m = media(xs);
  return Math.sqrt(xs.reduce((a, x) => a + (x - m) ** 2, 0) / xs.length);
}

function sextante(x, y) {
  const col = x < 252 ? 0 : x < 504 ? 1 : 2;
  const lin = y < 283.5 ? 0 : 1;
  return `S${1 + col + 3 * lin}`;
}

// Lines written after the given marker line (inclusive).
function linhasDesde(consoleLines, marcador) {
  const i = consoleLines.lastIndexOf(marcador);
  return i < 0 ? [] : consoleLines.slice(i);
}

module.exports = { abrirTeste, mostrarTela, media, desvio, sextante, linhasDesde };
