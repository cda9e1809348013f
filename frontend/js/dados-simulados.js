// QOA 2.3 — dados-simulados.js
// Conjuntos fixos de resultados para experimentar o relatório a partir do
// console do desenvolvedor, sem aplicar os testes. Gravam direto no
// armazenamento (não passam por salvarResultadoTeste, logo a IA observadora
// não os vê).

var TESTES_SIMULADOS = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];

// O armazenamento é sempre procurado no momento do uso (a reimpressão o troca).
function armazenamentoSimulado() {
    if (!window.resultadosQOA || typeof window.resultadosQOA !== 'object') {
        window.resultadosQOA = {};
    }
    return window.resultadosQOA;
}

function sextantesSimulados(valores) {
    return { S1: valores[0], S2: valores[1], S3: valores[2], S4: valores[3], S5: valores[4], S6: valores[5] };
}

function testesCompletosSimulados(valor) {
    var mapa = {};
    TESTES_SIMULADOS.forEach(function (chave) { mapa[chave] = valor; });
    return mapa;
}

// Grava as chaves na ordem dada; chaves já presentes mantêm seu lugar.
function gravarConjuntoSimulado(paciente, registros) {
    var armazenamento = armazenamentoSimulado();
    armazenamento.paciente = paciente;
    TESTES_SIMULADOS.forEach(function (chave) { armazenamento[chave] = registros[chave]; });
    armazenamento.testesCompletos = testesCompletosSimulados(true);
    return armazenamento;
}

function gerarDadosSimulados() {
    console.log('🎭 Gerando dados simulados para teste do PDF...');
    var hoje = new Date();
    var paciente = {
        idTeste: 'PXQT-DEMO',
        nome: 'Fulano de Tal',
        idade: '28 anos, 3 meses e 15 dias',
        idadeAnos: 28,
        sexo: 'Masculino',
        cpf: '123.456.789-00',
        profissao: 'Engenheiro de Software',
        escolaridade: 'Superior Completo',
        lateralidade: 'Destro',
        hipoteseDiagnostica: 'Investigação de possível TDAH - dificuldades de concentração no trabalho',
        nomePsicologo: 'Dra. Fulana de Exemplo',
        crp: 'CRP 06/123456',
        email: 'fulana.exemplo@exemplo.com.br',
        telefone: '(11)98765-4321',
        dataAplicacao: hoje.toLocaleDateString('pt-BR')
    };
    var registros = {
        concentrada: {
            acertos: 52, erros: 6, omissoes: 2, totalTentativas: 60, taxaAcerto: 86.7, tempoMedio: 485,
            variabilidadeRT: 125, temposReacao: [420, 510, 465, 390, 520, 445, 480, 505, 435, 470],
            duracaoTeste: 178, faixaEtaria: 'adulto', diferenciaLinhas: 6, janelaResposta: 1500,
            abandonado: false, statusTeste: 'CONCLUÍDO'
        },
        seletiva: {
            acertos: 28, erros: 4, omissoes: 3, totalLeoes: 31, taxaAcerto: 90.3, tempoMedio: 425,
            temposReacao: [380, 450, 410, 395, 460, 420, 435, 405, 445, 415],
            duracaoTeste: 268, faixaEtaria: 'adulto', intervaloAnimal: 1000,
            quadrantesLeoes: sextantesSimulados([5, 6, 5, 5, 5, 5]),
            acertosPorQuadrante: sextantesSimulados([5, 5, 4, 5, 4, 5]),
            abandonado: false, statusTeste: 'CONCLUÍDO'
        },
        dividida: {
            acertosVisuais: 12, acertosAuditivos: 11, errosVisuais: 2, errosAuditivos: 3,
            omissoesVisuais: 1, omissoesAuditivas: 1, totalAcertos: 23, taxaAcerto: 76.7, tempoMedio: 520,
            duracaoTeste: 298, faixaEtaria: 'adulto', intervaloEstimulo: 2000,
            sextantesDividida: sextantesSimulados([3, 2, 3, 2, 3, 2]),
            acertosPorSextante: sextantesSimulados([2, 2, 3, 2, 2, 1]),
            abandonado: false, statusTeste: 'CONCLUÍDO'
        },
        alternada: {
            acertos: 45, acertosCor: 20, acertosForma: 22, acertosAmbivalentes: 3, erros: 8, omissoes: 5,
            omissoesCor: 2, omissoesForma: 3, totalAlvos: 50, taxaAcerto: 90, tempoMedio: 650,
            totalPares: 300, faixaEtaria: 'adulto', intervalo: 1000,
            abandonado: false, statusTeste: 'CONCLUÍDO'
        },
        sustentada: {
            acertos: 85, erros: 7, omissoes: 12, totalAlvos: 97, taxaAcerto: 87.6, tempoMedio: 445,
            duracaoTeste: 598, negligencias: 3, impulsividade: 7, faixaEtaria: 'adulto',
            sextantes: {
                S1: { acertos: 15, omissoes: 2, negligencias: 1, alvos: 17 },
                S2: { acertos: 14, omissoes: 2, negligencias: 0, alvos: 16 },
                S3: { acertos: 14, omissoes: 2, negligencias: 1, alvos: 16 },
                S4: { acertos: 14, omissoes: 2, negligencias: 0, alvos: 16 },
                S5: { acertos: 14, omissoes: 2, negligencias: 1, alvos: 16 },
                S6: { acertos: 14, omissoes: 2, negligencias: 0, alvos: 16 }
            },
            abandonado: false, statusTeste: 'CONCLUÍDO'
        }
    };
    gravarConjuntoSimulado(paciente, registros);

    if (typeof simularAnaliseIA === 'function') {
        simularAnaliseIA();
    }
    console.log('✅ Dados simulados gerados com sucesso!');
    console.log('📊 Dados disponíveis:', window.resultadosQOA);
}

// Registro de paciente curto dos perfis TDAH e superior (sem idTeste).
function pacienteSimuladoCurto(campos) {
    var agora = new Date();
    return {
        nome: campos.nome,
        idade: campos.idade,
        sexo: campos.sexo,
        profissao: campos.profissao,
        escolaridade: campos.escolaridade,
        lateralidade: campos.lateralidade,
        hipotese: campos.hipotese,
        psicologo: campos.psicologo,
        crp: campos.crp,
        data: agora.toLocaleDateString('pt-BR'),
        hora: agora.toLocaleTimeString('pt-BR')
    };
}

// Registros curtos: v é a lista de valores na ordem dos campos de cada teste.
function registrosSimuladosCurtos(v) {
    var concluido = function (registro) {
        registro.abandonado = false;
        registro.statusTeste = 'CONCLUÍDO';
        return registro;
    };
    return {
        concentrada: concluido({
            acertos: v.concentrada[0], erros: v.concentrada[1], omissoes: v.concentrada[2],
            totalTentativas: v.concentrada[3], taxaAcerto: v.concentrada[4], tempoMedio: v.concentrada[5],
            variabilidadeRT: v.concentrada[6], temposReacao: v.concentrada[7], duracaoTeste: v.concentrada[8]
        }),
        seletiva: concluido({
            acertos: v.seletiva[0], erros: v.seletiva[1], omissoes: v.seletiva[2], totalLeoes: v.seletiva[3],
            taxaAcerto: v.seletiva[4], tempoMedio: v.seletiva[5], temposReacao: v.seletiva[6],
            duracaoTeste: v.seletiva[7]
        }),
        dividida: concluido({
            acertosVisuais: v.dividida[0], acertosAuditivos: v.dividida[1], totalAcertos: v.dividida[2],
            taxaAcerto: v.dividida[3], tempoMedio: v.dividida[4], duracaoTeste: v.dividida[5]
        }),
        alternada: concluido({
            acertos: v.alternada[0], erros: v.alternada[1], omissoes: v.alternada[2], totalAlvos: v.alternada[3],
            taxaAcerto: v.alternada[4], tempoMedio: v.alternada[5]
        }),
        sustentada: concluido({
            acertos: v.sustentada[0], erros: v.sustentada[1], omissoes: v.sustentada[2],
            totalAlvos: v.sustentada[3], taxaAcerto: v.sustentada[4], tempoMedio: v.sustentada[5],
            duracaoTeste: v.sustentada[6], negligencias: v.sustentada[7], impulsividade: v.sustentada[8],
            fadigaDetectada: v.sustentada[9], quadrantes: v.sustentada[10]
        })
    };
}

// Os dois conjuntos curtos: abertura e fecho no console, paciente e valores dos registros.
var CONJUNTO_TDAH_SIMULADO = {
    abertura: '🎭 Gerando dados simulados com perfil TDAH...',
    fecho: '✅ Dados simulados TDAH gerados com sucesso!',
    paciente: {
        nome: 'Beltrana de Tal',
        idade: 24,
        sexo: 'Feminino',
        profissao: 'Estudante Universitária',
        escolaridade: 'Superior Incompleto',
        lateralidade: 'Destra',
        hipotese: 'Suspeita de TDAH - dificuldades acadêmicas e desatenção',
        psicologo: 'Dr. Beltrano de Exemplo',
        crp: 'CRP 05/654321'
    },
    valores: {
        concentrada: [38, 15, 7, 60, 63.3, 720, 280, [650, 820, 590, 750, 680, 900, 620, 780, 710, 850], 180],
        seletiva: [18, 12, 8, 26, 69.2, 580, [520, 640, 590, 610, 570, 650, 580, 620, 560, 600], 270],
        dividida: [8, 7, 15, 50, 680, 300],
        alternada: [28, 18, 12, 40, 70, 850],
        sustentada: [45, 18, 25, 70, 64.3, 520, 600, 12, 18, true, { Q1: 8, Q2: 15, Q3: 12, Q4: 10 }]
    }
};

var CONJUNTO_SUPERIOR_SIMULADO = {
    abertura: '🎭 Gerando dados simulados com desempenho superior...',
    fecho: '✅ Dados simulados SUPERIOR gerados com sucesso!',
    paciente: {
        nome: 'Dr. Sicrano de Tal',
        idade: 35,
        sexo: 'Masculino',
        profissao: 'Médico Neurologista',
        escolaridade: 'Pós-graduação',
        lateralidade: 'Destro',
        hipotese: 'Avaliação de controle - profissional da área médica',
        psicologo: 'Dra. Sicrana de Exemplo',
        crp: 'CRP 04/112233'
    },
    valores: {
        concentrada: [58, 2, 0, 60, 96.7, 380, 45, [360, 390, 375, 385, 370, 395, 365, 380, 375, 385], 180],
        seletiva: [32, 1, 0, 33, 97, 350, [330, 360, 345, 355, 340, 365, 335, 350, 345, 355], 270],
        dividida: [14, 13, 27, 90, 420, 300],
        alternada: [48, 2, 1, 51, 94.1, 480],
        sustentada: [95, 2, 3, 98, 96.9, 385, 600, 1, 2, false, { Q1: 24, Q2: 24, Q3: 23, Q4: 24 }]
    }
};

// Cada chamada grava cópias novas (com a data e a hora do momento): mudar um
// registro no armazenamento nunca altera o conjunto para a próxima vez.
function gravarConjuntoCurto(conjunto) {
    console.log(conjunto.abertura);
    var valores = JSON.parse(JSON.stringify(conjunto.valores));
    gravarConjuntoSimulado(pacienteSimuladoCurto(conjunto.paciente), registrosSimuladosCurtos(valores));
    console.log(conjunto.fecho);
}

function gerarDadosSimuladosTDAH() {
    gravarConjuntoCurto(CONJUNTO_TDAH_SIMULADO);
}

function gerarDadosSimuladosSuperior() {
    gravarConjuntoCurto(CONJUNTO_SUPERIOR_SIMULADO);
}

// Troca o armazenamento inteiro por um vazio; uma análise simulada instalada continua.
function limparDadosSimulados() {
    var vazio = {
        paciente: {
            nome: '', idade: 0, sexo: '', profissao: '', escolaridade: '', lateralidade: '',
            hipotese: '', psicologo: '', crp: '', data: '', hora: ''
        }
    };
    TESTES_SIMULADOS.forEach(function (chave) { vazio[chave] = null; });
    vazio.testesCompletos = testesCompletosSimulados(false);
    window.resultadosQOA = vazio;
    console.log('🧹 Dados simulados limpos!');
}

window.gerarDadosSimulados = gerarDadosSimulados;
window.gerarDadosSimuladosTDAH = gerarDadosSimuladosTDAH;
window.gerarDadosSimuladosSuperior = gerarDadosSimuladosSuperior;
window.limparDadosSimulados = limparDadosSimulados;

console.log('🎭 Sistema de dados simulados carregado!');
console.log('📋 Funções disponíveis:');
console.log('  • gerarDadosSimulados() - Perfil normal');
console.log('  • gerarDadosSimuladosTDAH() - Perfil TDAH');
console.log('  • gerarDadosSimuladosSuperior() - Perfil superior');
console.log('  • limparDadosSimulados() - Limpa dados');
