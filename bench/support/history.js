// A history shaped like real registrations: the patient record and five test
// records with their counts, rates, times, sextant tallies and reaction-time
// lists, as the page stores them.
//   retestId   every 500th entry carries this identifier (a patient the retest
//              banner finds); left out, every identifier is a filler one
function fillHistory(n, { retestId = null } = {}) {
  const testes = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];
  const status = ['CONCLUÍDO', 'CONCLUÍDO', 'CONCLUÍDO', 'PARADO', 'BYPASSADO'];
  let seed = 7;
  const rnd = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const hist = [];
  for (let i = 0; i < n; i++) {
    const id = retestId && i % 500 === 0 ? retestId : 'P' + (100000 + (i % 4000)).toString(36).toUpperCase();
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
  return JSON.stringify(hist, null, 2);
}

module.exports = { fillHistory };
