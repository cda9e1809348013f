// QOA 2.3 — validacao-campos.js
// Máscara do telefone e verificações de email e telefone ao sair do campo.
// As verificações só marcam o campo (borda vermelha e a mensagem logo abaixo
// dele); não impedem o início dos testes.

var EXEMPLO_EMAIL = 'psicologo@exemplo.com';
var REGEX_EMAIL = /^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$/;
var REGEX_TELEFONE = /^\([0-9]{2}\)[0-9]{4,5}-[0-9]{4}$/;

function campoDoEvento(evento, id) {
    if (evento && evento.target && evento.target.nodeType === 1) return evento.target;
    return document.getElementById(id);
}

function mascaraTelefone(texto) {
    var d = String(texto == null ? '' : texto).replace(/\D/g, '');
    var n = d.length;
    if (n === 0) return '';
    if (n <= 2) return '(' + d;
    if (n <= 6) return '(' + d.slice(0, 2) + ')' + d.slice(2);
    if (n <= 10) return '(' + d.slice(0, 2) + ')' + d.slice(2, 6) + '-' + d.slice(6);
    if (n === 11) return '(' + d.slice(0, 2) + ')' + d.slice(2, 7) + '-' + d.slice(7);
    return d;
}

function formatarTelefone(evento) {
    var campo = campoDoEvento(evento, 'telefone');
    if (!campo) return;
    campo.value = mascaraTelefone(campo.value);
}

// A mensagem de validade sozinha não aparece (o formulário nunca é enviado):
// o campo ganha a marca e a mensagem num bloco logo abaixo; texto vazio limpa.
function marcarCampo(campo, mensagem) {
    campo.setCustomValidity(mensagem);
    var idAviso = campo.id + 'Aviso';
    var aviso = document.getElementById(idAviso);
    if (mensagem && !aviso) {
        aviso = document.createElement('div');
        aviso.id = idAviso;
        aviso.className = 'aviso-campo-invalido';
        aviso.setAttribute('role', 'alert');
        campo.insertAdjacentElement('afterend', aviso);
        campo.setAttribute('aria-describedby', idAviso);
    }
    campo.classList.toggle('campo-invalido', !!mensagem);
    campo.setAttribute('aria-invalid', mensagem ? 'true' : 'false');
    if (aviso) {
        aviso.textContent = mensagem;
        aviso.hidden = !mensagem;
    }
}

function validarEmail(evento) {
    var campo = campoDoEvento(evento, 'email');
    if (!campo) return;
    var valor = campo.value;
    marcarCampo(campo, valor !== '' && !REGEX_EMAIL.test(valor)
        ? 'Por favor, insira um email válido (ex: ' + EXEMPLO_EMAIL + ')'
        : '');
}

function validarTelefone(evento) {
    var campo = campoDoEvento(evento, 'telefone');
    if (!campo) return;
    var valor = campo.value;
    marcarCampo(campo, valor !== '' && !REGEX_TELEFONE.test(valor)
        ? 'Por favor, insira um telefone válido (ex: (11)99999-9999)'
        : '');
}

document.addEventListener('DOMContentLoaded', function () {
    var telefone = document.getElementById('telefone');
    var email = document.getElementById('email');
    if (telefone) {
        telefone.addEventListener('input', formatarTelefone);
        telefone.addEventListener('blur', validarTelefone);
    }
    if (email) {
        email.addEventListener('blur', validarEmail);
    }
});
