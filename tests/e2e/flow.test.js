// The real application: the patient form leads to the first test screen, and
// once five results are stored the finish button writes the results file on
// the Desktop of the user's home.
const fs = require('fs');
const path = require('path');
const { test, expect } = require('./support/app');
const { fillPatientForm, pressButton } = require('./support/form');

test('form to first test screen, then the results file on the Desktop', async ({ launchApp }) => {
  const app = await launchApp({ settings: { aiOrigin: 'http://127.0.0.1:9' } });
  const { page } = app;
  await app.answerBoxes({ confirm: true });

  await fillPatientForm(page, { nome: 'Paciente Teste', dataNascimento: '1990-05-15', cpf: '12345678901' });
  const idShown = await page.evaluate(() => document.getElementById('idTeste').value);
  await pressButton(page, 'Iniciar Testes');
  const state = await page.evaluate(() => {
    const shown = (id) => document.getElementById(id).offsetParent !== null;
    return {
      form: shown('telaFormulario'),
      first: shown('testeConcentrada'),
      cpf: document.getElementById('cpf').value,
      ls: [localStorage.getItem('dataNascimento'), localStorage.getItem('nome')],
      paciente: window.resultadosQOA.paciente,
    };
  });
  expect(idShown).toBe('P2T3MM64');
  expect(state.form).toBe(false);
  expect(state.first).toBe(true);
  expect(state.cpf).toBe('123.456.789-01');
  expect(state.ls).toEqual(['1990-05-15', 'Paciente Teste']);
  expect(state.paciente).toMatchObject({ idTeste: 'P2T3MM64', nome: 'Paciente Teste', cpf: '123.456.789-01' });

  await page.evaluate(() => {
    for (const k of ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada']) {
      salvarResultadoTeste(k, { acertos: 10, erros: 1, omissoes: 2, taxaAcerto: 76.9, tempoMedio: 480, statusTeste: 'CONCLUÍDO' });
    }
  });
  await page.waitForFunction(() => document.querySelector('.botao-finalizar-app') !== null, null, { timeout: 10_000 });
  await page.evaluate(() => document.querySelector('.botao-finalizar-app').click());

  const pattern = /^QOA2\.3_Resultados_\d{8}_\d{4}\.json$/;
  await expect.poll(() => fs.readdirSync(app.desktop).filter((f) => pattern.test(f)), { timeout: 15_000 }).toHaveLength(1);
  const name = fs.readdirSync(app.desktop).find((f) => pattern.test(f));
  const text = fs.readFileSync(path.join(app.desktop, name), 'utf8');
  const record = JSON.parse(text);
  expect(Object.keys(record)).toEqual(['paciente', 'resultados', 'dataGeracao', 'versao', 'sistema']);
  expect(record).toMatchObject({ versao: 'QOA 2.3', sistema: 'KΩV', paciente: { nome: 'Paciente Teste' } });
  expect(record.resultados.sustentada).toMatchObject({ taxaAcerto: 76.9, statusTeste: 'CONCLUÍDO' });
  expect(text).toBe(JSON.stringify(record, null, 2));

  // the name is the local time of saving; dataGeracao the same moment in UTC
  const saved = new Date(record.dataGeracao);
  const pad = (n) => String(n).padStart(2, '0');
  const local = `${saved.getFullYear()}${pad(saved.getMonth() + 1)}${pad(saved.getDate())}_${pad(saved.getHours())}${pad(saved.getMinutes())}`;
  expect(name).toBe(`QOA2.3_Resultados_${local}.json`);

  const boxes = await page.evaluate(() => window.__boxes);
  expect(boxes.map((b) => b.message)).toEqual([
    'Finalizar os testes?\n\n✅ Resultados serão salvos na área de trabalho\n📧 Envie o arquivo para seu psicólogo',
    `Resultados salvos em:\n${path.join(app.desktop, name)}\n\nEnvie este arquivo para seu psicólogo.`,
  ]);
});
