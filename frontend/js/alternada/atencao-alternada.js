// QOA 2.3 — configurações e fluxo do teste de atenção alternada
// Pares de figuras desenhadas; Espaço quando as duas têm a mesma cor ou a mesma forma.
// Não há função de parada: os botões de controle limpam testeAtivoAlternada e o
// próximo par encerra o teste.

var TABELA_ALTERNADA = {
    crianca: { totalPares: 270, intervalo: 1000, contagemRegressiva: 5, limiarRTRapido: 500, limiarRTNormal: 750, limiarRTLento: 1000 },
    idoso: { totalPares: 270, intervalo: 1200, contagemRegressiva: 5, limiarRTRapido: 500, limiarRTNormal: 700, limiarRTLento: 950 },
    adulto: { totalPares: 300, intervalo: 1000, contagemRegressiva: 5, limiarRTRapido: 400, limiarRTNormal: 600, limiarRTLento: 800 },
};

// Listas fixas: nenhuma forma ou cor vem de texto de fora.
var FORMAS_ALTERNADA = ['quadrado', 'circulo', 'triangulo', 'estrela'];
var CORES_ALTERNADA = ['black', 'gray', 'white', 'yellow'];
var PREENCHIMENTO_ALTERNADA = { black: '#000000', gray: '#808080', white: '#FFFFFF', yellow: '#FFD700' };
var CONTORNO_ALTERNADA = {
    quadrado: 'M18,18 L62,18 L62,62 L18,62 Z',
    circulo: 'M40,40 m-28,0 a28,28 0 1,0 56,0 a28,28 0 1,0 -56,0',
    triangulo: 'M40,12 L68,60 L12,60 Z',
    estrela: 'M40,8 L45,25 L63,25 L49,36 L54,53 L40,42 L26,53 L31,36 L17,25 L35,25 Z',
};
var ESPACAMENTO_ALTERNADA = 2;

// Análise do console: resultado (% dos alvos planejados acertados), velocidade por grau,
// e a diferença cor × forma (pontos) até a qual a atenção é equilibrada.
var GRAUS_RESULTADO_ALTERNADA = [
    [80, '🎉 EXCELENTE! Desempenho superior!'],
    [60, '👏 MUITO BOM! Bom desempenho!'],
    [40, '👍 BOM! Desempenho adequado!'],
    [null, '💪 PARABÉNS! Você completou o teste!'],
];
var GRAUS_VELOCIDADE_ALTERNADA = ['🚀 RÁPIDA para faixa ', '✅ NORMAL para faixa ', '⚠️ LENTA para faixa ', '❌ MUITO LENTA para faixa '];
var EQUILIBRIO_ALTERNADA = 3;

var cicloAlternada = TestesComum.criarCiclo('paginaTesteAlternado', aoAbandonarAlternada);
var removerTeclaAlternada = null;
var respostasAlternada = null;
var inicioParAlternada = null;
var parEmCursoAlternada = null;   // { indice, tipo, figura, omissao } do par na tela
var inicioExecucaoAlternada = 0;

function obterConfigTeste() {
    return TestesComum.montarConfig(TABELA_ALTERNADA);
}

function iniciarTesteAlternado() {
    if (typeof marcarBypassados === 'function') marcarBypassados();
    try {
        var botao = document.getElementById('iniciarAlternado');
        if (botao) botao.style.display = 'none';
        configTeste = obterConfigTeste();
        console.log(TestesComum.rotuloFaixa(configTeste));
        console.log('⚙️ Pares: ' + configTeste.totalPares + ' | Intervalo: ' + configTeste.intervalo + 'ms');

        resetTeste();
        gerarSequenciaLimpa();
        cicloAlternada.iniciar();
        mostrarInstrucoesAlternada(function () {
            iniciarContagemRegressiva(executarTeste);
        });
    } catch (e) {
        console.error('❌ Erro no teste:', e);
    }
}
window.iniciarTesteAlternado = iniciarTesteAlternado;

// A tela foi deixada (pular/voltar) antes do primeiro par: nada segue escondido e o
// teste volta ao ponto de partida, pronto para ser iniciado quando a tela voltar.
function aoAbandonarAlternada() {
    testeAtivoAlternada = false;
    aguardandoResposta = false;
    var quadro = document.getElementById('quadroAlternado');
    if (quadro) {
        quadro.textContent = '';
        quadro.style.opacity = '';
        quadro.style.transition = '';
        quadro.appendChild(criarSlotAlternada('figuraEsquerda'));
        quadro.appendChild(criarSlotAlternada('figuraDireita'));
    }
    var botao = document.getElementById('iniciarAlternado');
    if (botao) botao.style.display = 'block';
    console.warn('⚠️ Alternada: tela deixada antes do primeiro par; teste não iniciado');
}

function criarSlotAlternada(id) {
    var slot = document.createElement('div');
    slot.id = id;
    return slot;
}

function gerarSequenciaLimpa() {
    var total = configTeste.totalPares;
    var alvos = Math.floor(0.20 * total);
    var ambivalentes = Math.floor(0.10 * alvos);
    var resto = alvos - ambivalentes;
    var cor = Math.floor(resto / 2);
    var forma = resto - cor;
    console.log('📋 Distribuição: ' + alvos + ' alvos (' + cor + ' cor, ' + forma + ' forma, ' +
        ambivalentes + ' ambivalentes), espaçamento ' + ESPACAMENTO_ALTERNADA);

    var tipos = [];
    var i;
    for (i = 0; i < cor; i++) tipos.push('cor');
    for (i = 0; i < forma; i++) tipos.push('forma');
    for (i = 0; i < ambivalentes; i++) tipos.push('ambivalente');
    tipos = TestesComum.embaralhar(tipos);

    sequenciaTeste = [];
    for (i = 0; i < total; i++) sequenciaTeste.push('none');
    var mantidas = TestesComum.posicoesEspacadas(1, total, tipos.length, ESPACAMENTO_ALTERNADA);
    mantidas.forEach(function (pos, idx) { sequenciaTeste[pos] = tipos[idx]; });

    configTeste.alvosCor = cor;
    configTeste.alvosForma = forma;
    configTeste.alvosAmbivalentes = ambivalentes;
    console.log('✅ Alvos posicionados: ' + mantidas.length);
}

function mostrarInstrucoesAlternada(callback) {
    var quadro = document.getElementById('quadroAlternado');
    if (!quadro) return;
    quadro.textContent = '';
    var painel = document.createElement('div');
    painel.className = 'instrucoes-alternada';
    var texto = TestesComum.criarTextoComNegrito;
    texto(painel, 'h2', ['ATENÇÃO ALTERNADA'], 'color: #FFD700;');
    texto(painel, 'p', ['Você verá ', { b: 'DUAS FIGURAS' }, ' lado a lado.'], 'font-size: 18px;');
    texto(painel, 'p', ['Pressione ', { b: 'ESPAÇO' }, ' quando as figuras tiverem:'], 'font-size: 18px;');
    texto(painel, 'p', ['• ', { b: 'MESMA COR' }, ' (ambas vermelhas, ambas azuis, etc.)'], 'font-size: 16px;');
    texto(painel, 'p', ['• ', { b: 'MESMA FORMA' }, ' (ambos quadrados, ambos círculos, etc.)'], 'font-size: 16px;');
    texto(painel, 'p', [{ b: 'NÃO' }, ' pressione se forem diferentes!'], 'font-size: 16px; color: #FFD700;');
    TestesComum.botaoEntendiIniciar(painel, 'botao-entendi-alternada', cicloAlternada, quadro, callback);
    quadro.appendChild(painel);
}

function iniciarContagemRegressiva(callback) {
    var quadro = document.getElementById('quadroAlternado');
    if (!quadro) return;
    var numero = document.createElement('div');
    numero.className = 'contagem-alternada';
    var valor = configTeste.contagemRegressiva;
    numero.textContent = String(valor);
    quadro.textContent = '';
    quadro.appendChild(numero);

    var passos = [];
    for (var i = 1; i < valor; i++) passos.push({ t: 1000 * i, texto: String(valor - i) });
    passos.push({ t: 1000 * valor, texto: 'INICIAR!', classe: 'contagem-alternada-iniciar' });
    TestesComum.contagemRegressiva(cicloAlternada, { numero: numero }, passos, 1000 * (valor + 1) + 500, callback);
}

function executarTeste() {
    if (!cicloAlternada.comecarEstimulos()) return;
    console.log('⏱️ EXECUÇÃO INICIADA');
    testeAtivoAlternada = true;
    parAtual = 0;
    inicioExecucaoAlternada = TestesComum.agora();

    if (removerTeclaAlternada) removerTeclaAlternada();
    // Na fase de captura e exclusiva: um Espaço que o teste toma não chega a outro ouvinte.
    // Fora da espera de resposta o Espaço passa intocado.
    respostasAlternada = TestesComum.ouvirRespostas(cicloAlternada, {
        tecla: function (event) { return ehEspacoAlternada(event) ? ' ' : null; },
        ativo: function () { return testeAtivoAlternada && aguardandoResposta; },
        captura: true,
        exclusiva: true,
        ouvinte: processarTecla,
    });
    removerTeclaAlternada = respostasAlternada.remover;
    if (document.body) {
        document.body.tabIndex = -1;
        document.body.focus();
    }

    var quadro = document.getElementById('quadroAlternado');
    if (quadro) quadro.textContent = '';
    gerarParReferencia();
    exibirPar();
    parEmCursoAlternada = null;
    parAtual = 1;
    aguardandoResposta = false;

    var tick = cicloAlternada.setInterval(function () {
        if (!testeAtivoAlternada || parAtual >= configTeste.totalPares) {
            console.log('⏱️ TESTE FINALIZADO: ' + ((TestesComum.agora() - inicioExecucaoAlternada) / 1000).toFixed(1) + 's');
            cicloAlternada.limpar(tick);
            finalizarTesteAlternada();
            return;
        }
        if (parAtual > 1) verificarOmissao();
        var tipo = sequenciaTeste[parAtual];
        if (tipo === 'none') gerarParNaoAlvo();
        else gerarParAlvo(tipo);
        exibirPar();
        aguardandoResposta = true;
        // O tempo conta do tique do par, não do quadro que o mostra.
        inicioParAlternada = TestesComum.inicioEstimulo(false);
        tempoInicioResposta = inicioParAlternada.mudanca;
        parEmCursoAlternada = { indice: parAtual, tipo: tipo, figura: figuraAtual, omissao: false };
        respostasAlternada.novoEstimulo(inicioParAlternada, parEmCursoAlternada);
        parAtual++;
    }, configTeste.intervalo);

    cicloAlternada.setTimeout(function () {
        if (testeAtivoAlternada) testeAtivoAlternada = false;
    }, configTeste.totalPares * configTeste.intervalo + 2000);
}

function sortearAlternada(lista) {
    return lista[Math.floor(Math.random() * lista.length)];
}

function gerarParReferencia() {
    figuraAtual = {
        forma1: sortearAlternada(FORMAS_ALTERNADA),
        forma2: sortearAlternada(FORMAS_ALTERNADA),
        cor1: sortearAlternada(CORES_ALTERNADA),
        cor2: sortearAlternada(CORES_ALTERNADA),
    };
}

function gerarParAlvo(tipo) {
    var forma1, forma2, cor1, cor2;
    if (tipo === 'forma') {
        forma1 = forma2 = sortearAlternada(FORMAS_ALTERNADA);
        cor1 = sortearAlternada(CORES_ALTERNADA);
        do { cor2 = sortearAlternada(CORES_ALTERNADA); } while (cor2 === cor1);
    } else if (tipo === 'cor') {
        cor1 = cor2 = sortearAlternada(CORES_ALTERNADA);
        forma1 = sortearAlternada(FORMAS_ALTERNADA);
        do { forma2 = sortearAlternada(FORMAS_ALTERNADA); } while (forma2 === forma1);
    } else {
        forma1 = forma2 = sortearAlternada(FORMAS_ALTERNADA);
        cor1 = cor2 = sortearAlternada(CORES_ALTERNADA);
    }
    figuraAtual = { forma1: forma1, forma2: forma2, cor1: cor1, cor2: cor2 };
}

function gerarParNaoAlvo() {
    for (var i = 0; i < 50; i++) {
        var par = {
            forma1: sortearAlternada(FORMAS_ALTERNADA),
            forma2: sortearAlternada(FORMAS_ALTERNADA),
            cor1: sortearAlternada(CORES_ALTERNADA),
            cor2: sortearAlternada(CORES_ALTERNADA),
        };
        if (par.forma1 !== par.forma2 && par.cor1 !== par.cor2) {
            figuraAtual = par;
            return;
        }
    }
    figuraAtual = { forma1: 'quadrado', forma2: 'circulo', cor1: 'black', cor2: 'gray' };
}

function exibirPar() {
    var quadro = document.getElementById('quadroAlternado');
    if (!quadro) return;
    var par = figuraAtual;
    quadro.style.transition = 'opacity 0.2s ease-in-out';
    quadro.style.opacity = '0';
    cicloAlternada.setTimeout(function () {
        quadro.textContent = '';
        var esquerda = criarSlotAlternada('figuraEsquerda');
        var direita = criarSlotAlternada('figuraDireita');
        esquerda.innerHTML = criarFiguraSVG(par.forma1, par.cor1);
        direita.innerHTML = criarFiguraSVG(par.forma2, par.cor2);
        quadro.appendChild(esquerda);
        quadro.appendChild(direita);
        quadro.style.opacity = '1';
    }, 100);
}

function criarFiguraSVG(forma, cor) {
    // Só nomes das listas fixas entram na marcação.
    if (!Object.prototype.hasOwnProperty.call(CONTORNO_ALTERNADA, forma)) forma = 'quadrado';
    if (!Object.prototype.hasOwnProperty.call(PREENCHIMENTO_ALTERNADA, cor)) cor = 'black';
    var preenchimento = PREENCHIMENTO_ALTERNADA[cor];
    var id = 'gradient-' + forma + '-' + cor + '-' + Math.random().toString(36).substr(2, 9);
    return '<svg class="figura-alternada" width="110" height="110" viewBox="0 0 80 80" xmlns="http://www.w3.org/2000/svg">' +
        '<defs><linearGradient id="' + id + '" x1="0%" y1="0%" x2="100%" y2="100%">' +
        '<stop offset="0%" stop-color="' + preenchimento + '" stop-opacity="1"/>' +
        '<stop offset="100%" stop-color="' + preenchimento + '" stop-opacity="0.7"/>' +
        '</linearGradient></defs>' +
        '<path d="' + CONTORNO_ALTERNADA[forma] + '" fill="url(#' + id + ')" stroke="#2c3e50" stroke-width="2.5" stroke-linejoin="round"/>' +
        '</svg>';
}

function ehEspacoAlternada(event) {
    return event.code === 'Space' || event.key === ' ' || event.keyCode === 32;
}

// Ouvinte de teclas da execução (fase de captura): o primeiro Espaço no par fecha a
// espera de resposta (regras em ouvirRespostas). Um Espaço carimbado ainda no par anterior e
// tratado depois do tique vale para aquele par.
function processarTecla(event) {
    var resposta = respostasAlternada ? respostasAlternada.julgar(event) : null;
    if (!resposta) return;
    if (resposta.atual) aguardandoResposta = false;
    processarResposta(resposta.rt, resposta.estimulo);
}

function descreverParAlternada(par) {
    return par.forma1 + '/' + par.cor1 + ' × ' + par.forma2 + '/' + par.cor2;
}

function processarResposta(tempoReacao, parJulgado) {
    var par = parJulgado ? parJulgado.figura : figuraAtual;
    if (parJulgado) desfazerOmissaoAlternada(parJulgado);
    var mesmaForma = par.forma1 === par.forma2;
    var mesmaCor = par.cor1 === par.cor2;
    if (mesmaForma || mesmaCor) {
        temposReacaoAlternada.push(tempoReacao);
        if (tempoReacao < 200) respostasRapidas++;
        totalAcertos++;
        var tipo;
        if (mesmaForma && mesmaCor) { acertosAmbivalentes++; tipo = 'AMBIVALENTE'; }
        else if (mesmaCor) { acertosCor++; tipo = 'COR'; }
        else { acertosForma++; tipo = 'FORMA'; }
        console.log('✅ ACERTO (' + tipo + '): ' + descreverParAlternada(par) + ' - ' + Math.round(tempoReacao) + 'ms');
    } else {
        totalErros++;
        console.log('❌ ERRO: ' + descreverParAlternada(par) + ' (sem cor nem forma iguais)');
    }
}

function verificarOmissao() {
    var tipo = sequenciaTeste[parAtual - 1];
    if (tipo && tipo !== 'none' && aguardandoResposta) {
        totalOmissoes++;
        if (tipo === 'cor') omissoesCor++;
        else if (tipo === 'forma') omissoesForma++;
        if (parEmCursoAlternada) parEmCursoAlternada.omissao = true;
        console.log('⏰ OMISSÃO (' + tipo + ') no par ' + (parAtual - 1) + '. Total: ' + totalOmissoes);
    }
    aguardandoResposta = false;
}

// A resposta a um par já contado como omitido (o toque esperou na fila além do tique
// seguinte) desfaz a omissão.
function desfazerOmissaoAlternada(par) {
    if (!par.omissao) return;
    par.omissao = false;
    totalOmissoes = Math.max(0, totalOmissoes - 1);
    if (par.tipo === 'cor') omissoesCor = Math.max(0, omissoesCor - 1);
    else if (par.tipo === 'forma') omissoesForma = Math.max(0, omissoesForma - 1);
    console.log('↩️ Omissão desfeita no par ' + par.indice + ': resposta carimbada antes da troca');
}

function contarTipoAlternada(tipo) {
    var n = 0;
    for (var i = 0; i < sequenciaTeste.length; i++) if (sequenciaTeste[i] === tipo) n++;
    return n;
}

function finalizarTesteAlternada() {
    testeAtivoAlternada = false;
    aguardandoResposta = false;
    if (removerTeclaAlternada) { removerTeclaAlternada(); removerTeclaAlternada = null; }
    cicloAlternada.encerrar();

    var regra = '==================================================';
    console.log(regra);
    console.log('🏁 TESTE FINALIZADO');
    console.log(regra);

    var plan = {
        cor: configTeste.alvosCor || 0,
        forma: configTeste.alvosForma || 0,
        ambivalente: configTeste.alvosAmbivalentes || 0,
    };

    // Acerta as omissões: o último par não tem próximo tique, e depois de uma parada
    // todo alvo não acertado (mostrado ou não) é omissão.
    var omCor = Math.max(0, contarTipoAlternada('cor') - acertosCor);
    var omForma = Math.max(0, contarTipoAlternada('forma') - acertosForma);
    var omAmb = Math.max(0, contarTipoAlternada('ambivalente') - acertosAmbivalentes);
    var omTotal = omCor + omForma + omAmb;
    if (omTotal !== totalOmissoes) {
        console.log('⚠️ Ajuste omissões: contadas=' + totalOmissoes + ', reconciliadas=' + omTotal);
        omissoesCor = omCor;
        omissoesForma = omForma;
        totalOmissoes = omTotal;
    }

    linhasAnaliseAlternada(plan).forEach(function (l) { console.log(l); });

    mostrarParabensAlternada();
    salvarResultadosAlternada();
    if (typeof criarBotaoProximoTeste === 'function') criarBotaoProximoTeste('paginaTesteAlternado', 'testeSustentada');
}

// As linhas da análise do console (depois de acertadas as omissões), na ordem em que saem.
function linhasAnaliseAlternada(plan) {
    var linhas = [];
    var planejados = plan.cor + plan.forma + plan.ambivalente;
    var respostas = totalAcertos + totalErros;
    linhas.push('🎨 COR: ' + acertosCor + ' acertos, ' + omissoesCor + ' omissões');
    linhas.push('🔷 FORMA: ' + acertosForma + ' acertos, ' + omissoesForma + ' omissões');
    linhas.push('🧠 ATENÇÃO ALTERNADA: Capacidade de alternar foco entre cor e forma');
    linhas.push('🎲 AMBIVALENTES: ' + acertosAmbivalentes + ' acertos');
    linhas.push('❌ TOTAL ERROS: ' + totalErros);
    linhas.push('⚡ REAÇÕES RÁPIDAS: ' + respostasRapidas + ' (< 200ms)');
    linhas.push('📊 === DIAGNÓSTICO COMPLETO ===');
    linhas.push('   Respostas (acertos + erros): ' + respostas);
    linhas.push('   Alvos planejados: ' + planejados);
    linhas.push('   Acertos + omissões: ' + (totalAcertos + totalOmissoes));
    linhas.push('   Acertos: ' + totalAcertos + ' | Erros: ' + totalErros + ' | Omissões: ' + totalOmissoes);
    if (totalAcertos + totalOmissoes !== planejados) {
        linhas.push('🚫 ERRO DE LÓGICA: acertos + omissões (' + (totalAcertos + totalOmissoes) + ') ≠ alvos planejados (' + planejados + ')');
    }
    if (respostas > planejados + 50) {
        linhas.push('🚫 POSSÍVEL PROBLEMA: respostas (' + respostas + ') muito acima dos alvos planejados (' + planejados + ')');
    }

    function taxa(n, d) { return d > 0 ? TestesComum.arredondar1(n / d * 100) : 0; }
    var taxaCor = taxa(acertosCor, plan.cor);
    var taxaForma = taxa(acertosForma, plan.forma);
    var omissaoCor = taxa(omissoesCor, plan.cor);
    var omissaoForma = taxa(omissoesForma, plan.forma);
    // As taxas têm uma casa: a diferença também, para que 83.3 − 80.3 seja 3.
    var diferenca = TestesComum.arredondar1(Math.abs(taxaCor - taxaForma));
    var perfil = diferenca <= EQUILIBRIO_ALTERNADA ? 'ATENÇÃO EQUILIBRADA'
        : (taxaCor > taxaForma ? 'PREFERÊNCIA PARA COR' : 'PREFERÊNCIA PARA FORMA');
    linhas.push('🧠 DESEMPENHO ATENÇÃO ALTERNADA:');
    linhas.push('   ' + perfil);
    linhas.push('   Cor: ' + taxaCor + '% acertos, ' + omissaoCor + '% omissões');
    linhas.push('   Forma: ' + taxaForma + '% acertos, ' + omissaoForma + '% omissões');

    var R = planejados > 0 ? totalAcertos / planejados * 100 : 0;
    linhas.push('📊 FÓRMULA NEUROPSICOLÓGICA:');
    linhas.push('   Pontuação obtida: ' + totalAcertos + ' | Máxima: ' + planejados + ' | Resultado: ' + R.toFixed(1) + '%');
    linhas.push('   Erros (fora da pontuação): ' + totalErros);

    var tempoMedio = TestesComum.media(temposReacaoAlternada);
    linhas.push('⏱️ TEMPO MÉDIO: ' + Math.round(tempoMedio) + 'ms');
    if (tempoMedio > 0) {
        linhas.push(GRAUS_VELOCIDADE_ALTERNADA[TestesComum.grauRT(tempoMedio, configTeste)] + configTeste.faixa);
    }

    var precisao = respostas > 0 ? TestesComum.arredondar1(totalAcertos / respostas * 100) : 0;
    var proporcao = configTeste.totalPares > 0 ? planejados / configTeste.totalPares * 100 : 0;
    linhas.push('   Cor ' + taxaCor + '% × Forma ' + taxaForma + '% (diferença ' + diferenca + ')');
    linhas.push('   Precisão: ' + precisao + '%');
    linhas.push('   Alvos entre os pares: ' + proporcao.toFixed(1) + '% (teórico 20%)');

    linhas.push(TestesComum.porLimiar(R, GRAUS_RESULTADO_ALTERNADA));

    return linhas;
}

function mostrarParabensAlternada() {
    var quadro = document.getElementById('quadroAlternado');
    if (!quadro) return;
    quadro.style.transition = 'all 0.5s ease-in-out';
    quadro.style.opacity = '1';
    quadro.style.background = 'linear-gradient(135deg, #667eea 0%, #764ba2 100%)';
    quadro.style.borderRadius = '15px';
    quadro.style.boxShadow = '0 10px 30px rgba(0,0,0,0.3)';
    quadro.textContent = '';
    var card = document.createElement('div');
    card.className = 'parabens-alternada';
    TestesComum.criarTexto(card, 'div', '🎉 Parabéns!', 'font-size: 24px; margin-bottom: 8px;');
    TestesComum.criarTexto(card, 'div', 'Você completou o teste!', 'font-size: 14px;');
    quadro.appendChild(card);
}

function salvarResultadosAlternada() {
    var atual = window.resultadosQOA && window.resultadosQOA.alternada;
    if (atual && atual.statusTeste === 'ABANDONADO') {
        console.log('⛔ Alternada: resultado ABANDONADO mantido');
        return;
    }
    var p = TestesComum.pontuacao.alternada({
        acertos: totalAcertos, erros: totalErros, omissoes: totalOmissoes, tempos: temposReacaoAlternada,
        planejados: (configTeste.alvosCor || 0) + (configTeste.alvosForma || 0) + (configTeste.alvosAmbivalentes || 0),
    });
    resultadosAlternada = {
        acertos: totalAcertos,
        acertosCor: acertosCor,
        acertosForma: acertosForma,
        acertosAmbivalentes: acertosAmbivalentes,
        erros: totalErros,
        omissoes: totalOmissoes,
        omissoesCor: omissoesCor,
        omissoesForma: omissoesForma,
        taxaAcerto: p.taxaAcerto,
        tempoMedio: p.tempoMedio,
        temposReacao: temposReacaoAlternada.slice(),
        totalPares: configTeste.totalPares,
        faixaEtaria: configTeste.faixa,
        intervalo: configTeste.intervalo,
        statusTeste: 'CONCLUÍDO',
    };
    // Depois de uma parada o par seguinte encerra o teste: as contagens são as de uma aplicação interrompida.
    TestesComum.anotarInterrupcao(resultadosAlternada, cicloAlternada.interrompido);
    // Um armazenamento que falha não impede o botão do próximo teste.
    TestesComum.guardarResultado('alternada', resultadosAlternada);
}
