// Set-up shared by the attention-test page tests: the page under a paused fake clock
// (a fixed day, paused ten seconds in), a birth date stored when one is given, and one
// test screen shown the way the screen flow shows it.
const DIA = '2026-03-10T12:00:00';
const PAUSA = '2026-03-10T12:00:10';

// `antes` runs in the page before its own scripts (e.g. a stand-in audio context).
async function abrirTelaDeTeste(page, openPage, { tela, dataNascimento, seed, antes } = {}) {
  // Paused at the day's start before the load, so however long the load takes
  // the later pause is never in the past; it then runs the ten seconds on.
  await page.clock.install({ time: new Date(new Date(DIA).getTime() - 1000) });
  await page.clock.pauseAt(new Date(DIA));
  if (antes) await page.addInitScript(antes);
  const localStorage = dataNascimento == null ? undefined : { dataNascimento };
  const aberta = await openPage({ seed, localStorage });
  await page.clock.pauseAt(new Date(PAUSA));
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

// Lines from the last occurrence of the marker on (the marker included).
function linhasDesde(consoleLines, marcador) {
  const i = consoleLines.lastIndexOf(marcador);
  return i < 0 ? [] : consoleLines.slice(i);
}

module.exports = { abrirTelaDeTeste, mostrarTela, media, linhasDesde };
