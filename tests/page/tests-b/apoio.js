// Shared set-up of the divided, alternating and sustained test runs: a page under a
// paused fake clock with a birth date stored and one test screen shown, and a small
// clock that walks to offsets from a chosen origin.
const DIA = '2026-03-10T12:00:00';
const NASCIMENTO = { adulto: '1990-05-15', crianca: '2016-01-20', idoso: '1950-02-01' };

async function abrirTeste(page, openPage, { tela, faixa = 'adulto', dataNascimento, seed = 4242, antes } = {}) {
  await page.clock.install({ time: new Date(DIA) });
  if (antes) await page.addInitScript(antes);
  const data = dataNascimento === undefined ? NASCIMENTO[faixa] : dataNascimento;
  const aberta = await openPage({ seed, localStorage: data === null ? undefined : { dataNascimento: data } });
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

// Walks the fake clock to `ms` after the origin set by `marcar()`.
function relogio(page) {
  let agora = 0;
  return {
    marcar() { agora = 0; },
    get agora() { return agora; },
    async ate(ms) {
      if (ms < agora) throw new Error(`clock cannot go back: ${ms} < ${agora}`);
      if (ms > agora) await page.clock.runFor(ms - agora);
      agora = ms;
    },
  };
}

// Performs timed key actions [{ t, tecla, tipo: 'press'|'down'|'up' }] after `base`.
async function agir(page, rel, base, acoes) {
  for (const a of [...acoes].sort((x, y) => x.t - y.t)) {
    await rel.ate(base + a.t);
    if (a.tipo === 'down') await page.keyboard.down(a.tecla);
    else if (a.tipo === 'up') await page.keyboard.up(a.tecla);
    else await page.keyboard.press(a.tecla);
  }
}

function media(xs) {
  return xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0;
}

function round1(x) {
  return Math.round(x * 10) / 10;
}

// Lines from the last occurrence of the marker on.
function linhasDesde(consoleLines, marcador) {
  const i = consoleLines.lastIndexOf(marcador);
  return i < 0 ? [] : consoleLines.slice(i);
}

module.exports = { abrirTeste, mostrarTela, relogio, agir, media, round1, linhasDesde };
