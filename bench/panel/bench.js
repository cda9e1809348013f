#!/usr/bin/env node
// Control panel benchmark: a history of 10,000 entries, in the real page
// (Debian's Chromium, stub host holding the history file in memory).
//
//   panel fill    atualizarPainel()                  against  JSON.parse of the same text plus
//                                                              one DOM insertion of the same 20 rows
//   Excel export  exportarExcel() until the download  against  ExcelJS writing the same rows directly
//
// Goals: panel within 2x of its floor, export under 1.5x of plain ExcelJS.
// Usage: node bench/panel/bench.js [entries] [runs]
const fs = require('fs');
const path = require('path');
const { chromium } = require('@playwright/test');
const { chromiumLaunchOptions } = require('../../tests/support/chromium');
const { serveFrontend } = require('../../tests/page/support/serve-frontend');

const ENTRIES = Number(process.argv[2]) || 10000;
const RUNS = Number(process.argv[3]) || 5;
const STUB_HOST = fs.readFileSync(path.join(__dirname, '../../tests/page/support/stub-host.js'), 'utf8');

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

// Builds, inside the page, a history shaped like real registrations: the
// patient record and five test records with their counts, rates, times,
// sextant tallies and reaction-time lists.
function fillHistory(n) {
  const testes = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];
  const status = ['CONCLUÍDO', 'CONCLUÍDO', 'CONCLUÍDO', 'PARADO', 'BYPASSADO'];
  let seed = 7;
  const rnd = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const hist = [];
  for (let i = 0; i < n; i++) {
    const id = 'P' + (100000 + (i % 4000)).toString(36).toUpperCase();
    const paciente = {
      idTeste: id, nome: `Paciente de Teste ${i}`, dataNascimento: '1990-05-15', sexo: 'feminino',
      cpf: '123.456.789-01', profissao: 'Engenheira', escolaridade: 'superior-completo', lateralidade: 'destro',
      observacoes: 'Não informado', nomePsicologo: 'Dra. Psicóloga', crp: '06/12345-6', email: 'psi@exemplo.com.br',
      telefone: '(11)99999-9999', dataAplicacao: '10/03/2025', idade: '34 anos, 9 meses e 23 dias', idadeAnos: 34,
    };
    const e = { id, nome: paciente.nome, idade: paciente.idade, sexo: paciente.sexo, data: '10/03/2025', hora: '10:45:07', paciente };
    for (const t of testes) {
      const st = status[Math.floor(rnd() * status.length)];
      const tempos = Array.from({ length: 30 }, () => Math.round(300 + rnd() * 400));
      e[t] = {
        acertos: Math.round(rnd() * 40), erros: Math.round(rnd() * 5), omissoes: Math.round(rnd() * 5),
        taxaAcerto: st === 'BYPASSADO' ? 0 : Math.round(rnd() * 1000) / 10,
        tempoMedio: Math.round((300 + rnd() * 400) * 10) / 10, duracaoTeste: 120, faixaEtaria: 'adulto',
        statusTeste: st, abandonado: st !== 'CONCLUÍDO',
        acertosPorSextante: { S1: 3, S2: 4, S3: 2, S4: 5, S5: 1, S6: 3 },
        temposReacao: tempos,
      };
    }
    hist.push(e);
  }
  const text = JSON.stringify(hist, null, 2);
  return text;
}

async function main() {
  const browser = await chromium.launch(chromiumLaunchOptions());
  const context = await browser.newContext({ baseURL: 'http://qoa.test/', locale: 'pt-BR', timezoneId: 'America/Sao_Paulo' });
  const page = await context.newPage();
  await serveFrontend(page);
  await page.addInitScript(`(${STUB_HOST.trim().replace(/;$/, '')})({});`);
  await page.goto('/index.html');
  await page.waitForLoadState('load');

  const size = await page.evaluate(async ({ n, fill }) => {
    const text = (0, eval)(`(${fill})`)(n);
    window.__stubHost.files[await obterCaminhoHistorico()] = text;
    window.__histText = text;
    return text.length;
  }, { n: ENTRIES, fill: fillHistory.toString() });
  console.log(`history: ${ENTRIES} entries, ${(size / 1048576).toFixed(1)} MiB of JSON`);

  // Panel fill against its floor, alternating to share any drift.
  const panel = [];
  const floor = [];
  for (let r = 0; r < RUNS; r++) {
    panel.push(await page.evaluate(async () => {
      const t0 = performance.now();
      await atualizarPainel();
      void document.getElementById('painelTabela').offsetHeight;
      return performance.now() - t0;
    }));
    floor.push(await page.evaluate(() => {
      const esc = (v) => String(v === undefined || v === null ? '' : v)
        .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
      const t0 = performance.now();
      const hist = JSON.parse(window.__histText);
      let html = '<table><tbody>';
      for (let n = 0; n < Math.min(20, hist.length); n++) {
        const e = hist[hist.length - 1 - n];
        html += `<tr><td>${esc(e.id)}</td><td>${esc(e.nome)}</td><td>${esc(e.data)}</td>`;
        for (const t of ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada']) {
          html += `<td>${e[t] ? Math.round(e[t].taxaAcerto) : '—'}%</td>`;
        }
        html += '<td></td><td><button>📄</button></td></tr>';
      }
      html += '</tbody></table>';
      const box = document.createElement('div');
      document.body.appendChild(box);
      box.innerHTML = html;
      void box.offsetHeight;
      const ms = performance.now() - t0;
      box.remove();
      return ms;
    }));
  }

  // Excel export: the page's export until the download is handed over,
  // against ExcelJS given the same rows ready-made.
  await page.evaluate(() => {
    HTMLAnchorElement.prototype.click = function () {
      if (window.__onDownload) window.__onDownload(this.download);
    };
  });
  const excelRuns = Math.max(3, Math.min(RUNS, 5));
  const ours = [];
  const direct = [];
  for (let r = 0; r < excelRuns; r++) {
    ours.push(await page.evaluate(async () => {
      const done = new Promise((resolve) => { window.__onDownload = resolve; });
      const t0 = performance.now();
      await exportarExcel();
      await done;
      return performance.now() - t0;
    }));
    direct.push(await page.evaluate(async () => {
      const rows = JSON.parse(window.__histText).map(_linhaExcel);
      const t0 = performance.now();
      const wb = new ExcelJS.Workbook();
      const ws = wb.addWorksheet('QOA Resultados');
      ws.columns = _COLUNAS_EXCEL;
      ws.getRow(1).font = { bold: true, color: { argb: 'FFFFFFFF' } };
      ws.getRow(1).fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FF2E7D32' } };
      for (const row of rows) ws.addRow(row);
      const buf = await wb.xlsx.writeBuffer();
      const blob = new Blob([buf], { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
      void blob.size;
      return performance.now() - t0;
    }));
  }
  await browser.close();

  const p = median(panel);
  const f = median(floor);
  const o = median(ours);
  const d = median(direct);
  const fmt = (x) => `${x.toFixed(1)} ms`;
  console.log(`panel fill:   ${fmt(p)}   floor (JSON.parse + one insertion): ${fmt(f)}   ratio ${(p / f).toFixed(2)}x (goal <= 2.00x) ${p / f <= 2 ? 'met' : 'MISSED'}`);
  console.log(`excel export: ${fmt(o)}   ExcelJS directly: ${fmt(d)}   ratio ${(o / d).toFixed(2)}x (goal < 1.50x) ${o / d < 1.5 ? 'met' : 'MISSED'}`);
  console.log(`runs: panel ${RUNS}, export ${excelRuns} (medians)`);
}

main().catch((e) => { console.error(e); process.exit(1); });
