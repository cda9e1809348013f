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
