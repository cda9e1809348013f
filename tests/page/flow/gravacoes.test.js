// What of the assessment the page counts as saved, which the application reads
// before a reload: a write counts once it ended well, for the results it
// carried; a download the page fell back on, a refused write and the re-print
// of another entry do not.
const { test, expect } = require('../support/fixtures');

const pending = (page) => page.evaluate(() => gravacoesPendentes());
const HISTORY = '/home/teste/DocumentsQOA\\qoa_historico.json';

// Each write run to its end; its message (or the download) tells when.
const WRITES = {
  results: (page) => page.evaluate(() => salvarResultadosEFecharApp()),
  registration: (page) => page.evaluate(() => registrarPacienteHistorico()),
  // The report alone, without the registration the report button adds.
  pdf: async (page, dialogs) => {
    await page.evaluate(() => _gerarRelatorioPDFOriginal());
    await expect.poll(() => dialogs.length).toBe(1);
  },
};

test.describe('what of the assessment is saved', () => {
  const ROWS = [
    { name: 'the results file on the Desktop', write: 'results', saved: 'resultados' },
    { name: 'the results file fell back on a download', write: 'results', saved: null,
      host: { failures: { salvar_resultados: 'Não foi possível encontrar a área de trabalho' } } },
    { name: 'the history entry', write: 'registration', saved: 'historico' },
    { name: 'the history entry refused', write: 'registration', saved: null,
      host: { failures: { salvar_historico_json: 'Erro ao salvar: No space left on device (os error 28)' } } },
    { name: 'the PDF backup, the save dialog cancelled', write: 'pdf', saved: 'pdf' },
    { name: 'the PDF at the path chosen, its backup refused', write: 'pdf', saved: 'pdf',
      host: { saveDialogAnswer: '/home/teste/Laudos/ana.pdf', failures: { salvar_pdf_desktop: 'Data URL inválido' } } },
    { name: 'no copy of the PDF, downloaded instead', write: 'pdf', saved: null,
      host: { failures: { salvar_pdf_desktop: 'Data URL inválido' } } },
  ];
  for (const row of ROWS) {
    test(row.name, async ({ openPage }) => {
      const { page, dialogs } = await openPage({ hostConfig: { aiKey: '', ...row.host } });
      expect(await pending(page)).toBeNull();  // no result yet: nothing to lose
      await page.evaluate(() => gerarDadosSimulados());
      expect(await pending(page)).toEqual(['resultados', 'pdf', 'historico']);
      await WRITES[row.write](page, dialogs);
      expect(await pending(page)).toEqual(['resultados', 'pdf', 'historico'].filter((w) => w !== row.saved));
    });
  }

  test('a re-print writes the PDF of its entry, not of the results on the page', async ({ openPage }) => {
    const other = { id: 'P1', nome: 'Outra Pessoa', idade: '', sexo: '', data: '01/12/2026', hora: '10:00:00',
      paciente: { nome: 'Outra Pessoa' }, concentrada: { statusTeste: 'CONCLUÍDO', taxaAcerto: 90, tempoMedio: 400 },
      seletiva: null, dividida: null, alternada: null, sustentada: null };
    const { page, dialogs } = await openPage({ hostConfig: { aiKey: '', files: { [HISTORY]: JSON.stringify([other]) } } });
    await page.evaluate(() => gerarDadosSimulados());
    await page.evaluate(() => reimprimirPDF(0));
    await expect.poll(() => dialogs.length).toBe(1);
    expect(dialogs[0].message).toMatch(/^PDF salvo!/);
    expect(await pending(page)).toEqual(['resultados', 'pdf', 'historico']);
  });
});
