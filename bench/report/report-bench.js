#!/usr/bin/env node
// Times the PDF report of the full simulated set (document definition built
// from the store, its texts split by font, chart picture placed, pdfmake output
// to PDF bytes) against pdfmake alone building an identical, already-built
// document definition. Prints the medians and their ratio; the goal is a ratio
// within 1.3x for the patient of the set (Latin names: no fallback font loaded).
// Then the same for a patient named in Chinese: the first report of the page
// run, which loads the fallback font, and the medians of the later ones.
//
//   node bench/report/report-bench.js [runs]
const { chromium } = require('@playwright/test');
const { chromiumLaunchOptions } = require('../../tests/support/chromium');
const { serveFrontend } = require('../../tests/page/support/serve-frontend');

const RUNS = Number(process.argv[2]) || 31;
const GOAL = 1.3;
const CJK_NAME = '王芳';

async function main() {
  const browser = await chromium.launch(chromiumLaunchOptions());
  try {
    const page = await browser.newPage({ baseURL: 'http://qoa.test/' });
    await serveFrontend(page);
    await page.goto('/index.html');
    const measure = (nome) => page.evaluate(async ({ runs, nome }) => {
      gerarDadosSimulados();
      if (nome) resultadosQOA.paciente.nome = nome;
      window.historicoExecucoes = {
        seletiva: [{ execucao: 1, motivo: 'PARADO', timestamp: '10:00:00', dados: { taxaAcerto: 40 } }],
      };
      const laudo = {
        parecer: Array.from({ length: 4 }, (_, i) => `Paragrafo ${i + 1} do parecer clinico. `.repeat(30)).join('\n\n'),
        estrategia: 'Estrategia do paciente. '.repeat(40),
      };
      // One chart picture for every run: the chart's fixed 500 ms delay is not page work.
      const testes = testesRealizadosRelatorio(resultadosQOA);
      const imagem = await gerarGraficoPerformance(testes, resultadosQOA);

      const toBytes = (doc) => new Promise((resolve) => pdfMake.createPdf(doc).getBuffer(resolve));
      const report = async () => {
        const doc = montarDocumentoRelatorio(resultadosQOA, laudo);
        await GlifosPDF.prepararFontes(doc.content);
        inserirGraficoRelatorio(doc, imagem);
        return toBytes(doc);
      };
      const time = async (fn) => {
        const t0 = performance.now();
        const bytes = await fn();
        return { ms: performance.now() - t0, size: bytes.length };
      };
      // The first report of the page run: it loads whatever fallback font its texts need.
      const first = await time(report);
      // The same definition, built once beforehand: only pdfmake's work remains.
      const template = montarDocumentoRelatorio(resultadosQOA, laudo);
      await GlifosPDF.prepararFontes(template.content);
      inserirGraficoRelatorio(template, imagem);
      // pdfmake marks up the nodes it lays out: each run gets fresh copies
      // (the page header, footer and page-break rule are functions, kept as they are).
      const { header, footer, pageBreakBefore } = template;
      const frozen = JSON.stringify(template);
      const plain = () => toBytes({ ...JSON.parse(frozen), header, footer, pageBreakBefore });

      for (let i = 0; i < 5; i++) { await report(); await plain(); }
      const a = [];
      const b = [];
      let sizes = null;
      for (let i = 0; i < runs; i++) {
        // Alternate the order so that neither side always runs on a warmer heap.
        const [x, y] = i % 2 ? [await time(plain), await time(report)].reverse() : [await time(report), await time(plain)];
        a.push(x.ms);
        b.push(y.ms);
        sizes = [x.size, y.size];
      }
      const median = (v) => { const s = [...v].sort((p, q) => p - q); return s[Math.floor(s.length / 2)]; };
      return { first: first.ms, report: median(a), plain: median(b), sizes };
    }, { runs: RUNS, nome });
    const print = (label, result) => {
      const ratio = result.report / result.plain;
      console.log(`${label}: first report of the page run ${result.first.toFixed(1)} ms`);
      console.log(`  report (store -> PDF bytes): median ${result.report.toFixed(1)} ms, ${result.sizes[0]} bytes`);
      console.log(`  pdfmake alone, same document: median ${result.plain.toFixed(1)} ms, ${result.sizes[1]} bytes`);
      console.log(`  ratio ${ratio.toFixed(3)}x`);
      return ratio;
    };
    const ratio = print('Latin names (Fulano de Tal)', await measure(null));
    console.log(`  goal within ${GOAL}x: ${ratio <= GOAL ? 'met' : 'NOT met'}`);
    print(`a patient named ${CJK_NAME}`, await measure(CJK_NAME));
    process.exitCode = ratio <= GOAL ? 0 : 1;
  } finally {
    await browser.close();
  }
}

main().catch((err) => { console.error(err); process.exit(2); });
