// Shared set-up of the attention-test page tests: a page under a paused fake clock with
// a birth date stored and one test screen shown, a small clock that walks to offsets
// from a chosen origin, and timed key actions.
const { abrirTelaDeTeste, mostrarTela, media, linhasDesde } = require('../support/telas-de-teste');

const NASCIMENTO = { adulto: '1990-05-15', crianca: '2016-01-20', idoso: '1950-02-01' };

// A display that shows each change in the frame it is made in: the frames after a change
// come at once, stamped with the time of the change, so a stimulus's onset is the clock
// at the change and reaction times come out to the millisecond the tests press at.
// (The frame-timed onset itself is tested in respostas.test.js with frames set by hand.)
const QUADRO_IMEDIATO = `window.requestAnimationFrame = function (fn) {
  var t = performance.now();
  queueMicrotask(function () { fn(t); });
  return 1;
};
window.cancelAnimationFrame = function () {};`;

function comQuadroImediato(antes) {
  if (antes === null) return undefined;
  if (!antes) return QUADRO_IMEDIATO;
  const extra = typeof antes === 'function' ? `(${antes})();` : String(antes);
  return `${QUADRO_IMEDIATO}\n${extra}`;
}

// `quadros: false` keeps the fake clock's own animation frames (every 16 ms).
function abrirTeste(page, openPage, { faixa = 'adulto', dataNascimento, seed = 12345, antes, quadros = true, ...resto } = {}) {
  const data = dataNascimento === undefined ? NASCIMENTO[faixa] : dataNascimento;
  return abrirTelaDeTeste(page, openPage, {
    dataNascimento: data, seed, antes: quadros ? comQuadroImediato(antes) : antes, ...resto,
  });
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

function round1(x) {
  return Math.round(x * 10) / 10;
}

module.exports = { abrirTeste, mostrarTela, relogio, agir, media, round1, linhasDesde, NASCIMENTO };
