// QOA 2.3 — botoes-controle.js
// Botões de controle (parar, pular, voltar), "Próximo Teste", registros parciais,
// marcação de telas puladas ("BYPASSADO") e o histórico de execuções.
// As variáveis dos testes são lidas pelo nome no momento do clique: os testes
// podem ainda não existir, e cada leitura tolera a ausência.

const ordemTelas = ['testeConcentrada', 'testeSeletiva', 'testeDividida', 'paginaTesteAlternado', 'testeSustentada'];
// Chave, botão de início, quadro, flag e parada de cada tela vêm da tabela dos cinco testes
// (TestesComum.TESTES), lida no momento do uso: este script carrega antes dela.
function testesDaBateria() {
    return TestesComum.TESTES;
}

function chaveDaTela(posicao) {
    return testesDaBateria()[posicao].chave;
}

var _quadrosIniciais = {};

window.historicoExecucoes = window.historicoExecucoes || {};
window._testesNavegadosSemIniciar = window._testesNavegadosSemIniciar || [];

// Global de um teste, lida no momento do uso; o script do teste pode não ter carregado.
function lerGlobalTeste(nome) {
    return nome ? window[nome] : undefined;
}

function resultadoArmazenadoDe(nomeTeste) {
    var armazenamento = window.resultadosQOA;
    return armazenamento ? armazenamento[nomeTeste] : undefined;
}

// Uma falha numa camada de salvarResultadoTeste (o observador, por exemplo) não pode
// impedir o registro no histórico nem a parada do teste.
function guardarResultado(nomeTeste, dados) {
    try {
        salvarResultadoTeste(nomeTeste, dados);
    } catch (erro) {
        console.error('❌ Erro ao salvar resultado de ' + nomeTeste + ':', erro);
    }
}

function registrarExecucao(nomeTeste, motivo, dados) {
    var log = window.historicoExecucoes;
    if (!log[nomeTeste]) log[nomeTeste] = [];
    var lista = log[nomeTeste];
    var entrada = {
        execucao: lista.length + 1,
        motivo: motivo,
        timestamp: new Date().toLocaleString('pt-BR'),
        dados: dados
    };
    lista.push(entrada);
    console.log('📝 ' + nomeTeste + ': execução #' + entrada.execucao + ' registrada (' + motivo + ')');
}

function marcarBypassados() {
    var lista = window._testesNavegadosSemIniciar;
    if (!lista) return;
    for (var i = 0; i < lista.length; i++) {
        var chave = lista[i];
        if (resultadoArmazenadoDe(chave)) continue;
        if (typeof salvarResultadoTeste === 'function') {
            guardarResultado(chave, {
                statusTeste: 'BYPASSADO',
                abandonado: true,
                acertos: 0,
                erros: 0,
                omissoes: 0,
                taxaAcerto: 0,
                tempoMedio: 0
            });
        }
        registrarExecucao(chave, 'BYPASSADO', resultadoArmazenadoDe(chave));
        console.log('⏭️ ' + chave + ' marcado como BYPASSADO');
    }
    window._testesNavegadosSemIniciar = [];
}
window.marcarBypassados = marcarBypassados;

// O registro parcial sai da mesma pontuação que o fim do teste usa; null quando não houve
// progresso. Com `mesmoSemProgresso` o registro é montado de qualquer forma (teste abandonado
// em tela oculta, ou um teste que não grava nada seu depois da parada).
function montarRegistroParcial(nomeTeste, motivo, mesmoSemProgresso) {
    var t = TestesComum.teste(nomeTeste);
    return t ? t.registroParcial(motivo, mesmoSemProgresso) : null;
}

function salvarDadosParciais(nomeTeste, motivo, mesmoSemProgresso) {
    if (typeof salvarResultadoTeste !== 'function') return;
    motivo = motivo || 'PARADO';
    var parcial = montarRegistroParcial(nomeTeste, motivo, !!mesmoSemProgresso);
    if (!parcial) return;
    guardarResultado(nomeTeste, parcial.registro);
    console.log('💾 ' + nomeTeste + ': ' + parcial.contagem + ' (' + motivo + ')');
    registrarExecucao(nomeTeste, motivo, resultadoArmazenadoDe(nomeTeste));
}

function testeEstaRodando(nomeTeste) {
    var t = TestesComum.teste(nomeTeste);
    return !!t && lerGlobalTeste(t.flag) === true;
}

function executarParadaDoTeste(nomeTeste) {
    var t = TestesComum.teste(nomeTeste);
    if (!t) return;
    if (!t.parar) {
        // Sem função de parada (alternada): o laço do teste termina ao ver a flag falsa.
        window[t.flag] = false;
        return;
    }
    var parar = lerGlobalTeste(t.parar);
    if (typeof parar === 'function') parar();
}

// Testes já parados cuja flag ainda não caiu (a parada da alternada e da sustentada
// termina no próximo passo do teste); evita parar duas vezes a mesma execução.
var _testesJaParados = {};

function pararTesteNomeado(nomeTeste, motivo, mesmoSemProgresso) {
    _testesJaParados[nomeTeste] = true;
    console.log('🛑 Parando ' + nomeTeste + '...');
    var t = TestesComum.teste(nomeTeste);
    // O fim que o teste ainda grava depois da parada fica marcado como interrompido.
    if (t) TestesComum.marcarInterrupcao(t.tela);
    salvarDadosParciais(nomeTeste, motivo, mesmoSemProgresso);
    executarParadaDoTeste(nomeTeste);
}

function pararTesteAtivo(motivo) {
    if (motivo === undefined) motivo = 'PARADO';
    var testes = testesDaBateria();
    for (var i = 0; i < testes.length; i++) {
        if (testeEstaRodando(testes[i].chave)) {
            // Um teste cuja parada é definitiva não grava nada depois dela: o registro
            // parcial fica mesmo sem respostas, para que a chave diga que foi deixado.
            pararTesteNomeado(testes[i].chave, motivo, !!testes[i].paradaFinal);
            return true;
        }
    }
    return false;
}

function detectarTelaAtual() {
    for (var i = 0; i < ordemTelas.length; i++) {
        var el = document.getElementById(ordemTelas[i]);
        if (el && el.offsetParent !== null) {
            return { id: ordemTelas[i], nome: chaveDaTela(i) };
        }
    }
    return null;
}

function definirExibicaoTela(id, visivel) {
    var el = document.getElementById(id);
    if (el) el.style.display = visivel ? 'block' : 'none';
    // Uma tela nova é lida do alto: título e botão de início à vista.
    if (el && visivel) window.scrollTo(0, 0);
}

function pararTeste() {
    if (!pararTesteAtivo('PARADO')) {
        console.log('Nenhum teste ativo encontrado');
        return;
    }
    var atual = detectarTelaAtual();
    if (!atual) return;
    var pos = ordemTelas.indexOf(atual.id);
    if (pos >= 0 && pos < ordemTelas.length - 1) {
        criarBotaoProximoTeste(atual.id, ordemTelas[pos + 1]);
    }
}

function bypassarTestes() {
    var parou = pararTesteAtivo('ABANDONADO');
    var atual = detectarTelaAtual();
    if (!atual) {
        console.log('Nenhuma tela de teste ativa');
        return;
    }
    var pos = ordemTelas.indexOf(atual.id);
    if (pos === ordemTelas.length - 1) {
        console.log('⚠️ Último teste da bateria alcançado');
        alert('Este é o último teste da bateria. Use o botão 📄 (roxo) para gerar o relatório PDF.');
        return;
    }
    var lista = window._testesNavegadosSemIniciar;
    if (!Array.isArray(lista)) lista = window._testesNavegadosSemIniciar = [];
    if (!parou && !resultadoArmazenadoDe(atual.nome) && lista.indexOf(atual.nome) === -1) {
        lista.push(atual.nome);
        console.log('🔀 ' + atual.nome + ' navegado sem iniciar (será BYPASSADO se próximo iniciar)');
    }
    var proxima = ordemTelas[pos + 1];
    definirExibicaoTela(atual.id, false);
    definirExibicaoTela(proxima, true);
    console.log('⏭️ ' + atual.nome + ' → ' + proxima);
    mostrarBotoesNavegacao();
}

function voltarTeste() {
    pararTesteAtivo('ABANDONADO');
    var atual = detectarTelaAtual();
    if (!atual) return;
    var pos = ordemTelas.indexOf(atual.id);
    if (pos <= 0) {
        console.log('Primeiro teste - não há anterior');
        return;
    }
    var anterior = ordemTelas[pos - 1];
    var chaveAnterior = chaveDaTela(pos - 1);
    definirExibicaoTela(atual.id, false);
    definirExibicaoTela(anterior, true);

    var armazenado = resultadoArmazenadoDe(chaveAnterior);
    if (armazenado) {
        registrarExecucao(chaveAnterior, 'SERA_REFEITO', armazenado);
        window.resultadosQOA[chaveAnterior] = null;
        console.log('🔄 ' + chaveAnterior + ' será refeito do zero');
        prepararRefazerTeste(chaveAnterior);
    }
    console.log('⏮️ ' + atual.nome + ' → ' + anterior);
    mostrarBotoesNavegacao();
}

// Um teste esvaziado pelo "voltar" pode ser feito de novo: o quadro volta ao estado
// do carregamento da página e o botão de início reaparece; a função de início do
// teste zera os contadores dele. Os elementos originais do quadro são mantidos
// (não clonados), pois os testes podem guardar referências a eles.
function prepararRefazerTeste(nomeTeste) {
    var t = TestesComum.teste(nomeTeste);
    // Uma execução parada que ainda terminaria (alternada, sustentada) não guarda mais nada.
    TestesComum.descartarExecucao(t.tela);
    var quadro = document.getElementById(t.quadro);
    var inicial = _quadrosIniciais[nomeTeste];
    if (quadro && inicial) {
        var filhos = Array.prototype.slice.call(quadro.childNodes);
        for (var i = 0; i < filhos.length; i++) {
            if (inicial.elementos.indexOf(filhos[i]) === -1) quadro.removeChild(filhos[i]);
        }
        restaurarEstilo(quadro, inicial.estilo);
        for (var j = 0; j < inicial.elementos.length; j++) {
            var el = inicial.elementos[j];
            if (inicial.vazios[j]) {
                while (el.firstChild) el.removeChild(el.firstChild);
            }
            restaurarEstilo(el, inicial.estilos[j]);
            quadro.appendChild(el);
        }
    }
    var tela = document.getElementById(t.tela);
    var proximo = document.getElementById('proximoTesteDinamico');
    if (proximo && tela && tela.contains(proximo)) proximo.remove();
    var botao = document.getElementById(t.botaoInicio);
    if (botao) botao.style.display = 'block';
}

function restaurarEstilo(el, estilo) {
    if (estilo === null) el.removeAttribute('style');
    else el.setAttribute('style', estilo);
}

function guardarQuadrosIniciais() {
    var testes = testesDaBateria();
    for (var i = 0; i < testes.length; i++) {
        var chave = testes[i].chave;
        if (_quadrosIniciais[chave]) continue;
        var quadro = document.getElementById(testes[i].quadro);
        if (!quadro) continue;
        var elementos = Array.prototype.slice.call(quadro.children);
        _quadrosIniciais[chave] = {
            estilo: quadro.getAttribute('style'),
            elementos: elementos,
            estilos: elementos.map(function (el) { return el.getAttribute('style'); }),
            vazios: elementos.map(function (el) { return el.childNodes.length === 0; })
        };
    }
}

function mostrarBotoesNavegacao() {
    var parar = document.querySelector('.botao-parar');
    var bypassar = document.querySelector('.botao-bypassar');
    if (parar) parar.style.display = 'block';
    if (bypassar) bypassar.style.display = 'block';
    aplicarVisibilidadeVoltar();
}

function aplicarVisibilidadeVoltar() {
    var voltar = document.querySelector('.botao-voltar');
    if (!voltar) return;
    var atual = detectarTelaAtual();
    voltar.style.display = atual && ordemTelas.indexOf(atual.id) > 0 ? 'block' : 'none';
}

function mostrarBotoesFixos() {
    mostrarBotoesNavegacao();
}

function mostrarBotoesControle() {}
function esconderBotoesControle() {}

function criarBotaoProximoTeste(telaAtual, proximaTela) {
    var existente = document.getElementById('proximoTesteDinamico');
    if (existente) existente.remove();
    var tela = document.getElementById(telaAtual);
    if (!tela) return;
    var botao = document.createElement('button');
    botao.type = 'button';
    botao.id = 'proximoTesteDinamico';
    botao.className = 'botao-iniciar';
    botao.textContent = 'Próximo Teste';
    botao.style.margin = '20px auto';
    botao.style.display = 'block';
    botao.addEventListener('click', function () {
        definirExibicaoTela(telaAtual, false);
        definirExibicaoTela(proximaTela, true);
        mostrarBotoesNavegacao();
        botao.remove();
    });
    tela.appendChild(botao);
    // Numa janela baixa o botão cai abaixo do quadro, fora da vista.
    if (typeof TestesComum !== 'undefined') TestesComum.mostrarInteiro(botao);
}

// Um teste cuja tela foi deixada (pular/voltar durante instruções ou contagem) começaria
// a rodar escondido; ele é parado como abandonado assim que a flag dele aparece.
function pararTestesOcultos() {
    var testes = testesDaBateria();
    for (var i = 0; i < testes.length; i++) {
        var chave = testes[i].chave;
        if (!testeEstaRodando(chave)) {
            _testesJaParados[chave] = false;
            continue;
        }
        if (_testesJaParados[chave]) continue;
        var tela = document.getElementById(testes[i].tela);
        if (!tela || tela.offsetParent !== null) continue;
        if (!detectarTelaAtual()) continue;
        console.warn('⚠️ ' + chave + ' rodando em tela oculta');
        pararTesteNomeado(chave, 'ABANDONADO', true);
    }
}

function criarBotoesSeNaoExistirem() {
    var definicoes = [
        { classe: 'botao-parar', acao: function () { pararTeste(); } },
        { classe: 'botao-bypassar', acao: function () { bypassarTestes(); } },
        { classe: 'botao-voltar', acao: function () { voltarTeste(); } }
    ];
    for (var i = 0; i < definicoes.length; i++) {
        if (document.querySelector('.' + definicoes[i].classe)) continue;
        var botao = document.createElement('button');
        botao.type = 'button';
        botao.className = definicoes[i].classe;
        botao.onclick = definicoes[i].acao;
        document.body.appendChild(botao);
    }
}

var _botoesInicializados = false;
function inicializarBotoes() {
    if (_botoesInicializados) return;
    _botoesInicializados = true;
    guardarQuadrosIniciais();
    criarBotoesSeNaoExistirem();
    setInterval(function () {
        aplicarVisibilidadeVoltar();
        pararTestesOcultos();
    }, 1000);
}

if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', inicializarBotoes);
} else {
    inicializarBotoes();
}

console.log('✅ Sistema de botões de navegação carregado!');
