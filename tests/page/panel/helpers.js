// Shared bits of the panel tests: history fixtures, the history path the stub
// host's Documents folder gives, and a stand-in for the report function.

const DOCS = '/home/teste/Documents';
const HIST_PATH = `${DOCS}QOA\\qoa_historico.json`;

function registro(over = {}) {
  return { acertos: 10, erros: 1, omissoes: 2, taxaAcerto: 80, tempoMedio: 450, statusTeste: 'CONCLUÍDO', ...over };
}

// One history entry; `i` makes the name, id and date distinct.
function entrada(i, over = {}) {
  const dia = String((i % 28) + 1).padStart(2, '0');
  return {
    id: `P${String(i).padStart(7, '0')}`,
    nome: `Paciente ${i}`,
    idade: '30 anos, 1 meses e 2 dias',
    sexo: 'feminino',
    data: `${dia}/01/2025`,
    hora: '10:00:00',
    paciente: { idTeste: `P${String(i).padStart(7, '0')}`, nome: `Paciente ${i}`, sexo: 'feminino' },
    concentrada: registro(),
    seletiva: registro({ taxaAcerto: 90 }),
    dividida: registro({ taxaAcerto: 60 }),
    alternada: registro({ taxaAcerto: 40 }),
    sustentada: registro({ taxaAcerto: 75 }),
    ...over,
  };
}

function historico(n, over = () => ({})) {
  return Array.from({ length: n }, (_, i) => entrada(i, over(i)));
}

function hostWithHistory(hist, extra = {}) {
  return { files: { [HIST_PATH]: JSON.stringify(hist, null, 2) }, ...extra };
}

// Puts a recording stand-in in place of the report function the wrapper keeps.
// Each call records the results store it saw and the page's `_idTeste`.
async function stubReport(page, { fails = false, delayMs = 0 } = {}) {
  await page.evaluate(({ fails, delayMs }) => {
    window.__reportCalls = [];
    const stub = async () => {
      window.__reportCalls.push({
        store: JSON.parse(JSON.stringify(window.resultadosQOA === undefined ? null : window.resultadosQOA)),
        keys: window.resultadosQOA ? Object.keys(window.resultadosQOA) : [],
        idTeste: window._idTeste,
      });
      if (delayMs) await new Promise((r) => setTimeout(r, delayMs));
      if (fails) throw new Error('falha simulada do relatório');
    };
    if (typeof window._gerarRelatorioPDFOriginal === 'function') {
      window._gerarRelatorioPDFOriginal = stub;
    } else {
      window.gerarRelatorioPDF = stub;
      window.inicializarInterceptadorPDF();
    }
  }, { fails, delayMs });
}

async function historyFile(page) {
  return page.evaluate((p) => window.__stubHost.files[p], HIST_PATH);
}

async function callsOf(page, cmd) {
  return page.evaluate((c) => window.__stubHost.calls.filter((x) => x.cmd === c), cmd);
}

module.exports = { DOCS, HIST_PATH, registro, entrada, historico, hostWithHistory, stubReport, historyFile, callsOf };
