// QOA 2.3 — formulario.js
// Formulário do paciente: máscaras de CPF e CRP, campo de gênero, ID do teste,
// idade e os botões "Iniciar Nova Avaliação" e "Iniciar Testes".

var TEXTO_PREENCHA_ID = 'Preencha nome e data de nascimento';

function formatarCPF(cpf) {
    var texto = String(cpf == null ? '' : cpf).replace(/\D/g, '');
    texto = texto.replace(/(\d{3})(\d)/, '$1.$2');
    texto = texto.replace(/(\d{3})(\d)/, '$1.$2');
    texto = texto.replace(/(\d{3})(\d{1,2})$/, '$1-$2');
    return texto;
}

function formatarCRP(crp) {
    var texto = String(crp == null ? '' : crp).replace(/\D/g, '').slice(0, 8);
    texto = texto.replace(/(\d{2})(\d)/, '$1/$2');
    texto = texto.replace(/(\d{2}\/\d{5})(\d)/, '$1-$2');
    return texto;
}

function toggleGeneroInput() {
    var outro = document.getElementById('outro');
    var bloco = document.getElementById('generoInput');
    var campo = document.getElementById('generoEspecifico');
    if (!bloco || !campo) return;
    if (outro && outro.checked) {
        bloco.style.display = 'block';
        campo.required = true;
    } else {
        bloco.style.display = 'none';
        campo.required = false;
        campo.value = '';
    }
}

// Letras do nome sem acentos e sem nada além de A-Z/a-z, em minúsculas.
function letrasDoNome(nome) {
    return String(nome)
        .normalize('NFD')
        .replace(/[\u0300-\u036f]/g, '')
        .replace(/[^A-Za-z]/g, '')
        .toLowerCase();
}

// djb2 com o deslocamento cortado a 32 bits com sinal e a soma mantida inteira,
// para que o mesmo paciente gere sempre o mesmo ID (o histórico reconhece o reteste por ele).
function hashIdTeste(texto) {
    var h = 5381;
    for (var i = 0; i < texto.length; i++) {
        var deslocado = (h * 32) | 0;
        h = deslocado + h + texto.charCodeAt(i);
    }
    return h;
}

function gerarIdTeste() {
    var campoNome = document.getElementById('nome');
    var campoData = document.getElementById('dataNascimento');
    var nome = campoNome ? String(campoNome.value).trim() : '';
    var data = campoData ? String(campoData.value) : '';
    if (nome === '' || data === '') return '';

    var bruto = data + '+' + letrasDoNome(nome).slice(0, 3);
    var id = 'P' + Math.abs(hashIdTeste(bruto)).toString(36).toUpperCase();
    window._idTeste = id;
    return id;
}

function diasNoMesIdade(ano, mes) {
    // mes de 1 a 12; o dia 0 do mês seguinte é o último deste.
    return new Date(ano, mes, 0).getDate();
}

// Lê "YYYY-MM-DD" como data de calendário (sem passar por UTC, que erra um dia no Brasil).
function lerDataNascimentoTexto(texto) {
    var m = /^(\d{4,6})-(\d{2})-(\d{2})$/.exec(String(texto).trim());
    if (!m) return null;
    var ano = parseInt(m[1], 10);
    var mes = parseInt(m[2], 10);
    var dia = parseInt(m[3], 10);
    if (mes < 1 || mes > 12 || dia < 1 || dia > diasNoMesIdade(ano, mes)) return null;
    return { ano: ano, mes: mes, dia: dia };
}

function esconderIdade() {
    var linha = document.getElementById('idadeDisplay');
    if (linha) linha.style.display = 'none';
}

// Anos, meses e dias de uma data de nascimento "YYYY-MM-DD" no dia `dia`
// ({ ano, mes, dia }); null quando a data é ilegível ou posterior a esse dia.
// Não mexe no formulário: também serve a quem lê a idade de um registro guardado.
function idadeNoDia(texto, dia) {
    var nascimento = lerDataNascimentoTexto(texto);
    var anoHoje = dia.ano;
    var mesHoje = dia.mes;
    var diaHoje = dia.dia;

    // Data ilegível ou no futuro: não há idade para contar.
    if (!nascimento ||
        nascimento.ano > anoHoje ||
        (nascimento.ano === anoHoje && (nascimento.mes > mesHoje ||
            (nascimento.mes === mesHoje && nascimento.dia > diaHoje)))) {
        return null;
    }

    var years = anoHoje - nascimento.ano;
    var months = mesHoje - nascimento.mes;
    var days = diaHoje - nascimento.dia;

    if (days < 0) {
        months -= 1;
        var mesAnterior = mesHoje === 1 ? 12 : mesHoje - 1;
        var anoMesAnterior = mesHoje === 1 ? anoHoje - 1 : anoHoje;
        days += diasNoMesIdade(anoMesAnterior, mesAnterior);
        // Aniversário mensal que não existe no mês anterior (ex.: 31 de janeiro em
        // 1º de março): conta-se a partir do último dia daquele mês.
        if (days < 0) days = diaHoje;
    }
    if (months < 0) {
        years -= 1;
        months += 12;
    }
    return { years: years, months: months, days: days };
}

function calcularIdade(dataNascimento) {
    var texto = dataNascimento;
    if (texto === undefined || texto === null || texto === '') {
        var campo = document.getElementById('dataNascimento');
        texto = campo ? campo.value : '';
    }
    if (!texto) {
        esconderIdade();
        return null;
    }

    var hoje = new Date();
    var idade = idadeNoDia(texto, { ano: hoje.getFullYear(), mes: hoje.getMonth() + 1, dia: hoje.getDate() });
    if (!idade) {
        esconderIdade();
        return null;
    }

    var linha = document.getElementById('idadeDisplay');
    if (linha) {
        linha.textContent = 'Idade: ' + idade.years + ' anos, ' + idade.months + ' meses e ' + idade.days + ' dias';
        linha.style.display = 'block';
    }
    return idade;
}

function atualizarId() {
    var campo = document.getElementById('idTeste');
    if (!campo) return;
    var id = gerarIdTeste();
    campo.value = id === '' ? TEXTO_PREENCHA_ID : id;
}

function dataNoFuturo(texto) {
    var data = lerDataNascimentoTexto(texto);
    if (!data) return false;
    var hoje = new Date();
    var a = hoje.getFullYear(), m = hoje.getMonth() + 1, d = hoje.getDate();
    return data.ano > a || (data.ano === a && (data.mes > m || (data.mes === m && data.dia > d)));
}

function iniciarNovaAvaliacao() {
    var painel = document.getElementById('telaPainel');
    var formulario = document.getElementById('telaFormulario');
    if (painel) painel.style.display = 'none';
    if (formulario) formulario.style.display = 'block';
}

function iniciarTestes() {
    var campoNome = document.getElementById('nome');
    var campoData = document.getElementById('dataNascimento');
    var nome = campoNome ? String(campoNome.value) : '';
    var data = campoData ? String(campoData.value) : '';

    if (nome.trim() === '') {
        alert('Preencha o nome.');
        return;
    }
    if (data === '') {
        alert('Preencha a data de nascimento.');
        return;
    }
    // Uma data futura daria idade negativa e a faixa etária errada em todos os testes.
    if (dataNoFuturo(data)) {
        alert('A data de nascimento não pode estar no futuro.');
        return;
    }

    var campoId = document.getElementById('idTeste');
    if (campoId) campoId.value = gerarIdTeste();

    if (typeof capturarDadosPaciente === 'function') {
        capturarDadosPaciente();
    }

    try {
        localStorage.setItem('dataNascimento', data);
        localStorage.setItem('nome', nome);
    } catch (erro) {
        console.warn('⚠️ Não foi possível gravar no armazenamento local:', erro);
    }

    var formulario = document.getElementById('telaFormulario');
    var primeiraTela = document.getElementById('testeConcentrada');
    if (formulario) formulario.style.display = 'none';
    if (primeiraTela) primeiraTela.style.display = 'block';

    if (typeof mostrarBotoesFixos === 'function') {
        mostrarBotoesFixos();
    }
}

(function ligarCamposFormulario() {
    var campoData = document.getElementById('dataNascimento');
    if (campoData) {
        campoData.addEventListener('change', function () { calcularIdade(); });
    }
    var campoCpf = document.getElementById('cpf');
    if (campoCpf) {
        campoCpf.addEventListener('input', function () { campoCpf.value = formatarCPF(campoCpf.value); });
    }
    var campoCrp = document.getElementById('crp');
    if (campoCrp) {
        campoCrp.addEventListener('input', function () { campoCrp.value = formatarCRP(campoCrp.value); });
    }
    var radios = document.querySelectorAll('input[name="sexo"]');
    for (var i = 0; i < radios.length; i++) {
        radios[i].addEventListener('change', toggleGeneroInput);
    }
})();
