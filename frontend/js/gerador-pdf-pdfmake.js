// QOA 2.3 — armazenamento dos resultados e relatório em PDF

// ===== Armazenamento dos resultados e dados do paciente =====

// O armazenamento é sempre lido por window.resultadosQOA no momento do uso:
// a reimpressão de relatórios antigos troca o objeto inteiro temporariamente.
window.resultadosQOA = window.resultadosQOA || {};

var TEXTO_NAO_INFORMADO = 'Não informado';

function salvarResultadoTeste(nomeTeste, dados) {
    if (!window.resultadosQOA || typeof window.resultadosQOA !== 'object') {
        window.resultadosQOA = {};
    }
    var armazenamento = window.resultadosQOA;
    var existente = armazenamento[nomeTeste];
    var novoStatus = dados ? dados.statusTeste : undefined;

    // Um teste abandonado só é substituído por outro abandono (ou depois do "voltar").
    if (existente && existente.statusTeste === 'ABANDONADO' && novoStatus !== 'ABANDONADO') {
        console.log('⛔ ' + nomeTeste + ': já salvo como ABANDONADO, ignorando sobrescrita');
        return;
    }

    console.log('📊 Salvando resultado do teste: ' + nomeTeste);
    armazenamento[nomeTeste] = dados;
    console.log('✅ Resultado salvo:', dados);
}

function lerCampoPaciente(id) {
    var el = document.getElementById(id);
    if (!el || el.value === undefined || el.value === null) return '';
    return String(el.value);
}

function valorOuNaoInformado(valor) {
    return valor === '' ? TEXTO_NAO_INFORMADO : valor;
}

function capturarDadosPaciente() {
    if (!window.resultadosQOA || typeof window.resultadosQOA !== 'object') {
        window.resultadosQOA = { paciente: {}, testesCompletos: {} };
    }
    var armazenado = window.resultadosQOA.paciente;

    // Depois de montado com um nome, o registro do paciente não muda mais.
    if (armazenado && typeof armazenado.nome === 'string' &&
        armazenado.nome !== '' && armazenado.nome !== TEXTO_NAO_INFORMADO) {
        return armazenado;
    }

    var nome = lerCampoPaciente('nome');
    if (nome === '') {
        return armazenado || {};
    }

    var idTeste = '';
    if (typeof gerarIdTeste === 'function') {
        idTeste = gerarIdTeste() || '';
    }
    if (idTeste === '') {
        idTeste = window._idTeste || '';
    }

    var radioSexo = document.querySelector('input[name="sexo"]:checked');
    var dataNascimento = valorOuNaoInformado(lerCampoPaciente('dataNascimento'));

    var dadosPaciente = {
        idTeste: idTeste,
        nome: nome,
        dataNascimento: dataNascimento,
        sexo: valorOuNaoInformado(radioSexo ? String(radioSexo.value) : ''),
        cpf: valorOuNaoInformado(lerCampoPaciente('cpf')),
        profissao: valorOuNaoInformado(lerCampoPaciente('profissao')),
        escolaridade: valorOuNaoInformado(lerCampoPaciente('escolaridade')),
        lateralidade: valorOuNaoInformado(lerCampoPaciente('lateralidade')),
        observacoes: valorOuNaoInformado(lerCampoPaciente('hipoteseDiagnostica')),
        nomePsicologo: valorOuNaoInformado(lerCampoPaciente('nomePsicologo')),
        crp: valorOuNaoInformado(lerCampoPaciente('crp')),
        email: valorOuNaoInformado(lerCampoPaciente('email')),
        telefone: valorOuNaoInformado(lerCampoPaciente('telefone')),
        dataAplicacao: new Date().toLocaleDateString('pt-BR')
    };

    if (dataNascimento !== TEXTO_NAO_INFORMADO && typeof calcularIdade === 'function') {
        var idade = calcularIdade(dataNascimento);
        if (idade) {
            dadosPaciente.idade = idade.years + ' anos, ' + idade.months + ' meses e ' +
                idade.days + ' dias';
            dadosPaciente.idadeAnos = idade.years;
        }
    }

    window.resultadosQOA.paciente = dadosPaciente;
    console.log('📋 Dados do paciente capturados:', dadosPaciente.nome, '| ID:', dadosPaciente.idTeste);
    return dadosPaciente;
}

window.salvarResultadoTeste = salvarResultadoTeste;
window.capturarDadosPaciente = capturarDadosPaciente;


// ===== Relatório em PDF =====

var ORDEM_TESTES_RELATORIO = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];
var TITULOS_TESTES_RELATORIO = {
    concentrada: 'ATENÇÃO CONCENTRADA', seletiva: 'ATENÇÃO SELETIVA', dividida: 'ATENÇÃO DIVIDIDA',
    alternada: 'ATENÇÃO ALTERNADA', sustentada: 'ATENÇÃO SUSTENTADA'
};
var CORES_BARRAS_RELATORIO = ['#dc3545', '#3498db', '#28a745', '#ffc107', '#6c757d'];
var BORDAS_BARRAS_RELATORIO = ['#c82333', '#2980b9', '#218838', '#e0a800', '#5a6268'];

// Citações: referência 19 (modelo das três redes, também no pedido à IA) e
// referência 24 (atenção sustentada).
var CITACAO_MODELO_REDES = 'Posner & Petersen';
var CITACAO_FADIGA = 'Sarter et al., 2001';

var REFERENCIAS_RELATORIO = [
    'AMERICAN PSYCHIATRIC ASSOCIATION. Manual diagnóstico e estatístico de transtornos mentais: DSM-5. 5. ed. Porto Alegre: Artmed, 2014.',
    'BADDELEY, A. Working memory: looking back and looking forward. Nature Reviews Neuroscience, v. 4, n. 10, p. 829-839, 2003.',
    'BARKLEY, R. A. Behavioral inhibition, sustained attention, and executive functions: constructing a unifying theory of ADHD. Psychological Bulletin, v. 121, n. 1, p. 65-94, 1997.',
    'BROADBENT, D. E. Perception and communication. 1. ed. London: Pergamon Press, 1958.',
    'CASTELLANOS, F. X.; TANNOCK, R. Neuroscience of attention-deficit/hyperactivity disorder: the search for endophenotypes. Nature Reviews Neuroscience, v. 3, n. 8, p. 617-628, 2002.',
    'CORBETTA, M.; SHULMAN, G. L. Control of goal-directed and stimulus-driven attention in the brain. Nature Reviews Neuroscience, v. 3, n. 3, p. 201-215, 2002.',
    'DESIMONE, R.; DUNCAN, J. Neural mechanisms of selective visual attention. Annual Review of Neuroscience, v. 18, n. 1, p. 193-222, 1995.',
    'DIAMOND, A. Executive functions. Annual Review of Psychology, v. 64, n. 1, p. 135-168, 2013.',
    'FAN, J. et al. Testing the efficiency and independence of attentional networks. Journal of Cognitive Neuroscience, v. 14, n. 3, p. 340-347, 2002.',
    'KAHNEMAN, D. Attention and effort. 1. ed. Englewood Cliffs: Prentice-Hall, 1973.',
    'LEZAK, M. D. et al. Neuropsychological assessment. 5. ed. New York: Oxford University Press, 2012.',
    'MESULAM, M.-M. A cortical network for directed attention and unilateral neglect. Annals of Neurology, v. 10, n. 4, p. 309-325, 1981.',
    'MIYAKE, A. et al. The unity and diversity of executive functions and their contributions to complex "frontal lobe" tasks: a latent variable analysis. Cognitive Psychology, v. 41, n. 1, p. 49-100, 2000.',
    'MONSELL, S. Task switching. Trends in Cognitive Sciences, v. 7, n. 3, p. 134-140, 2003.',
    'PASHLER, H. Dual-task interference in simple tasks: data and theory. Psychological Bulletin, v. 116, n. 2, p. 220-244, 1994.',
    'PETERSEN, S. E.; POSNER, M. I. The attention system of the human brain: 20 years after. Annual Review of Neuroscience, v. 35, n. 1, p. 73-89, 2012.',
    'POPPELREUTER, W. Die psychischen Schädigungen durch Kopfschuss im Kriege 1914/16. 1. ed. Leipzig: Leopold Voss, 1917.',
    'POSNER, M. I. Orienting of attention. Quarterly Journal of Experimental Psychology, v. 32, n. 1, p. 3-25, 1980.',
    'POSNER, M. I.; PETERSEN, S. E. The attention system of the human brain. Annual Review of Neuroscience, v. 13, n. 1, p. 25-42, 1990.',
    'POSNER, M. I.; ROTHBART, M. K.; GHASSEMZADEH, H. Restoring attention networks. Yale Journal of Biology and Medicine, v. 92, n. 1, p. 139-143, 2019.',
    'ROBERTSON, I. H. et al. "Oops!": performance correlates of everyday attentional failures in traumatic brain injured and normal subjects. Neuropsychologia, v. 35, n. 6, p. 747-758, 1997.',
    'ROSVOLD, H. E. et al. A continuous performance test of brain damage. Journal of Consulting Psychology, v. 20, n. 5, p. 343-350, 1956.',
    'RUEDA, M. R. et al. Development of attentional networks in childhood. Neuropsychologia, v. 42, n. 8, p. 1029-1040, 2004.',
    'SARTER, M.; GIVENS, B.; BRUNO, J. P. The cognitive neuroscience of sustained attention: where top-down meets bottom-up. Brain Research Reviews, v. 35, n. 2, p. 146-160, 2001.',
    'STRAUSS, E.; SHERMAN, E. M. S.; SPREEN, O. A compendium of neuropsychological tests: administration, norms, and commentary. 3. ed. New York: Oxford University Press, 2006.',
    'STROOP, J. R. Studies of interference in serial verbal reactions. Journal of Experimental Psychology, v. 18, n. 6, p. 643-662, 1935.',
    'TREISMAN, A. M.; GELADE, G. A feature-integration theory of attention. Cognitive Psychology, v. 12, n. 1, p. 97-136, 1980.',
    'WICKENS, C. D. Multiple resources and performance prediction. Theoretical Issues in Ergonomics Science, v. 3, n. 2, p. 159-177, 2002.',
    'WEB CONTENT ACCESSIBILITY GUIDELINES (WCAG) 2.1. W3C Recommendation. World Wide Web Consortium, 2018. Disponível em: https://www.w3.org/WAI/WCAG21/Understanding/. Acesso em: 15 jan. 2025.',
    'ANDERSON, P. Assessment and development of executive function (EF) during childhood. Child Neuropsychology, v. 8, n. 2, p. 71-82, 2002.'
];

// Arredonda meio para longe do zero sobre o valor decimal escrito
// (83.35 -> 83.4 e 0.5 -> 1, o que toFixed não garante).
function arredondarDecimal(valor, casas) {
    var n = Number(valor);
    if (!isFinite(n)) return 0;
    var absoluto = Math.abs(n);
    var texto = String(absoluto);
    var r = texto.indexOf('e') >= 0
        ? Math.round(absoluto * Math.pow(10, casas)) / Math.pow(10, casas)
        : Number(Math.round(Number(texto + 'e' + casas)) + 'e-' + casas);
    return n < 0 ? -r : r;
}

function numeroRelatorio(valor) {
    var n = Number(valor);
    return valor === null || valor === undefined || valor === '' || typeof valor === 'object' || !isFinite(n) ? 0 : n;
}

// {campo:1} e {campo:0} dos modelos de linha, no PDF e no pedido à IA: ausente conta 0.
function textoArredondado(valor, casas) {
    return arredondarDecimal(numeroRelatorio(valor), casas).toFixed(casas);
}

// Qualquer valor vira texto puro: o que vem do histórico nunca entra como nó do documento.
function textoRelatorio(valor) {
    if (valor === null || valor === undefined) return '';
    if (typeof valor === 'object') {
        try { return JSON.stringify(valor); } catch (e) { return ''; }
    }
    return String(valor);
}

// {campo} dos modelos de linha, no PDF e no pedido à IA: ausente, nulo ou 0
// escreve o padrão (0 quando não há).
function campoRelatorio(valor, padrao) {
    if (valor === null || valor === undefined || valor === 0 || valor === '' || valor === false ||
        (typeof valor === 'number' && !isFinite(valor))) {
        return padrao === undefined ? '0' : padrao;
    }
    return textoRelatorio(valor);
}

function informadoRelatorio(valor) {
    var t = textoRelatorio(valor);
    return t === '' ? 'Não informado' : t;
}

function nomeTesteRelatorio(chave) {
    return Object.prototype.hasOwnProperty.call(NOMES_TESTES, chave) ? NOMES_TESTES[chave] : String(chave);
}

function testesRealizadosRelatorio(resultados) {
    if (!resultados || typeof resultados !== 'object') return [];
    return Object.keys(resultados).filter(function (chave) {
        return chave !== 'paciente' && chave !== 'testesCompletos' &&
            resultados[chave] !== null && resultados[chave] !== undefined;
    });
}

function registroRelatorio(resultados, chave) {
    var r = resultados ? resultados[chave] : null;
    return r && typeof r === 'object' ? r : null;
}

function historicoExecucoesRelatorio() {
    var h = typeof historicoExecucoes !== 'undefined' ? historicoExecucoes : window.historicoExecucoes;
    return h && typeof h === 'object' ? h : {};
}

function dataHojeRelatorio() {
    return new Date().toLocaleDateString('pt-BR');
}

function doisDigitos(n) {
    return (n < 10 ? '0' : '') + n;
}

// O nome inteiro do arquivo fica bem abaixo do limite do sistema (255 bytes em
// UTF-8): a gravação nativa e o download passam por nomes temporários mais
// longos, e um download repetido ganha " (1)". Acima disso as duas cópias
// falhavam. O nome do paciente é cortado no fim, sem partir um caractere.
var LIMITE_BYTES_NOME_ARQUIVO = 200;

// O começo do nome que cabe em `limiteBytes` de UTF-8: encodeInto só escreve
// caracteres inteiros (metade de par substituto vira U+FFFD, 3 bytes).
function cortarNomeRelatorio(nome, limiteBytes) {
    return nome.slice(0, new TextEncoder().encodeInto(nome, new Uint8Array(Math.max(0, limiteBytes))).read);
}

// QOA2.3_<NOME>_<aaaammddhhmm>.pdf. Os caracteres que separam ou reservam caminhos
// viram "_", para que nenhum nome grave fora da pasta da aplicação.
function nomeArquivoRelatorio(paciente, agora) {
    agora = agora || new Date();
    var nome = paciente && paciente.nome !== undefined && paciente.nome !== null && paciente.nome !== ''
        ? textoRelatorio(paciente.nome) : 'PACIENTE';
    nome = nome.replace(/\s+/g, '_').replace(/[\\\/:*?"<>|\u0000-\u001f\u007f]/g, '_').toUpperCase();
    var carimbo = agora.getFullYear() + doisDigitos(agora.getMonth() + 1) + doisDigitos(agora.getDate()) +
        doisDigitos(agora.getHours()) + doisDigitos(agora.getMinutes());
    var prefixo = 'QOA2.3_';
    var sufixo = '_' + carimbo + '.pdf';
    nome = cortarNomeRelatorio(nome, LIMITE_BYTES_NOME_ARQUIVO - prefixo.length - sufixo.length);
    return prefixo + nome + sufixo;
}

function classificarTaxaRelatorio(taxa) {
    if (taxa < 60) return 'Baixo';
    if (taxa > 85) return 'Superior';
    return 'Normal';
}

function corStatusRelatorio(status) {
    var situacao = status === ROTULO_INTERROMPIDO ? SITUACAO_INTERROMPIDO : situacaoDoStatus(status);
    if (situacao === SITUACAO_NAO_APLICADO) return '#ff9800';
    if (situacao === SITUACAO_INTERROMPIDO) return '#f44336';
    return '#2e7d32';
}

// O status impresso: o gravado, exceto o "CONCLUÍDO" que o fim do teste grava depois de
// uma parada ou de um pulo, que não é uma aplicação completa.
function statusImpressoRelatorio(r) {
    var status = r.statusTeste ? textoRelatorio(r.statusTeste) : 'CONCLUÍDO';
    return interrompidoNoProprioFim(r) ? ROTULO_INTERROMPIDO : status;
}

var COR_NAO_APLICADO_RELATORIO = '#999999';
var COR_INTERROMPIDO_RELATORIO = '#f44336';

// Uma rede atencional, no PDF e no pedido à IA: os testes da rede que foram aplicados e a
// média das taxas deles (taxa ausente conta 0); índice null sem nenhum.
function redeAtencionalRelatorio(resultados, chaves) {
    return redeAplicada(resultados, chaves, function (r) { return numeroRelatorio(r.taxaAcerto); });
}

// A linha de cada rede nomeia só os testes cujas taxas fazem o seu índice: a executiva
// só com a alternada aplicada diz "Alternada", não "Dividida + Alternada".
function calcularRedesRelatorio(resultados) {
    function rede(chaves, campos) {
        var r = redeAtencionalRelatorio(resultados, chaves);
        campos.indice = r.indice;
        campos.testes = r.chaves.map(nomeTesteRelatorio).join(' + ');
        return campos;
    }
    return [
        rede(CHAVES_REDE_ORIENTACAO, { rede: 'ORIENTACAO', correlato: 'Parietal posterior, Colliculo superior',
          forte: 'Rede de Orientacao (foco e selecao)',
          fraca: 'Rede de Orientacao (dificuldade em direcionar e manter foco)' }),
        rede(CHAVES_REDE_EXECUTIVA, { rede: 'EXECUTIVA', correlato: 'Cortex pre-frontal, Cingulado anterior',
          forte: 'Rede Executiva (flexibilidade e controle)',
          fraca: 'Rede Executiva (dificuldade em alternar e dividir atencao)' }),
        rede(CHAVES_REDE_VIGILANCIA, { rede: 'VIGILANCIA', correlato: 'Locus coeruleus, Hemisferio direito',
          forte: 'Rede de Vigilancia (sustentacao ao longo do tempo)',
          fraca: 'Rede de Vigilancia (fadiga e queda de desempenho ao longo do tempo)' })
    ];
}

function classificarRedeRelatorio(indice) {
    if (indice >= 85) return 'PRESERVADA';
    if (indice >= 70) return 'ADEQUADA';
    if (indice >= 50) return 'LIMITROFE';
    return 'COMPROMETIDA';
}

function corRedeRelatorio(indice) {
    if (indice >= 70) return '#2e7d32';
    if (indice >= 50) return '#ff9800';
    return '#dc3545';
}

var TEXTO_NAO_APLICADO_RELATORIO = 'Teste não aplicado: a tela foi pulada sem que o teste começasse; não há resultado medido.';
var TEXTO_INTERROMPIDO_RELATORIO = 'Teste interrompido pelo operador antes do fim: contagens brutas até a interrupção, sem taxa, classificação ou índice.';

function linhasInterrompidoRelatorio(chave, r) {
    return [TEXTO_INTERROMPIDO_RELATORIO].concat(
        linhasContagensBrutas(chave, r, function (rotulo) { return rotulo; }, textoRelatorio));
}

// As linhas do bloco de um teste: as de uma aplicação completa, ou o aviso de que o teste
// não foi aplicado, ou as contagens brutas de uma aplicação interrompida.
function linhasBlocoRelatorio(chave, r) {
    var situacao = situacaoAplicacao(r);
    if (situacao === SITUACAO_NAO_APLICADO) return [TEXTO_NAO_APLICADO_RELATORIO];
    if (situacao === SITUACAO_INTERROMPIDO) return linhasInterrompidoRelatorio(chave, r);
    return linhasTesteRelatorio(chave, r);
}

function linhasTesteRelatorio(chave, r) {
    var c = campoRelatorio;
    switch (chave) {
        case 'concentrada':
            return [
                'Acertos: ' + c(r.acertos) + ' | Erros: ' + c(r.erros) + ' | Omissões: ' + c(r.omissoes),
                'Taxa de Acerto: ' + textoArredondado(r.taxaAcerto, 1) + '% | Tempo Médio: ' + textoArredondado(r.tempoMedio, 0) + 'ms',
                'Total de Tentativas: ' + c(r.totalTentativas)
            ];
        case 'seletiva':
            return [
                'Acertos: ' + c(r.acertos) + ' | Erros: ' + c(r.erros) + ' | Omissões: ' + c(r.omissoes),
                'Taxa de Acerto: ' + textoArredondado(r.taxaAcerto, 1) + '% | Tempo Médio: ' + c(r.tempoMedio) + 'ms',
                'Total de Leões: ' + c(r.totalLeoes) + ' | Duração: ' + c(r.duracaoTeste) + 's',
                'Preferência Quadrante: ' + c(r.quadrantePreferido, 'Equilibrada') + ' | Vigilância: ' + c(r.vigilancia, 'Normal')
            ];
        case 'dividida':
            return [
                'Acertos Visuais: ' + c(r.acertosVisuais) + ' | Erros Visuais: ' + c(r.errosVisuais) + ' | Omissões Visuais: ' + c(r.omissoesVisuais),
                'Acertos Auditivos: ' + c(r.acertosAuditivos) + ' | Erros Auditivos: ' + c(r.errosAuditivos) + ' | Omissões Auditivas: ' + c(r.omissoesAuditivas),
                'Total: ' + (numeroRelatorio(r.acertosVisuais) + numeroRelatorio(r.acertosAuditivos)) + ' acertos | ' +
                    (numeroRelatorio(r.errosVisuais) + numeroRelatorio(r.errosAuditivos)) + ' erros | ' +
                    (numeroRelatorio(r.omissoesVisuais) + numeroRelatorio(r.omissoesAuditivas)) + ' omissões',
                'Taxa de Acerto: ' + textoArredondado(r.taxaAcerto, 1) + '% | Tempo Médio: ' + textoArredondado(r.tempoMedio, 0) + 'ms'
            ];
        case 'alternada':
            return [
                'Acertos: ' + c(r.acertos) + ' | Erros: ' + c(r.erros) + ' | Omissões: ' + c(r.omissoes),
                'Taxa de Acerto: ' + textoArredondado(r.taxaAcerto, 1) + '% | Tempo Médio: ' + textoArredondado(r.tempoMedio, 0) + 'ms',
                'Preferência: ' + c(r.preferencia, 'Não detectada') + ' | Flexibilidade: ' + c(r.flexibilidade, 'Normal')
            ];
        case 'sustentada':
            var linhas = [
                'Acertos: ' + c(r.acertos) + ' | Erros: ' + c(r.erros) + ' | Omissões: ' + c(r.omissoes),
                'Taxa de Acerto: ' + textoArredondado(r.taxaAcerto, 1) + '% | Tempo Médio: ' + textoArredondado(r.tempoMedio, 0) + 'ms',
                'Total de Alvos: ' + c(r.totalAlvos) + ' | Duração: ' + c(r.duracaoTeste) + 's',
                'Negligências: ' + c(r.negligencias) + ' | Impulsividade: ' + c(r.impulsividade)
            ];
            var f = r.fadiga;
            if (f && typeof f === 'object') {
                linhas.push('Índice de Fadiga: ' + c(f.indiceFadiga) + '% (' + c(f.classificacao) + ')');
                linhas.push('Variabilidade Temporal (CV): ' + c(f.variabilidadeTemporal) + '% (' + c(f.classificacaoCV) + ')');
                if (f.pontoRuptura !== null && f.pontoRuptura !== undefined) {
                    linhas.push('Ponto de Ruptura: bloco ' + c(f.pontoRuptura) + ' de ' + c(f.numBlocos));
                }
                if (numeroRelatorio(f.indiceFadiga) > 40) {
                    linhas.push('⚠️ ALERTA: Fadiga acentuada (>40%) - considerar déficit na rede de vigilância (' + CITACAO_FADIGA + ')');
                }
            }
            return linhas;
        default:
            return [];
    }
}

function secaoPacienteRelatorio(paciente) {
    var p = paciente || {};
    var v = informadoRelatorio;
    return [
        { text: 'DADOS DO PACIENTE', style: 'sectionHeader' },
        {
            table: {
                widths: ['25%', '25%', '25%', '25%'],
                body: [
                    [{ text: 'ID: ' + textoRelatorio(p.idTeste), colSpan: 4, alignment: 'center', bold: true, color: '#2e7d32' }, {}, {}, {}],
                    [{ text: 'Nome: ' + v(p.nome), colSpan: 2 }, {}, { text: 'Data: ' + dataHojeRelatorio(), colSpan: 2 }, {}],
                    ['Idade: ' + v(p.idade), 'Sexo: ' + v(p.sexo), 'CPF: ' + v(p.cpf), 'Lateralidade: ' + v(p.lateralidade)],
                    ['Escolaridade: ' + v(p.escolaridade), 'Profissão: ' + v(p.profissao), 'Psicólogo: ' + v(p.nomePsicologo), 'CRP: ' + v(p.crp)],
                    [{ text: 'Email: ' + v(p.email), colSpan: 2 }, {}, { text: 'Telefone: ' + v(p.telefone), colSpan: 2 }, {}]
                ]
            },
            layout: 'lightHorizontalLines',
            margin: [0, 0, 0, 10]
        }
    ];
}

function tabelaResumoRelatorio(resultados, historico) {
    var corpo = [[
        { text: 'Teste', style: 'tableHeader' }, { text: 'Taxa Acerto', style: 'tableHeader' },
        { text: 'Tempo Médio', style: 'tableHeader' }, { text: 'Classificação', style: 'tableHeader' },
        { text: 'Status', style: 'tableHeader' }
    ]];
    ORDEM_TESTES_RELATORIO.forEach(function (chave) {
        var nome = NOMES_TESTES[chave];
        var r = resultados ? resultados[chave] : null;
        if (r === null || r === undefined) {
            corpo.push([nome, '—', '—', '—', { text: 'NÃO REALIZADO', color: '#999999' }]);
            return;
        }
        var status = statusImpressoRelatorio(r);
        var execucoes = historico[chave];
        var textoStatus = Array.isArray(execucoes) && execucoes.length > 0 ? 'REFEITO (' + status + ')' : status;
        var celulaStatus = { text: textoStatus, bold: true, color: corStatusRelatorio(status) };
        var situacao = situacaoAplicacao(r);
        if (situacao !== SITUACAO_APLICADO) {
            // Sem medida: nem taxa, nem tempo, nem classificação; só o que houve com o teste.
            var cor = situacao === SITUACAO_NAO_APLICADO ? COR_NAO_APLICADO_RELATORIO : COR_INTERROMPIDO_RELATORIO;
            corpo.push([nome, '—', '—', { text: rotuloSituacao(r), color: cor }, celulaStatus]);
            return;
        }
        var taxa = numeroRelatorio(r.taxaAcerto);
        var tempo = numeroRelatorio(r.tempoMedio);
        corpo.push([
            nome,
            textoArredondado(taxa, 1) + '%',
            textoArredondado(tempo, 0) + 'ms',
            classificarTaxaRelatorio(taxa),
            celulaStatus
        ]);
    });
    return {
        // A linha de cabeçalho nunca fica sozinha no pé da página.
        table: { headerRows: 1, keepWithHeaderRows: 1, widths: ['25%', '15%', '20%', '20%', '20%'], body: corpo },
        layout: 'lightHorizontalLines',
        margin: [0, 0, 0, 8]
    };
}

function secaoRedesRelatorio(resultados) {
    var redes = calcularRedesRelatorio(resultados).filter(function (r) { return r.indice !== null; });
    if (!redes.length) return [];
    var corpo = [[
        { text: 'Rede Atencional', style: 'tableHeader' }, { text: 'Testes', style: 'tableHeader' },
        { text: 'Indice', style: 'tableHeader' }, { text: 'Classificacao', style: 'tableHeader' },
        { text: 'Correlato Neural', style: 'tableHeader' }
    ]];
    var fortes = [];
    var fracas = [];
    redes.forEach(function (r) {
        var cor = corRedeRelatorio(r.indice);
        corpo.push([
            { text: r.rede, bold: true },
            r.testes,
            { text: textoArredondado(r.indice, 1) + '%', bold: true, color: cor },
            { text: classificarRedeRelatorio(r.indice), color: cor },
            r.correlato
        ]);
        if (r.indice >= 70) fortes.push(r.forte);
        else if (r.indice >= 0 && r.indice < 50) fracas.push(r.fraca);
    });
    var itens = [
        { text: 'PERFIL DE REDES ATENCIONAIS', style: 'sectionHeader' },
        { text: 'Modelo de ' + CITACAO_MODELO_REDES + ' (1990) - Tres redes funcionais', style: 'subtitle', margin: [0, 0, 0, 8] },
        {
            table: { headerRows: 1, keepWithHeaderRows: 1, widths: ['18%', '22%', '12%', '20%', '28%'], body: corpo },
            layout: 'lightHorizontalLines',
            margin: [0, 0, 0, 8]
        }
    ];
    if (fortes.length) {
        itens.push({ text: 'POTENCIALIDADES:', style: 'testTitle', margin: [0, 5, 0, 3], color: '#2e7d32' });
        itens.push({ ul: fortes, margin: [0, 0, 0, 5], color: '#2e7d32' });
    }
    if (fracas.length) {
        itens.push({ text: 'FRAGILIDADES:', style: 'testTitle', margin: [0, 5, 0, 3], color: '#dc3545' });
        itens.push({ ul: fracas, margin: [0, 0, 0, 5], color: '#dc3545' });
    }
    return itens;
}

function secaoLaudoRelatorio(laudoIA) {
    if (!laudoIA || typeof laudoIA !== 'object') return [];
    var itens = [];
    var parecer = textoRelatorio(laudoIA.parecer);
    var estrategia = textoRelatorio(laudoIA.estrategia);
    if (parecer) {
        itens.push({ text: 'ANÁLISE CLÍNICA ASSISTIDA POR IA', style: 'sectionHeader' });
        itens.push({ text: textoJustificadoRelatorio(parecer), alignment: 'justify', margin: [0, 0, 0, 10] });
    }
    if (estrategia) {
        itens.push({ text: 'ESTRATÉGIA DO PACIENTE', style: 'testTitle', margin: [0, 8, 0, 3] });
        itens.push({ text: textoJustificadoRelatorio(estrategia), alignment: 'justify', margin: [0, 0, 0, 10] });
    }
    return itens;
}

// A análise da observadora sobre os registros impressos (ou a análise simulada
// instalada). Sem nenhum teste aplicado não há o que sustente uma sugestão
// diagnóstica: a seção mostra só os alertas.
function secaoObservadoraRelatorio(paciente, resultados) {
    if (typeof obterRelatorioIA !== 'function') return [];
    var rel = obterRelatorioIA(paciente, resultados);
    if (!rel || !Array.isArray(rel.alertas) || rel.alertas.length === 0) return [];
    var alertas = rel.alertas.map(function (a) {
        a = a || {};
        return textoRelatorio(a.teste).toUpperCase() + ' (' + textoRelatorio(a.confianca) + '%): ' + textoRelatorio(a.texto);
    });
    var prob = rel.probabilidades && typeof rel.probabilidades === 'object' ? rel.probabilidades : {};
    var entradas = Object.keys(prob).map(function (chave, i) {
        return { chave: chave, valor: prob[chave], ordem: i };
    });
    entradas.sort(function (a, b) {
        return (numeroRelatorio(b.valor) - numeroRelatorio(a.valor)) || (a.ordem - b.ordem);
    });
    var itens = [
        { text: 'ANÁLISE DA IA OBSERVADORA', style: 'sectionHeader', margin: [0, 20, 0, 10] },
        { text: 'Confiabilidade: ' + textoRelatorio(rel.confianca) + '% | Testes analisados: ' + textoRelatorio(rel.testesAnalisados), style: 'subtitle', margin: [0, 0, 0, 10] },
        { text: 'Alertas Detectados:', style: 'testTitle', margin: [0, 0, 0, 5] },
        { ul: alertas, margin: [0, 0, 0, 10] }
    ];
    if (!algumTesteAplicado(resultados, ORDEM_TESTES_RELATORIO)) return itens;
    return itens.concat([
        { text: 'Diagnóstico Sugerido: ' + textoRelatorio(rel.diagnosticoSugerido), style: 'testTitle', margin: [0, 10, 0, 5] },
        { text: 'Probabilidades Diagnósticas:', style: 'testTitle', margin: [0, 10, 0, 5] },
        { ul: entradas.map(function (e) { return e.chave + ': ' + textoRelatorio(e.valor) + '%'; }), margin: [0, 0, 0, 15] }
    ]);
}

function execucaoFoiMedidaRelatorio(entrada) {
    return situacaoDoStatus(entrada.motivo) === null && testeFoiAplicado(entrada.dados);
}

function secaoExecucoesRelatorio(historico) {
    var chaves = Object.keys(historico).filter(function (chave) {
        return Array.isArray(historico[chave]) && historico[chave].length > 0;
    });
    if (!chaves.length) return [];
    var itens = [{ text: 'HISTÓRICO DE EXECUÇÕES', style: 'sectionHeader', margin: [0, 20, 0, 10] }];
    chaves.forEach(function (chave) {
        itens.push({ text: nomeTesteRelatorio(chave), style: 'testTitle', margin: [0, 10, 0, 5] });
        itens.push({
            ul: historico[chave].map(function (e) {
                e = e || {};
                var linha = 'Execução #' + textoRelatorio(e.execucao) + ': ' + textoRelatorio(e.motivo) +
                    ' (' + textoRelatorio(e.timestamp) + ')';
                // A taxa só de uma aplicação completa; a de um registro pulado ou parcial não é medida.
                if (e.dados && typeof e.dados === 'object' && 'taxaAcerto' in e.dados && execucaoFoiMedidaRelatorio(e)) {
                    linha += ' - Taxa: ' + textoArredondado(e.dados.taxaAcerto, 1) + '%';
                }
                return linha;
            }),
            margin: [0, 0, 0, 10]
        });
    });
    return itens;
}

// Marcas que quebraAntesDeTituloRelatorio lê: um título do conteúdo, e o
// cabeçalho e o rodapé de cada página, que não contam como texto da página.
var MARCA_TITULO = 1;
var MARCA_MOLDURA_PAGINA = 'moldura';
var ESTILOS_TITULO_RELATORIO = ['sectionHeader', 'testTitle', 'subtitle'];

// Um objeto novo a cada página: um cabeçalho fixo o pdfmake copia por JSON,
// e a cópia perde as funções do layout (faixa branca com linhas pretas).
function cabecalhoPaginaRelatorio() {
    return {
        table: {
            widths: ['*'],
            body: [[{
                text: [
                    { text: 'K', color: '#dc3545', fontSize: 24, bold: true },
                    { text: 'Ω', color: '#3498db', fontSize: 24, bold: true },
                    { text: 'V', color: '#6c757d', fontSize: 24, bold: true }
                ],
                alignment: 'center',
                margin: [0, 10, 0, 5],
                headlineLevel: MARCA_MOLDURA_PAGINA
            }]]
        },
        layout: {
            fillColor: function () { return '#2c3e50'; },
            hLineWidth: function () { return 0; },
            vLineWidth: function () { return 0; }
        },
        margin: [0, 0, 0, 20],
        headlineLevel: MARCA_MOLDURA_PAGINA
    };
}

// Um título nunca fica por último no pé da página: quando nada do texto que
// ele abre cabe na mesma página, ele passa para a seguinte junto com esse texto.
function quebraAntesDeTituloRelatorio(no, seguintesNaPagina) {
    if (no.headlineLevel !== MARCA_TITULO || !no.startPosition) return false;
    var pagina = no.startPosition.pageNumber;
    return !seguintesNaPagina.some(function (n) {
        return n.headlineLevel === undefined && n.startPosition && n.startPosition.pageNumber === pagina;
    });
}

function marcarTitulosRelatorio(content) {
    content.forEach(function (item) {
        if (item && ESTILOS_TITULO_RELATORIO.indexOf(item.style) >= 0) item.headlineLevel = MARCA_TITULO;
    });
    return content;
}

// Em texto justificado o pdfmake parte "top-down" e "cor/forma" depois do "-"
// e da "/" e espalha o espaço da linha também entre as partes. Cada palavra
// assim vai inteira (noWrap), com o espaço que a segue; o texto não muda. Uma
// palavra mais longa que uma linha poderia estourar a margem: fica como está.
var MAXIMO_PALAVRA_INTEIRA = 55;

function textoJustificadoRelatorio(texto) {
    var partes = [];
    var inicio = 0;
    var re = /[^\s]*[-\/][^\s]* */g;
    var m;
    while ((m = re.exec(texto)) !== null) {
        if (m[0].replace(/ +$/, '').length > MAXIMO_PALAVRA_INTEIRA) continue;
        if (m.index > inicio) partes.push(texto.slice(inicio, m.index));
        partes.push({ text: m[0], noWrap: true });
        inicio = m.index + m[0].length;
    }
    if (!partes.length) return texto;
    if (inicio < texto.length) partes.push(texto.slice(inicio));
    return partes;
}

// Monta a definição do documento do laudo a partir do armazenamento. `execucoes`
// é o registro de execuções impresso; omitido, o da página.
function montarDocumentoRelatorio(resultados, laudoIA, execucoes) {
    var res = resultados && typeof resultados === 'object' ? resultados : {};
    var paciente = res.paciente && typeof res.paciente === 'object' ? res.paciente : {};
    var historico = execucoes && typeof execucoes === 'object' ? execucoes : historicoExecucoesRelatorio();
    var idTeste = textoRelatorio(window._idTeste);
    var content = [
        { text: 'LAUDO NEUROPSICOLÓGICO', style: 'header', alignment: 'center', margin: [0, 0, 0, 5] },
        { text: 'Qoavelta (QOA 2.3) - Sistema KΩV', style: 'subheader', alignment: 'center', margin: [0, 0, 0, 10] }
    ];
    content = content.concat(secaoPacienteRelatorio(paciente));
    content.push(
        { text: 'DESCRIÇÃO DA BATERIA', style: 'sectionHeader' },
        { text: 'A Qoavelta (QOA 2.3) é um instrumento neuropsicológico que avalia diferentes domínios atencionais através de cinco testes:', margin: [0, 0, 0, 5], headlineLevel: MARCA_TITULO },
        {
            ul: [
                'Atenção Concentrada: Discriminação visual focal',
                'Atenção Seletiva: Vigilância sustentada com distração',
                'Atenção Dividida: Processamento dual visual-auditivo',
                'Atenção Alternada: Flexibilidade cognitiva',
                'Atenção Sustentada: Manutenção da atenção ao longo do tempo'
            ],
            margin: [0, 0, 0, 10]
        },
        { text: 'RESULTADOS - PROTOCOLO QOA 2.3', style: 'sectionHeader' },
        { text: 'Performance por domínio atencional', style: 'subtitle', margin: [0, 0, 0, 5] }
    );
    content.push(tabelaResumoRelatorio(res, historico));
    testesRealizadosRelatorio(res).forEach(function (chave) {
        var r = registroRelatorio(res, chave) || {};
        var titulo = TITULOS_TESTES_RELATORIO[chave] || String(chave).toUpperCase();
        var rotulo = rotuloSituacao(r);
        content.push({ text: rotulo ? titulo + ' — ' + rotulo : titulo, style: 'testTitle', margin: [0, 8, 0, 3] });
        content.push({ ul: linhasBlocoRelatorio(chave, r), margin: [0, 0, 0, 5] });
    });
    content = content.concat(secaoRedesRelatorio(res), secaoLaudoRelatorio(laudoIA),
        secaoObservadoraRelatorio(paciente, res), secaoExecucoesRelatorio(historico));
    content.push(
        { text: 'REFERÊNCIAS BIBLIOGRÁFICAS', style: 'sectionHeader' },
        { text: textoJustificadoRelatorio(REFERENCIAS_RELATORIO.join('\n\n')), fontSize: 8, alignment: 'justify' }
    );
    marcarTitulosRelatorio(content);
    GlifosPDF.limpar(content);   // nada que o Roboto não desenhe (emoji) chega ao PDF

    return {
        pageSize: 'A4',
        pageMargins: [40, 60, 40, 60],
        defaultStyle: { fontSize: 9 },
        header: cabecalhoPaginaRelatorio,
        footer: function (paginaAtual, totalPaginas) {
            return {
                text: idTeste + ' | Relatório QOA 2.3 - Página ' + paginaAtual + ' de ' + totalPaginas,
                alignment: 'center', fontSize: 8, color: '#666666',
                headlineLevel: MARCA_MOLDURA_PAGINA
            };
        },
        pageBreakBefore: quebraAntesDeTituloRelatorio,
        content: content,
        styles: {
            header: { fontSize: 18, bold: true, color: '#2c3e50' },
            subheader: { fontSize: 10, color: '#2c3e50' },
            sectionHeader: { fontSize: 12, bold: true, color: '#2c3e50', margin: [0, 10, 0, 5] },
            subtitle: { fontSize: 8, italics: true, color: '#666666' },
            tableHeader: { bold: true, color: '#2c3e50', fillColor: '#f8f9fa' },
            testTitle: { fontSize: 11, bold: true, color: '#2c3e50' }
        }
    };
}

// O gráfico entra logo antes da tabela-resumo (a primeira tabela com uma linha de cabeçalho).
function inserirGraficoRelatorio(docDefinition, imagem) {
    if (!imagem) return;
    var content = docDefinition.content;
    for (var i = 0; i < content.length; i++) {
        if (content[i] && content[i].table && content[i].table.headerRows === 1) {
            content.splice(i, 0,
                { text: 'Gráfico de Performance por Teste', style: 'subtitle', margin: [0, 10, 0, 10], headlineLevel: MARCA_TITULO },
                { image: imagem, width: 400, alignment: 'center', margin: [0, 0, 0, 8] });
            return;
        }
    }
}

function gerarGraficoPerformance(testesRealizados, resultados) {
    return new Promise(function (resolve, reject) {
        var canvas = document.createElement('canvas');
        canvas.width = 600;
        canvas.height = 300;
        canvas.className = 'grafico-relatorio';
        document.body.appendChild(canvas);
        function removerCanvas() {
            if (canvas.parentNode) canvas.parentNode.removeChild(canvas);
        }
        var grafico;
        try {
            var res = resultados || {};
            // Um teste sem medida fica sem barra, com o que houve com ele sob o nome.
            var valores = testesRealizados.map(function (chave) {
                var r = registroRelatorio(res, chave);
                if (!testeFoiAplicado(r)) return null;
                return numeroRelatorio(r.taxaAcerto);
            });
            var rotulos = testesRealizados.map(function (chave) {
                var rotulo = rotuloSituacao(registroRelatorio(res, chave));
                return rotulo ? [nomeTesteRelatorio(chave), rotulo] : nomeTesteRelatorio(chave);
            });
            grafico = new Chart(canvas, {
                type: 'bar',
                data: {
                    labels: rotulos,
                    datasets: [{
                        label: 'Taxa de Acerto (%)',
                        data: valores,
                        backgroundColor: CORES_BARRAS_RELATORIO.slice(0, valores.length),
                        borderColor: BORDAS_BARRAS_RELATORIO.slice(0, valores.length),
                        borderWidth: 1
                    }]
                },
                options: {
                    animation: false,
                    responsive: false,
                    plugins: {
                        legend: { display: false },
                        title: { display: true, text: 'Performance por Domínio Atencional' }
                    },
                    scales: {
                        y: { beginAtZero: true, min: 0, max: 100, title: { display: true, text: 'Taxa de Acerto (%)' } }
                    }
                }
            });
        } catch (erro) {
            removerCanvas();
            reject(erro);
            return;
        }
        setTimeout(function () {
            try {
                var imagem = canvas.toDataURL('image/png');
                removerCanvas();
                grafico.destroy();
                console.log('✅ Gráfico gerado com sucesso');
                resolve(imagem);
            } catch (erro) {
                console.error('❌ Erro ao gerar gráfico:', erro);
                removerCanvas();
                try { grafico.destroy(); } catch (e) { /* já descartado */ }
                resolve(null);
            }
        }, 500);
    });
}

// Aviso de espera da IA com o botão de pular; termina na resposta, no pulo, em
// 30 s ou quando o programa está saindo (como no pulo: ninguém mais espera pela
// IA, e o relatório sai sem o parecer dentro da saída). Ao terminar, para a
// verificação e o temporizador; uma resposta tardia é ignorada.
function aguardarLaudoIA(paciente, resultados) {
    return new Promise(function (resolve) {
        var aviso = document.createElement('div');
        aviso.id = 'avisoIA';
        var linhas = [
            ['aviso-ia-icone', '🤖'],
            ['aviso-ia-titulo', 'Gerando análise clínica com IA...'],
            ['aviso-ia-nota', 'Isso pode levar até 30 segundos']
        ];
        linhas.forEach(function (l) {
            var div = document.createElement('div');
            div.className = l[0];
            div.textContent = l[1];
            aviso.appendChild(div);
        });
        var botao = document.createElement('button');
        botao.type = 'button';
        botao.id = 'pularIA';
        botao.textContent = 'Pular e gerar PDF sem IA';
        aviso.appendChild(botao);
        document.body.appendChild(aviso);

        var pulou = false;
        var terminado = false;
        botao.addEventListener('click', function () { pulou = true; });

        var verificacao = setInterval(function () {
            if (pulou) {
                console.log('⏭️ Usuário pulou a IA');
                terminar(null);
            }
        }, 200);
        var limite = setTimeout(function () {
            console.warn('⚠️ IA timeout, PDF sai sem laudo IA');
            terminar(null);
        }, 30000);

        function terminar(laudo) {
            if (terminado) return;
            terminado = true;
            clearInterval(verificacao);
            clearTimeout(limite);
            if (aviso.parentNode) aviso.parentNode.removeChild(aviso);
            resolve(laudo && typeof laudo === 'object' ? laudo : null);
        }

        var nativo = window.__NATIVO__;
        if (nativo && nativo.core && typeof nativo.core.whenLeaving === 'function') {
            Promise.resolve(nativo.core.whenLeaving()).then(function () {
                if (terminado) return;
                console.log('⏭️ Programa saindo: PDF sem laudo IA');
                terminar(null);
            }, function () {});
        }

        Promise.resolve()
            .then(function () { return QOAAI.gerarLaudo(paciente, resultados); })
            .then(terminar, function () { terminar(null); });
    });
}

function hospedadoRelatorio() {
    return typeof window.__NATIVO__ !== 'undefined' && window.__NATIVO__ !== null;
}

// Cópia na pasta da aplicação, depois a cópia no caminho escolhido. Uma cópia
// que falha não impede a outra; o PDF é então baixado, e a mensagem diz ao
// operador o que não foi gravado e para onde foi o download.
//
// Da geração dos dados à última gravação é uma operação só, pela qual a saída
// do programa espera. O pdfmake cala um erro na montagem do documento (o
// retorno nunca vem, só fica uma rejeição sem tratamento ou um erro solto):
// esse erro também encerra a operação, e o operador fica sabendo que o PDF não
// foi salvo.
function salvarPDFHospedado(pdf, nomeArquivo, nomePaciente, marca) {
    var descricao = { kind: 'pdf', patient: nomePaciente || '' };
    var fimDaOperacao = null;
    function abrirOperacao() {
        emOperacaoNativa(function () {
            return new Promise(function (resolve) { fimDaOperacao = resolve; });
        }, descricao);
    }
    function encerrarOperacao() {
        if (fimDaOperacao) fimDaOperacao();
        fimDaOperacao = null;
    }
    function pararDeOuvir() {
        window.removeEventListener('unhandledrejection', falhouNaMontagem);
        window.removeEventListener('error', falhouNaMontagem);
    }
    function falhouNaMontagem(evento) {
        pararDeOuvir();
        var motivo = evento && (evento.reason !== undefined ? evento.reason : evento.error || evento.message);
        console.error('❌ Erro ao gerar os dados do PDF:', motivo);
        encerrarOperacao();
        alert('❌ O PDF do relatório não pôde ser gerado e não foi salvo.\n\n' +
            textoRelatorio(motivo && motivo.message !== undefined ? motivo.message : motivo) +
            '\n\nGere o relatório de novo.');
    }
    abrirOperacao();
    window.addEventListener('unhandledrejection', falhouNaMontagem);
    window.addEventListener('error', falhouNaMontagem);
    try {
        pdf.getDataUrl(function (dataUrl) {
            // Os dados vieram: daqui em diante só a gravação encerra a operação
            // (uma nova, se um erro alheio já tinha encerrado a primeira).
            pararDeOuvir();
            if (!fimDaOperacao) abrirOperacao();
            gravarPDFHospedado(pdf, nomeArquivo, dataUrl, marca).then(encerrarOperacao, encerrarOperacao);
        });
    } catch (erro) {
        pararDeOuvir();
        encerrarOperacao();
        throw erro;
    }
}

// Os passos de gravação, com os dados já prontos; a promessa sempre se cumpre.
// Uma cópia gravada conta o PDF dos resultados de `marca` como salvo.
function gravarPDFHospedado(pdf, nomeArquivo, dataUrl, marca) {
    var host = window.__NATIVO__;
    var caminhoBackup = null;
    var caminhoEscolhido = null;
    var falhas = [];
    function falhou(texto) {
        return function (erro) {
            console.error('Erro ao salvar PDF:', erro);
            falhas.push(texto + textoRelatorio(erro && erro.message !== undefined ? erro.message : erro));
        };
    }
    return Promise.resolve()
        .then(function () { return host.core.invoke('salvar_pdf_desktop', { nomeArquivo: nomeArquivo, dataUrl: dataUrl }); })
        .then(function (caminho) {
            caminhoBackup = caminho;
            console.log('✅ PDF backup salvo em: ' + caminho);
        }, falhou('Não foi possível gravar o backup na pasta da aplicação: '))
        .then(function () {
            return host.dialog.save({ defaultPath: nomeArquivo, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
        })
        .then(function (escolhido) {
            if (!escolhido) return null;
            return host.core.invoke('salvar_pdf_path', { path: escolhido, dataUrl: dataUrl }).then(function () {
                caminhoEscolhido = escolhido;
                console.log('✅ PDF salvo em: ' + escolhido);
            }, falhou('Não foi possível salvar em ' + escolhido + ': '));
        }, falhou('Não foi possível abrir a janela Salvar Como: '))
        .then(function () {
            var salvo = '';
            if (caminhoBackup) salvo += '\nBackup: ' + caminhoBackup;
            if (caminhoEscolhido) salvo += '\nSalvar Como: ' + caminhoEscolhido;
            if (salvo) anotarGravacao('pdf', marca);
            if (!falhas.length) {
                alert('PDF salvo!\n' + salvo);
                return;
            }
            var mensagem = (salvo ? 'PDF salvo!\n' + salvo + '\n\n⚠️ ' + falhas.join('\n⚠️ ')
                : '⚠️ Erro ao salvar PDF\n\n' + falhas.join('\n')) +
                '\n\nO PDF foi baixado para a pasta Downloads: ' + nomeArquivo;
            // A operação dura até o lado nativo ter o download.
            var entregue = aguardarDownloadNativo();
            pdf.download(nomeArquivo, function () { alert(mensagem); });
            return entregue;
        })
        .catch(function (erro) {
            console.error('Erro ao salvar PDF:', erro);
            var entregue = aguardarDownloadNativo();
            pdf.download(nomeArquivo);
            return entregue;
        });
}

// `opcoes.historicoExecucoes`: o registro de execuções a imprimir (a reimpressão
// passa o da entrada do histórico); sem ele, o da página.
async function gerarRelatorioPDF(opcoes) {
    try {
        if (!window.resultadosQOA || typeof window.resultadosQOA !== 'object') {
            window.resultadosQOA = { paciente: {} };
        }
        // A referência é tomada uma vez: a reimpressão troca o armazenamento em volta desta chamada.
        var resultados = window.resultadosQOA;
        var paciente = resultados.paciente && typeof resultados.paciente === 'object' ? resultados.paciente : {};

        var testesRealizados = testesRealizadosRelatorio(resultados);
        if (!testesRealizados.length) {
            alert('Nenhum teste foi realizado ainda. Execute pelo menos um teste antes de gerar o relatório.\n\n' +
                'Para testar, use no console:\ngerarDadosSimulados()');
            return;
        }

        console.log('📄 Gerando PDF com dados:', paciente.nome || 'Não definido',
            Object.keys(resultados).filter(function (k) { return k !== 'paciente' && k !== 'testesCompletos'; }));

        var nomeArquivo = nomeArquivoRelatorio(paciente, new Date());

        var laudoIA = null;
        if (typeof QOAAI !== 'undefined' && QOAAI && typeof QOAAI.gerarLaudo === 'function') {
            laudoIA = await aguardarLaudoIA(paciente, resultados);
        }

        var docDefinition = montarDocumentoRelatorio(resultados, laudoIA, opcoes ? opcoes.historicoExecucoes : null);
        // As fontes de reserva (só se algum texto pedir) carregam durante o gráfico.
        var fontes = GlifosPDF.prepararFontes(docDefinition.content);
        var marca = marcaDosResultados(resultados);
        var imagem = await gerarGraficoPerformance(testesRealizados, resultados);
        await fontes;
        inserirGraficoRelatorio(docDefinition, imagem);

        if (typeof pdfMake === 'undefined') throw new Error('pdfmake não carregado');
        var pdf = pdfMake.createPdf(docDefinition);
        if (hospedadoRelatorio()) {
            salvarPDFHospedado(pdf, nomeArquivo, paciente.nome, marca);
        } else {
            pdf.download(nomeArquivo);
        }
    } catch (erro) {
        console.error('❌ Erro ao gerar PDF:', erro);
        alert('⚠️ Erro ao gerar PDF completo. Tentando versão simplificada...\n\nUse: gerarPDFEmergencia()');
    }
}

// Versão reduzida, chamada do console do desenvolvedor; sempre baixa o arquivo.
function gerarPDFEmergencia() {
    var resultados = window.resultadosQOA && typeof window.resultadosQOA === 'object' ? window.resultadosQOA : {};
    var testesRealizados = testesRealizadosRelatorio(resultados);
    if (!testesRealizados.length) {
        alert('Nenhum teste encontrado!');
        return;
    }
    var paciente = resultados.paciente && typeof resultados.paciente === 'object' ? resultados.paciente : {};
    var nomeArquivo = nomeArquivoRelatorio(paciente, new Date());
    var corpo = [[
        { text: 'Teste', bold: true }, { text: 'Taxa Acerto', bold: true }, { text: 'Tempo Médio', bold: true }
    ]];
    testesRealizados.forEach(function (chave) {
        var r = registroRelatorio(resultados, chave) || {};
        if (!testeFoiAplicado(r)) {
            corpo.push([nomeTesteRelatorio(chave), rotuloSituacao(r), '—']);
            return;
        }
        corpo.push([nomeTesteRelatorio(chave), textoArredondado(r.taxaAcerto, 1) + '%', textoArredondado(r.tempoMedio, 0) + 'ms']);
    });
    var docDefinition = {
        pageSize: 'A4',
        pageMargins: [40, 60, 40, 60],
        content: [
            { text: 'LAUDO NEUROPSICOLÓGICO', fontSize: 18, bold: true, alignment: 'center', margin: [0, 0, 0, 10] },
            { text: 'Qoavelta (QOA 2.3)', fontSize: 12, alignment: 'center', margin: [0, 0, 0, 20] },
            { text: 'DADOS DO PACIENTE', fontSize: 14, bold: true, margin: [0, 15, 0, 10] },
            { text: 'Nome: ' + informadoRelatorio(paciente.nome), margin: [0, 5, 0, 5] },
            { text: 'Data: ' + dataHojeRelatorio(), margin: [0, 5, 0, 20] },
            { text: 'RESULTADOS', fontSize: 14, bold: true, margin: [0, 15, 0, 10] },
            { table: { headerRows: 1, widths: ['40%', '30%', '30%'], body: corpo }, layout: 'lightHorizontalLines' }
        ]
    };
    GlifosPDF.prepararFontes(GlifosPDF.limpar(docDefinition.content)).then(function () {
        pdfMake.createPdf(docDefinition).download(nomeArquivo);
        console.log('✅ PDF de emergência gerado!');
    }).catch(function (erro) {
        console.error('❌ Erro ao gerar PDF de emergência:', erro);
    });
}

window.gerarRelatorioPDF = gerarRelatorioPDF;
window.gerarGraficoPerformance = gerarGraficoPerformance;
window.gerarPDFEmergencia = gerarPDFEmergencia;
