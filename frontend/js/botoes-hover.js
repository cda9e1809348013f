// QOA 2.3 — botoes-hover.js
// Painel lateral que guarda os botões do aplicador fora da vista do paciente:
// fica além da borda esquerda e desliza para dentro com o ponteiro na borda.

var SOMBRA_BOTAO_HOVER = '0 4px 8px rgba(0,0,0,0.3)';
var SOMBRA_BOTAO_HOVER_ATIVA = '0 6px 12px rgba(0,0,0,0.4)';

function estilizarBotaoHover(botao, cor, icone) {
    botao.style.cssText = [
        'width: 60px',
        'height: 60px',
        'border-radius: 50%',
        'border: none',
        'background: ' + cor,
        'color: white',
        'font-size: 24px',
        'cursor: pointer',
        'box-shadow: ' + SOMBRA_BOTAO_HOVER,
        'transition: transform 0.2s ease, box-shadow 0.2s ease',
        'display: flex',
        'align-items: center',
        'justify-content: center'
    ].join('; ') + ';';
    botao.textContent = icone;
    botao.addEventListener('mouseenter', function () {
        botao.style.transform = 'scale(1.1)';
        botao.style.boxShadow = SOMBRA_BOTAO_HOVER_ATIVA;
    });
    botao.addEventListener('mouseleave', function () {
        botao.style.transform = 'scale(1)';
        botao.style.boxShadow = SOMBRA_BOTAO_HOVER;
    });
}

function criarBotaoPDFHover(container) {
    if (document.getElementById('botao-pdf-hover')) return;
    var botao = document.createElement('button');
    botao.type = 'button';
    botao.id = 'botao-pdf-hover';
    botao.onclick = function () {
        if (typeof gerarRelatorioPDF === 'function') gerarRelatorioPDF();
    };
    estilizarBotaoHover(botao, '#9b59b6', '📄');
    container.appendChild(botao);
}

function moverBotoesParaContainer(container) {
    var botoes = [
        { classe: 'botao-parar', cor: '#e74c3c', icone: '🛑', acao: function () { pararTeste(); } },
        { classe: 'botao-bypassar', cor: '#3498db', icone: '⏭️', acao: function () { bypassarTestes(); } },
        { classe: 'botao-voltar', cor: '#f39c12', icone: '⏮️', acao: function () { voltarTeste(); } }
    ];
    for (var i = 0; i < botoes.length; i++) {
        var botao = document.querySelector('.' + botoes[i].classe);
        if (!botao || botao.dataset.moved) continue;
        estilizarBotaoHover(botao, botoes[i].cor, botoes[i].icone);
        botao.onclick = botoes[i].acao;
        botao.dataset.moved = 'true';
        container.appendChild(botao);
    }
    criarBotaoPDFHover(container);
}

function configurarHoverBotoes() {
    if (document.getElementById('area-hover-botoes')) return;

    var area = document.createElement('div');
    area.id = 'area-hover-botoes';
    area.style.cssText = 'position: fixed; left: 0; top: 0; width: 50px; height: 100vh; ' +
        'z-index: 9999; background: transparent; pointer-events: auto;';
    document.body.appendChild(area);

    var container = document.createElement('div');
    container.id = 'container-botoes-hover';
    container.style.cssText = 'position: fixed; left: -80px; top: 50%; transform: translateY(-50%); ' +
        'z-index: 10000; transition: left 0.3s ease; display: flex; flex-direction: column; gap: 10px;';
    document.body.appendChild(container);

    moverBotoesParaContainer(container);

    function entrar() { container.style.left = '10px'; }
    function sair() { container.style.left = '-80px'; }
    area.addEventListener('mouseenter', entrar);
    container.addEventListener('mouseenter', entrar);
    area.addEventListener('mouseleave', sair);
    container.addEventListener('mouseleave', sair);
}
window.configurarHoverBotoes = configurarHoverBotoes;

if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', function () {
        setTimeout(configurarHoverBotoes, 1500);
    });
} else {
    setTimeout(configurarHoverBotoes, 1500);
}
