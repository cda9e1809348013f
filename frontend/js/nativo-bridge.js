// QOA 2.3 — nativo-bridge.js
// Liga a página ao aplicativo de mesa: detecta o hospedeiro, acrescenta a
// verificação de término a salvarResultadoTeste e grava o arquivo de resultados
// (área de trabalho pelo comando nativo; download no navegador, ou quando o
// comando falha).

var isNativo = typeof window.__NATIVO__ !== 'undefined';

// Roda `tarefa` (que devolve uma promessa) como uma operação só: no aplicativo
// ela conta como pendente do início até a promessa terminar, bem ou mal, e a
// saída do programa espera por ela, não só pelo comando em curso. No navegador
// (ou num host sem contagem) só roda a tarefa.
function emOperacaoNativa(tarefa) {
    var promessa;
    try {
        promessa = Promise.resolve(tarefa());
    } catch (erro) {
        promessa = Promise.reject(erro);
    }
    var nativo = window.__NATIVO__;
    if (nativo && nativo.core && typeof nativo.core.hold === 'function') {
        try {
            nativo.core.hold(promessa);
        } catch (e) { /* sem contagem: a operação segue igual */ }
    }
    return promessa;
}

var TEXTO_BOTAO_FINALIZAR = '🏁 FINALIZAR E ENVIAR RESULTADOS';
var PERGUNTA_FINALIZAR = 'Finalizar os testes?\n\n✅ Resultados serão salvos na área de trabalho\n📧 Envie o arquivo para seu psicólogo';
var CHAVES_FORA_DOS_TESTES = ['paciente', 'testesCompletos'];

function doisDigitosResultados(n) {
    return (n < 10 ? '0' : '') + n;
}

function nomeArquivoResultados(data) {
    return 'QOA2.3_Resultados_' +
        data.getFullYear() + doisDigitosResultados(data.getMonth() + 1) + doisDigitosResultados(data.getDate()) +
        '_' + doisDigitosResultados(data.getHours()) + doisDigitosResultados(data.getMinutes()) + '.json';
}

function adicionarBotaoFinalizar() {
    var armazenamento = window.resultadosQOA;
    var chaves = armazenamento && typeof armazenamento === 'object'
        ? Object.keys(armazenamento).filter(function (k) { return CHAVES_FORA_DOS_TESTES.indexOf(k) === -1; })
        : [];
    if (chaves.length < 5) return;

    var antigos = document.querySelectorAll('.botao-finalizar-app');
    for (var i = 0; i < antigos.length; i++) antigos[i].remove();

    var botao = document.createElement('button');
    botao.type = 'button';
    botao.className = 'botao-iniciar botao-finalizar-app';
    botao.textContent = TEXTO_BOTAO_FINALIZAR;
    botao.style.cssText = 'position: fixed; bottom: 20px; right: 20px; background: #28a745; color: white; ' +
        'border: none; padding: 15px 25px; border-radius: 8px; font-size: 16px; font-weight: bold; ' +
        'cursor: pointer; box-shadow: 0 4px 8px rgba(0,0,0,0.2); z-index: 9999;';
    botao.addEventListener('click', function () {
        emOperacaoNativa(function () {
            return perguntarSimNao(PERGUNTA_FINALIZAR).then(function (sim) {
                if (sim) return window.salvarResultadosEFecharApp();
            });
        });
    });
    document.body.appendChild(botao);
}

// Dentro do aplicativo a pergunta vai para a caixa nativa; no navegador, confirm().
function perguntarSimNao(pergunta) {
    var nativo = window.__NATIVO__;
    if (isNativo && nativo && nativo.dialog && typeof nativo.dialog.confirm === 'function') {
        return Promise.resolve()
            .then(function () { return nativo.dialog.confirm(pergunta); })
            .then(function (resposta) { return resposta === true; })
            .catch(function (erro) {
                console.error('❌ Erro na pergunta nativa:', erro);
                return window.confirm(pergunta);
            });
    }
    return Promise.resolve(window.confirm(pergunta));
}

function baixarResultados(nomeArquivo, conteudo) {
    var blob = new Blob([conteudo], { type: 'application/json' });
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = nomeArquivo;
    link.click();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
}

// O comando nativo recusa com o texto do erro; uma exceção traz a sua mensagem.
function textoDoErro(erro) {
    if (erro && typeof erro === 'object' && erro.message !== undefined) return String(erro.message);
    return String(erro);
}

window.salvarResultadosEFecharApp = function () {
    return emOperacaoNativa(_salvarResultados);
};

async function _salvarResultados() {
    try {
        var armazenamento = window.resultadosQOA;
        var paciente = armazenamento && armazenamento.paciente
            ? armazenamento.paciente
            : (typeof capturarDadosPaciente === 'function' ? capturarDadosPaciente() : {});
        var agora = new Date();
        var dadosCompletos = {
            paciente: paciente,
            // Lido depois da captura, que pode ter acabado de criar o armazenamento.
            resultados: window.resultadosQOA || {},
            dataGeracao: agora.toISOString(),
            versao: 'QOA 2.3',
            sistema: 'KΩV'
        };
        var nomeArquivo = nomeArquivoResultados(agora);
        var conteudo = JSON.stringify(dadosCompletos, null, 2);

        if (isNativo) {
            var caminho;
            try {
                caminho = await window.__NATIVO__.core.invoke('salvar_resultados', {
                    nomeArquivo: nomeArquivo,
                    conteudo: conteudo
                });
            } catch (erroGravacao) {
                // Tentar de novo não cria a área de trabalho: o arquivo sai como
                // download (o aplicativo o põe na pasta Downloads e avisa) e a
                // mensagem diz por quê.
                console.error('Erro ao salvar resultados:', erroGravacao);
                baixarResultados(nomeArquivo, conteudo);
                alert('⚠️ Não foi possível salvar na área de trabalho: ' + textoDoErro(erroGravacao) +
                    '\n\nO arquivo foi baixado para a pasta Downloads: ' + nomeArquivo +
                    '\n\nEnvie este arquivo para seu psicólogo.');
                return;
            }
            alert('Resultados salvos em:\n' + caminho + '\n\nEnvie este arquivo para seu psicólogo.');
        } else {
            baixarResultados(nomeArquivo, conteudo);
            alert('Resultados salvos! Envie o arquivo baixado para seu psicólogo.');
        }
    } catch (erro) {
        console.error('Erro ao salvar resultados:', erro);
        alert('Erro ao salvar resultados. Tente novamente.');
    }
}

var _verificacaoFinalInstalada = false;
function instalarVerificacaoFinal() {
    if (_verificacaoFinalInstalada) return;
    if (typeof salvarResultadoTeste !== 'function') {
        console.warn('⚠️ salvarResultadoTeste não definido: botão de finalizar indisponível');
        return;
    }
    _verificacaoFinalInstalada = true;
    var anterior = salvarResultadoTeste;
    window.salvarResultadoTeste = function (nomeTeste, dados) {
        try {
            anterior(nomeTeste, dados);
        } finally {
            setTimeout(adicionarBotaoFinalizar, 1000);
        }
    };
}

if (typeof salvarResultadoTeste === 'function') {
    instalarVerificacaoFinal();
} else {
    document.addEventListener('DOMContentLoaded', instalarVerificacaoFinal);
}

console.log('✅ QOA 2.3 bridge carregado (' + (isNativo ? 'Nativo' : 'Navegador') + ')');
