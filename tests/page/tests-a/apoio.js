// Shared set-up of the attention-test page tests: a page under a paused fake
// clock, with a birth date stored and one test screen shown.
const { abrirTelaDeTeste, mostrarTela, media, linhasDesde } = require('../support/telas-de-teste');

function abrirTeste(page, openPage, { dataNascimento = '1990-05-15', seed = 12345, ...resto } = {}) {
  return abrirTelaDeTeste(page, openPage, { dataNascimento, seed, ...resto });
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

module.exports = { abrirTeste, mostrarTela, media, desvio, sextante, linhasDesde };
