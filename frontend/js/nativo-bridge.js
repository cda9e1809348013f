// QOA 2.3 — nativo-bridge.js
// Liga a página ao aplicativo de mesa: detecta o hospedeiro, acrescenta a
// verificação de término a salvarResultadoTeste e grava o arquivo de resultados
// (área de trabalho pelo comando nativo; download no navegador, ou quando o
// comando falha).

var isNativo = typeof window.__NATIVO__ !== 'undefined';

// Roda `tarefa` (que devolve uma promessa) como uma operação só: no aplicativo
// ela conta como pendente do início até a promessa terminar, bem ou mal, e a
// saída do programa espera por ela, não só pelo comando em curso. `descricao`
// ({ kind, patient }) diz ao lado nativo, já no início, qual operação é e de
// qual paciente: se a página cair antes do fim, o programa sabe o que não foi
// concluído. No navegador (ou num host sem contagem) só roda a tarefa.
function emOperacaoNativa(tarefa, descricao) {
    var promessa;
    try {
        promessa = Promise.resolve(tarefa());
    } catch (erro) {
        promessa = Promise.reject(erro);
    }
    var nativo = window.__NATIVO__;
    if (nativo && nativo.core && typeof nativo.core.hold === 'function') {
        try {
            nativo.core.hold(promessa, descricao);
        } catch (e) { /* sem contagem: a operação segue igual */ }
    }
    return promessa;
}

// O nome do paciente do armazenamento, para descrever uma operação.
function pacienteDaOperacao() {
    var armazenamento = window.resultadosQOA;
    var paciente = armazenamento && armazenamento.paciente;
    return paciente && typeof paciente.nome === 'string' ? paciente.nome : '';
}

// Chame logo antes de iniciar um download: a promessa se cumpre quando o lado
// nativo já tem o download (a saída do programa passa a esperar por ele) ou
// passado um limite. Sem host, na hora.
function aguardarDownloadNativo() {
    var nativo = window.__NATIVO__;
    if (nativo && nativo.core && typeof nativo.core.expectDownload === 'function') {
        try {
            return Promise.resolve(nativo.core.expectDownload()).catch(function () {});
        } catch (e) { /* sem esse recurso: não há o que esperar */ }
    }
    return Promise.resolve();
}

// Operações que a página anterior deixou por concluir (ela parou de funcionar
// ou foi recarregada no meio): o operador fica sabendo numa caixa.
var TEXTOS_OPERACAO = {
    registration: ['o registro de ', ' no histórico de pacientes', 'o registro no histórico de pacientes'],
    report: ['o relatório de ', '', 'o relatório'],
    pdf: ['o PDF do relatório de ', '', 'o PDF do relatório'],
    results: ['o arquivo de resultados de ', '', 'o arquivo de resultados'],
    export: ['', '', 'a exportação do histórico para Excel'],
    clearing: ['', '', 'a limpeza do histórico'],
    reprint: ['a reimpressão do relatório de ', '', 'a reimpressão de um relatório']
};

function textoOperacao(operacao) {
    var textos = TEXTOS_OPERACAO[operacao && operacao.kind];
    if (!textos) return 'uma operação';
    var paciente = operacao.patient ? String(operacao.patient).trim() : '';
    return paciente && textos[0] ? textos[0] + paciente + textos[1] : textos[2];
}

function mostrarOperacoesInterrompidas(operacoes) {
    var linhas = [];
    operacoes.forEach(function (op) {
        var texto = textoOperacao(op);
        if (linhas.indexOf(texto) === -1) linhas.push(texto);
    });
    if (!linhas.length) return;
    var caixa = document.createElement('div');
    caixa.id = 'avisoOperacoesInterrompidas';
    caixa.setAttribute('role', 'alertdialog');
    caixa.style.cssText = 'position: fixed; top: 50%; left: 50%; transform: translate(-50%, -50%); ' +
        'background: #fff3cd; color: #533f03; border: 2px solid #ff9800; padding: 24px 32px; ' +
        'border-radius: 12px; z-index: 99999; max-width: 560px; font-family: Arial, sans-serif; ' +
        'box-shadow: 0 10px 30px rgba(0,0,0,0.5); white-space: pre-line;';
    var titulo = document.createElement('div');
    titulo.style.cssText = 'font-size: 18px; font-weight: bold; margin-bottom: 12px;';
    titulo.textContent = '⚠️ Operações não concluídas';
    var texto = document.createElement('div');
    texto.className = 'texto-operacoes-interrompidas';
    texto.style.cssText = 'font-size: 14px; margin-bottom: 16px;';
    texto.textContent = 'A página parou antes de concluir:\n' +
        linhas.map(function (l) { return '• ' + l; }).join('\n') +
        '\n\nConfira o histórico de pacientes e os arquivos, e repita o que faltou.';
    var botao = document.createElement('button');
    botao.type = 'button';
    botao.textContent = 'OK';
    botao.style.cssText = 'padding: 8px 24px; background: #2c3e50; color: white; border: none; ' +
        'border-radius: 5px; cursor: pointer; font-size: 14px;';
    botao.addEventListener('click', function () { caixa.remove(); });
    caixa.appendChild(titulo);
    caixa.appendChild(texto);
    caixa.appendChild(botao);
    document.body.appendChild(caixa);
    botao.focus();
}

function avisarOperacoesInterrompidas() {
    var nativo = window.__NATIVO__;
    if (!nativo || !nativo.core || typeof nativo.core.interrupted !== 'function') return;
    Promise.resolve()
        .then(function () { return nativo.core.interrupted(); })
        .then(function (operacoes) {
            if (Array.isArray(operacoes) && operacoes.length) mostrarOperacoesInterrompidas(operacoes);
        })
        .catch(function (erro) { console.error('❌ Erro ao consultar operações interrompidas:', erro); });
}

// O que da avaliação já foi salvo. Cada gravação que terminou bem (o arquivo
// de resultados, o PDF do relatório, o registro no histórico) anota a marca dos
// resultados que levou; o aplicativo lê gravacoesPendentes() antes de recarregar
// a página, para dizer ao operador o que ainda se perderia. Um resultado que
// muda depois (um teste refeito, um registro novo) faz a marca não bater mais.
var GRAVACOES_DA_AVALIACAO = ['resultados', 'pdf', 'historico'];
var CHAVES_DA_MARCA = ['paciente', 'concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];
var _marcasGravadas = { resultados: {}, pdf: {}, historico: {} };

// Os resultados como uma gravação os leva: o paciente e os cinco testes, um
// teste sem registro como null (assim como o histórico o guarda).
function marcaDosResultados(armazenamento) {
    var a = armazenamento && typeof armazenamento === 'object' ? armazenamento : {};
    try {
        return JSON.stringify(CHAVES_DA_MARCA.map(function (k) { return a[k] === undefined ? null : a[k]; }));
    } catch (e) {
        return null;
    }
}

// `qual`: 'resultados', 'pdf' ou 'historico'; `marca`: a de quando o conteúdo
// foi montado. Uma reimpressão anota a marca dela, que não é a da avaliação.
function anotarGravacao(qual, marca) {
    if (_marcasGravadas[qual] && typeof marca === 'string') _marcasGravadas[qual][marca] = true;
}

// null quando ainda não há resultado de teste a perder; senão, das gravações
// da avaliação, as que não foram feitas com os resultados como estão agora.
function gravacoesPendentes() {
    var a = window.resultadosQOA;
    var temResultado = a && typeof a === 'object' && CHAVES_DA_MARCA.slice(1).some(function (k) { return !!a[k]; });
    if (!temResultado) return null;
    var marca = marcaDosResultados(a);
    return GRAVACOES_DA_AVALIACAO.filter(function (qual) { return !(marca !== null && _marcasGravadas[qual][marca]); });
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
        }, { kind: 'results', patient: pacienteDaOperacao() });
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

// Entrega `conteudo` (texto ou bytes) ao download do webview ou do navegador, como
// `nomeArquivo` do tipo `tipo`: o arquivo de resultados e a planilha do histórico.
// O link não entra no documento; o endereço do blob vale por um minuto.
function baixarArquivo(nomeArquivo, conteudo, tipo) {
    var url = URL.createObjectURL(new Blob([conteudo], { type: tipo }));
    var link = document.createElement('a');
    link.href = url;
    link.download = nomeArquivo;
    link.click();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
}

function baixarResultados(nomeArquivo, conteudo) {
    baixarArquivo(nomeArquivo, conteudo, 'application/json');
}

// O comando nativo recusa com o texto do erro; uma exceção traz a sua mensagem.
function textoDoErro(erro) {
    if (erro && typeof erro === 'object' && erro.message !== undefined) return String(erro.message);
    return String(erro);
}

window.salvarResultadosEFecharApp = function () {
    return emOperacaoNativa(_salvarResultados, { kind: 'results', patient: pacienteDaOperacao() });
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
        var marca = marcaDosResultados(dadosCompletos.resultados);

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
            anotarGravacao('resultados', marca);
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
if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', avisarOperacoesInterrompidas);
} else {
    avisarOperacoesInterrompidas();
}

console.log('✅ QOA 2.3 bridge carregado (' + (isNativo ? 'Nativo' : 'Navegador') + ')');
