// Shared steps of the flow tests. The five attention tests are kept off the page
// (their scripts answer 404) and stood in for by their running flags, counters and
// stop functions, set from the test code, as the control buttons read them by name.
// The shared engine stays: the buttons take the five tests' table and partial records from it.
const TEST_SCRIPTS = [
  '/js/concentrada/variaveis-concentrada.js', '/js/concentrada/atencao-concentrada.js',
  '/js/seletiva/variaveis-seletiva.js', '/js/seletiva/atencao-seletiva.js',
  '/js/dividida/variaveis-dividida.js', '/js/dividida/atencao-dividida.js',
  '/js/alternada/variaveis-alternada.js', '/js/alternada/atencao-alternada.js',
  '/js/sustentada/variaveis-sustentada.js', '/js/sustentada/atencao-sustentada.js',
];

const SCREENS = ['testeConcentrada', 'testeSeletiva', 'testeDividida', 'paginaTesteAlternado', 'testeSustentada'];
const KEYS = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];

// Stand-in start functions: each consumes the skip list first, as every real
// start does, hides its start button and raises its running flag.
async function installFakeTests(page) {
  await page.evaluate(() => {
    const table = [
      ['startTesteConcentrada', 'startConcentrada', 'isTestRunningConc', 'pararTesteConcentrada'],
      ['startTesteSeletiva', 'startSeletiva', 'isTestRunningSeletiva', 'pararTesteSeletiva'],
      ['iniciarTesteDividida', 'iniciarDividida', 'isTesteDivididaRunning', 'pararTesteDividida'],
      ['iniciarTesteAlternado', 'iniciarAlternado', 'testeAtivoAlternada', null],
      ['iniciarTesteSustentada', 'iniciarSustentada', 'testeAtivoSustentada', 'pararTesteSustentada'],
    ];
    window.__starts = [];
    window.__stops = [];
    for (const [start, button, flag, stop] of table) {
      window[flag] = false;
      window[start] = () => {
        if (typeof marcarBypassados === 'function') marcarBypassados();
        window.__starts.push(start);
        document.getElementById(button).style.display = 'none';
        window[flag] = true;
      };
      if (stop) {
        window[stop] = () => {
          window.__stops.push({ stop, stored: JSON.parse(JSON.stringify(window.resultadosQOA)) });
          window[flag] = false;
        };
      }
    }
  });
}

async function fillForm(page, { nome = 'Paciente Teste', data = '1990-05-15' } = {}) {
  await page.evaluate(() => iniciarNovaAvaliacao());
  await page.locator('#nome').fill(nome);
  if (data) await page.locator('#dataNascimento').fill(data);
}

async function startBattery(page, options) {
  await fillForm(page, options);
  await page.evaluate(() => iniciarTestes());
}

async function shownScreens(page) {
  return page.evaluate((ids) => ids.filter((id) => document.getElementById(id).offsetParent !== null), SCREENS);
}

module.exports = { TEST_SCRIPTS, SCREENS, KEYS, installFakeTests, fillForm, startBattery, shownScreens };
