// QOA 2.3 — botoes-controle.js
// Botões de controle (parar, pular, voltar), "Próximo Teste", registros parciais,
// marcação de telas puladas ("BYPASSADO") e o histórico de execuções.
// As variáveis dos testes são lidas pelo nome no momento do clique: os testes
// podem ainda não existir, e cada leitura tolera a ausência.

const ordemTelas = ['testeConcentrada', 'testeSeletiva', 'testeDividida', 'paginaTesteAlternado', 'testeSustentada'];
var CHAVES_TELAS = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];

// Botão de início e quadro de cada tela, usados para oferecer de novo um teste esvaziado pelo "voltar".
var BOTOES_INICIO_TELAS = {
    concentrada: 'startConcentrada',
    seletiva: 'startSeletiva',
    dividida: 'iniciarDividida',
    alternada: 'iniciarAlternado',
    sustentada: 'iniciarSustentada'
};
var QUADROS_TELAS = {
    concentrada: 'quadroConcentrada',
    seletiva: 'quadroSeletiva',
    dividida: 'quadroDividida',
    alternada: 'quadroAlternado',
    sustentada: 'quadroSustentada'
};
var _quadrosIniciais = {};

window.historicoExecucoes = window.historicoExecucoes || {};
window._testesNavegadosSemIniciar = window._testesNavegadosSemIniciar || [];

function numeroParcial(valor) {
    var n = Number(valor);
    return isFinite(n) ? n : 0;
}

function listaParcial(valor) {
    return Array.isArray(valor) ? valor : [];
}

// Variável global de um teste, lida no momento do uso; o script do teste pode não ter
// carregado, e então a variável nem existe.
function lerGlobalTeste(ler) {
    try {
        return ler();
    } catch (erro) {
        if (erro instanceof ReferenceError) return undefined;
        throw erro;
    }
}

function contagemGlobal(ler) {
    return numeroParcial(lerGlobalTeste(ler));
}

function listaGlobal(ler) {
    return listaParcial(lerGlobalTeste(ler));
}

function mediaParcial(lista) {
    var valores = listaParcial(lista).filter(function (v) { return typeof v === 'number' && isFinite(v); });
    if (valores.length === 0) return 0;
    var soma = 0;
    for (var i = 0; i < valores.length; i++) soma += valores[i];
    return soma / valores.length;
}

function arredondarParcial(valor) {
    return Math.round(valor * 10) / 10;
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

// Monta o registro parcial do teste a partir das variáveis dele; null quando não houve progresso.
// Com `mesmoSemProgresso` o registro é montado de qualquer forma (teste abandonado em tela oculta).
function montarRegistroParcial(nomeTeste, motivo, mesmoSemProgresso) {
    if (nomeTeste === 'concentrada') {
        var tentativas = listaGlobal(function () { return trialDataConc; });
        if (tentativas.length === 0 && !mesmoSemProgresso) return null;
        var tempos = [];
        var ac = 0, er = 0, om = 0;
        for (var i = 0; i < tentativas.length; i++) {
            var t = tentativas[i] || {};
            if (t.correct) ac++;
            if (t.error) er++;
            if (t.omitted) om++;
            if (typeof t.rt === 'number' && isFinite(t.rt)) tempos.push(t.rt);
        }
        return {
            registro: {
                acertos: ac,
                erros: er,
                omissoes: om,
                totalTentativas: tentativas.length,
                taxaAcerto: tentativas.length ? ac / tentativas.length * 100 : 0,
                tempoMedio: mediaParcial(tempos),
                temposReacao: tempos,
                abandonado: true,
                statusTeste: motivo
            },
            contagem: tentativas.length + ' tentativas salvas'
        };
    }

    if (nomeTeste === 'seletiva') {
        var acS = contagemGlobal(function () { return acertosSeletiva; });
        var erS = contagemGlobal(function () { return errosSeletiva; });
        var leoes = contagemGlobal(function () { return totalLeoes; });
        var temposS = listaGlobal(function () { return temposReacaoSeletiva; });
        if (!(acS > 0 || erS > 0) && !mesmoSemProgresso) return null;
        return {
            registro: {
                acertos: acS,
                erros: erS,
                omissoes: Math.max(0, leoes - acS),
                totalLeoes: leoes,
                taxaAcerto: leoes > 0 ? acS / leoes * 100 : 0,
                tempoMedio: mediaParcial(temposS),
                temposReacao: temposS.slice(),
                abandonado: true,
                statusTeste: motivo
            },
            contagem: acS + ' acertos salvos'
        };
    }

    if (nomeTeste === 'dividida') {
        var acV = contagemGlobal(function () { return acertosVisuaisDividida; });
        var acA = contagemGlobal(function () { return acertosAuditivosDividida; });
        var erV = contagemGlobal(function () { return errosVisuaisDividida; });
        var erA = contagemGlobal(function () { return errosAuditivosDividida; });
        var omV = contagemGlobal(function () { return omissoesVisuaisDividida; });
        var omA = contagemGlobal(function () { return omissoesAuditivasDividida; });
        var tV = listaGlobal(function () { return temposReacaoVisuaisDividida; });
        var tA = listaGlobal(function () { return temposReacaoAuditivosDividida; });
        if (!(acV + acA > 0 || erV > 0 || erA > 0) && !mesmoSemProgresso) return null;
        var total = acV + acA;
        var tudo = acV + acA + erV + erA + omV + omA;
        return {
            registro: {
                acertosVisuais: acV,
                acertosAuditivos: acA,
                totalAcertos: total,
                taxaAcerto: tudo > 0 ? total / tudo * 100 : 0,
                tempoMedio: mediaParcial(tV.concat(tA)),
                abandonado: true,
                statusTeste: motivo
            },
            contagem: total + ' acertos salvos'
        };
    }

    if (nomeTeste === 'alternada') {
        var acAl = contagemGlobal(function () { return totalAcertos; });
        var erAl = contagemGlobal(function () { return totalErros; });
        var omAl = contagemGlobal(function () { return totalOmissoes; });
        var tAl = listaGlobal(function () { return temposReacaoAlternada; });
        var cfg = lerGlobalTeste(function () { return configTeste; }) || null;
        if (!(acAl > 0 || erAl > 0) && !mesmoSemProgresso) return null;
        var planejados = 1;
        if (cfg) {
            planejados = numeroParcial(cfg.alvosCor) + numeroParcial(cfg.alvosForma) +
                numeroParcial(cfg.alvosAmbivalentes);
        }
        return {
            registro: {
                acertos: acAl,
                erros: erAl,
                omissoes: omAl,
                taxaAcerto: planejados > 0 ? acAl / planejados * 100 : 0,
                tempoMedio: mediaParcial(tAl),
                abandonado: true,
                statusTeste: motivo
            },
            contagem: acAl + ' acertos salvos'
        };
    }

    if (nomeTeste === 'sustentada') {
        var acSu = contagemGlobal(function () { return acertos; });
        var imp = contagemGlobal(function () { return respostasImpulsivas; });
        var opo = contagemGlobal(function () { return respostasOpositorias; });
        var omSu = contagemGlobal(function () { return omissoes; });
        var alvos = contagemGlobal(function () { return estimulosAlvo; });
        var tSu = listaGlobal(function () { return temposReacaoSustentada; });
        var neg = contagemGlobal(function () { return negligencias; });
        if (!(acSu > 0 || imp > 0) && !mesmoSemProgresso) return null;
        return {
            registro: {
                taxaAcerto: alvos > 0 ? arredondarParcial(acSu / alvos * 100) : 0,
                acertos: acSu,
                erros: imp + opo,
                omissoes: omSu,
                totalAlvos: alvos,
                tempoMedio: arredondarParcial(mediaParcial(tSu)),
                negligencias: neg,
                impulsividade: imp,
                abandonado: true,
                statusTeste: motivo
            },
            contagem: acSu + ' acertos salvos'
        };
    }

    return null;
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

// Flag de execução de cada teste, lida pelo nome no momento do uso.
var FLAGS_EXECUCAO = {
    concentrada: function () { return isTestRunningConc; },
    seletiva: function () { return isTestRunningSeletiva; },
    dividida: function () { return isTesteDivididaRunning; },
    alternada: function () { return testeAtivoAlternada; },
    sustentada: function () { return testeAtivoSustentada; }
};

function testeEstaRodando(nomeTeste) {
    var ler = FLAGS_EXECUCAO[nomeTeste];
    return !!ler && lerGlobalTeste(ler) === true;
}

function executarParadaDoTeste(nomeTeste) {
    switch (nomeTeste) {
        case 'concentrada':
            if (typeof pararTesteConcentrada === 'function') pararTesteConcentrada();
            break;
        case 'seletiva':
            if (typeof pararTesteSeletiva === 'function') pararTesteSeletiva();
            break;
        case 'dividida':
            if (typeof pararTesteDividida === 'function') pararTesteDividida();
            break;
        case 'alternada':
            // A alternada não tem função de parada: o laço de pares termina ao ver a flag falsa.
            testeAtivoAlternada = false;
            break;
        case 'sustentada':
            if (typeof pararTesteSustentada === 'function') pararTesteSustentada();
            break;
    }
}

// Testes já parados cuja flag ainda não caiu (a parada da alternada e da sustentada
// termina no próximo passo do teste); evita parar duas vezes a mesma execução.
var _testesJaParados = {};

function pararTesteNomeado(nomeTeste, motivo, mesmoSemProgresso) {
    _testesJaParados[nomeTeste] = true;
    console.log('🛑 Parando ' + nomeTeste + '...');
    salvarDadosParciais(nomeTeste, motivo, mesmoSemProgresso);
    executarParadaDoTeste(nomeTeste);
}

function pararTesteAtivo(motivo) {
    if (motivo === undefined) motivo = 'PARADO';
    for (var i = 0; i < CHAVES_TELAS.length; i++) {
        if (testeEstaRodando(CHAVES_TELAS[i])) {
            pararTesteNomeado(CHAVES_TELAS[i], motivo, false);
            return true;
        }
    }
    return false;
}

function detectarTelaAtual() {
    for (var i = 0; i < ordemTelas.length; i++) {
        var el = document.getElementById(ordemTelas[i]);
        if (el && el.offsetParent !== null) {
            return { id: ordemTelas[i], nome: CHAVES_TELAS[i] };
        }
    }
    return null;
}

function definirExibicaoTela(id, visivel) {
    var el = document.getElementById(id);
    if (el) el.style.display = visivel ? 'block' : 'none';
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
    var chaveAnterior = CHAVES_TELAS[pos - 1];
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
    var idQuadro = QUADROS_TELAS[nomeTeste];
    var quadro = idQuadro && document.getElementById(idQuadro);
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
    var tela = document.getElementById(ordemTelas[CHAVES_TELAS.indexOf(nomeTeste)]);
    var proximo = document.getElementById('proximoTesteDinamico');
    if (proximo && tela && tela.contains(proximo)) proximo.remove();
    var botao = document.getElementById(BOTOES_INICIO_TELAS[nomeTeste]);
    if (botao) botao.style.display = 'block';
}

function restaurarEstilo(el, estilo) {
    if (estilo === null) el.removeAttribute('style');
    else el.setAttribute('style', estilo);
}

function guardarQuadrosIniciais() {
    for (var i = 0; i < CHAVES_TELAS.length; i++) {
        var chave = CHAVES_TELAS[i];
        if (_quadrosIniciais[chave]) continue;
        var quadro = document.getElementById(QUADROS_TELAS[chave]);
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
}

// Um teste cuja tela foi deixada (pular/voltar durante instruções ou contagem) começaria
// a rodar escondido; ele é parado como abandonado assim que a flag dele aparece.
function pararTestesOcultos() {
    for (var i = 0; i < CHAVES_TELAS.length; i++) {
        var chave = CHAVES_TELAS[i];
        if (!testeEstaRodando(chave)) {
            _testesJaParados[chave] = false;
            continue;
        }
        if (_testesJaParados[chave]) continue;
        var tela = document.getElementById(ordemTelas[i]);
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
