// QOA 2.3 — fluxo do teste de atenção dividida
// Um triângulo (Espaço) e um tom de 400 Hz (Enter) são os alvos; cada tecla vale
// uma vez por estímulo. Uma parada é definitiva: nada do teste roda depois dela.

var cicloDividida = TestesComum.criarCiclo('testeDividida', null);
var MIN_GAP_DIVIDIDA = 2;
var respostasDividida = null;
// A figura conta do quadro que a mostra; o tom, do seu início.
var inicioVisualDividida = null;
var inicioAuditivoDividida = null;
// O estímulo na tela: { figura, som, sextante, respostaVisual, respostaAuditiva, omissaoVisual, omissaoAuditiva }.
var estimuloEmCursoDividida = null;

function iniciarTesteDividida() {
    if (typeof marcarBypassados === 'function') marcarBypassados();

    if (!cicloDividida.telaVisivel()) return;
    if (isTesteDivididaRunning) return;

    console.log('🎯 Iniciando Teste de Atenção Dividida');
    var campo = document.getElementById('dataNascimento');
    var dataNasc = '';
    try { dataNasc = localStorage.getItem('dataNascimento') || ''; } catch (e) { dataNasc = ''; }
    if (!dataNasc && campo) dataNasc = campo.value || '';
    if (!dataNasc) {
        alert('Erro: Data de nascimento não encontrada.');
        return;
    }

    CONFIG_DIVIDIDA = obterConfigDividida();
    totalEstimulosDividida = Math.floor(CONFIG_DIVIDIDA.duracaoSegundos / (CONFIG_DIVIDIDA.intervaloEstimulo / 1000));
    console.log(TestesComum.rotuloFaixa(CONFIG_DIVIDIDA));
    console.log('⚙️ Duração: ' + CONFIG_DIVIDIDA.duracaoSegundos + 's | Intervalo: ' +
        CONFIG_DIVIDIDA.intervaloEstimulo + 'ms | Estímulos: ' + totalEstimulosDividida);

    var botao = document.getElementById('iniciarDividida');
    if (botao) botao.style.display = 'none';
    var quadro = document.getElementById('quadroDividida');
    if (quadro) quadro.style.display = 'block';

    // O clique do operador libera o áudio (regra de reprodução automática).
    obterAudioContextDividida();

    resetarContadoresDividida();
    testeJaFinalizadoDividida = false;
    isTesteDivididaRunning = true;
    cicloDividida.iniciar();
    cicloDividida.comecarEstimulos();
    // Antes do primeiro estímulo o relógio conta do zero: um toque ali é erro (um por tecla).
    inicioVisualDividida = inicioAuditivoDividida = { mudanca: 0, quadro: null };
    estimuloEmCursoDividida = null;
    respostasDividida = TestesComum.ouvirRespostas(cicloDividida, {
        tecla: function (event) { return event.key === ' ' || event.key === 'Enter' ? event.key : null; },
        ativo: function () { return isTesteDivididaRunning; },
        antesDoPrimeiro: estimuloDividida(figuraAtualDividida, somAtualDividida, null),
        porTecla: true,
        ouvinte: processarRespostaDividida,
    });

    mostrarInstrucoesDividida().then(function () {
        if (!isTesteDivididaRunning) return;
        iniciarContagemRegressivaDividida(iniciarEstimulosDividida);
    });
}

function iniciarEstimulosDividida() {
    if (!isTesteDivididaRunning) return;
    var cfg = CONFIG_DIVIDIDA;
    sequenciaEstimulosDividida = gerarSequenciaEstimulosDividida(totalEstimulosDividida);
    console.log('✅ Sequência: ' + sequenciaEstimulosDividida.length + ' estímulos');

    window._dividStartTime = TestesComum.agora();
    currentEstimulo = 0;
    apresentarEstimulo();
    intervalDividida = cicloDividida.setInterval(apresentarEstimulo, cfg.intervaloEstimulo);

    // Fim planejado: só encerra um teste que ainda está rodando.
    cicloDividida.setTimeout(function () {
        if (isTesteDivididaRunning) finalizarTesteDividida();
    }, cfg.duracaoSegundos * 1000);

    // Vigia de reserva pelo relógio de parede.
    var inicioParede = Date.now();
    window._dividMonitor = cicloDividida.setInterval(function () {
        if (!isTesteDivididaRunning) {
            cicloDividida.limpar(window._dividMonitor);
            return;
        }
        if ((Date.now() - inicioParede) / 1000 >= cfg.duracaoSegundos) {
            console.log('🚨 DIVIDIDA: Monitor backup ativado!');
            finalizarTesteDividida();
        }
    }, 10000);
}

function mostrarInstrucoesDividida() {
    return new Promise(function (resolve) {
        var quadro = document.getElementById('quadroDividida');
        if (!quadro) { resolve(); return; }
        quadro.textContent = '';

        var painel = elDividida('div', 'instrucoes-dividida');
        var conteudo = elDividida('div', 'instrucoes-conteudo');

        var texto = TestesComum.criarTextoComNegrito;
        texto(conteudo, 'p', [{ b: 'Você verá figuras e ouvirá sons ao mesmo tempo.' }]);
        texto(conteudo, 'p', ['Sua tarefa é detectar os ALVOS:']);
        var alvos = elDividida('div', 'alvos-container');
        texto(alvos, 'p', [{ classe: 'triangulo-exemplo' }, ' ', { b: 'VISUAL:' }, ' Triângulo branco → Pressione ',
            { classe: 'tecla-espaco', texto: 'ESPAÇO' }]);
        texto(alvos, 'p', ['🔊 ', { b: 'AUDITIVO:' }, ' Som médio (400Hz) → Pressione ', { classe: 'tecla-enter', texto: 'ENTER' }]);
        conteudo.appendChild(alvos);

        var familiarizacao = elDividida('div', 'familiarizacao-container');
        texto(familiarizacao, 'p', [{ b: 'Primeiro, familiarize-se com os sons:' }]);
        var botoes = elDividida('div', 'botoes-som');
        [[200, 'Som Grave (200Hz)', ''], [400, 'Som ALVO (400Hz)', ' botao-som-alvo'], [800, 'Som Agudo (800Hz)', '']]
            .forEach(function (b) {
                var botao = elDividida('button', 'botao-som' + b[2], b[1]);
                botao.type = 'button';
                botao.addEventListener('click', function () { tocarSomFamiliarizacao(b[0]); });
                botoes.appendChild(botao);
            });
        familiarizacao.appendChild(botoes);
        conteudo.appendChild(familiarizacao);

        texto(conteudo, 'p', [{ b: 'Ignore' }, ' outras figuras e sons!']);

        painel.appendChild(conteudo);
        var iniciar = elDividida('button', 'botao-iniciar', 'Iniciar Teste');
        iniciar.id = 'iniciarTesteDivididaAposInstrucoes';
        iniciar.type = 'button';
        painel.appendChild(iniciar);
        quadro.appendChild(painel);

        cicloDividida.setTimeout(function () {
            iniciar.addEventListener('click', function () {
                obterAudioContextDividida();
                quadro.textContent = '';
                resolve();
            }, { once: true });
        }, 100);
    });
}

function elDividida(tag, classe, texto) {
    var e = document.createElement(tag);
    if (classe) e.className = classe;
    if (texto !== undefined) e.textContent = texto;
    return e;
}

// Um único contexto de áudio para a página; retomado a cada clique do operador.
function obterAudioContextDividida() {
    try {
        if (!window.audioContext) {
            var Ctor = window.AudioContext || window.webkitAudioContext;
            if (!Ctor) return null;
            window.audioContext = new Ctor();
        }
        if (window.audioContext.state === 'suspended' && typeof window.audioContext.resume === 'function') {
            var p = window.audioContext.resume();
            if (p && typeof p.catch === 'function') p.catch(function () {});
        }
        return window.audioContext;
    } catch (e) {
        console.error('Erro som:', e);
        return null;
    }
}

function tocarTomDividida(frequencia, ganho, duracao) {
    try {
        var ctx = obterAudioContextDividida();
        if (!ctx) throw new Error('Web Audio indisponível');
        var osc = ctx.createOscillator();
        var gain = ctx.createGain();
        osc.type = 'sine';
        osc.frequency.value = frequencia;
        gain.gain.value = ganho;
        osc.connect(gain);
        gain.connect(ctx.destination);
        var t = ctx.currentTime;
        osc.start(t);
        osc.stop(t + duracao);
    } catch (e) {
        console.error('Erro som:', e);
    }
}

function tocarSomFamiliarizacao(frequencia) {
    tocarTomDividida(frequencia, 0.2, 0.8);
}

function tocarSom() {
    tocarTomDividida(somAtualDividida, 0.1, 0.2);
}

function iniciarContagemRegressivaDividida(callback) {
    var quadro = document.getElementById('quadroDividida');
    if (!quadro) return;
    var caixa = elDividida('div', 'contagem-regressiva');
    var numero = elDividida('div', 'contagem-numero', '3');
    numero.style.color = '#e74c3c';
    var texto = elDividida('div', 'contagem-texto', 'Preparando teste dividida...');
    caixa.appendChild(numero);
    caixa.appendChild(texto);
    quadro.appendChild(caixa);

    var passos = [
        { t: 1000, texto: '3', cor: '#e74c3c' },
        { t: 2000, texto: '2', cor: '#f39c12' },
        { t: 3000, texto: '1', cor: '#27ae60' },
        { t: 4000, texto: 'INICIAR! 🤹', cor: '#27ae60', legenda: 'Vamos dividir a atenção!' },
    ];
    TestesComum.contagemRegressiva(cicloDividida, { numero: numero, legenda: texto }, passos, 5500, function () {
        if (caixa.parentNode) caixa.parentNode.removeChild(caixa);
        var figura = document.createElement('div');
        figura.id = 'figuraDiv';
        quadro.appendChild(figura);
        callback();
    });
}

function gerarSequenciaEstimulosDividida(total) {
    var V = Math.floor(0.1 * total);
    var A = Math.floor(0.1 * total);
    var tipos = [];
    for (var i = 0; i < V; i++) tipos.push('visual');
    for (var j = 0; j < A; j++) tipos.push('auditivo');
    tipos = TestesComum.embaralhar(tipos);

    var kinds = [];
    for (var k = 0; k < total; k++) kinds.push('distrator');

    var escolhidos = TestesComum.posicoesEspacadas(2, total, V + A, MIN_GAP_DIVIDIDA);
    escolhidos.forEach(function (pos, idx) { kinds[pos] = tipos[idx]; });

    console.log('🎯 Sequência dividida: ' + V + ' visuais, ' + A + ' auditivos, ' +
        (total - escolhidos.length) + ' distratores, gap mínimo=' + MIN_GAP_DIVIDIDA);

    function um(lista) { return lista[Math.floor(Math.random() * lista.length)]; }
    return kinds.map(function (tipo) {
        if (tipo === 'visual') return { figura: 'triangulo', som: um([200, 800]) };
        if (tipo === 'auditivo') return { figura: um(['estrela', 'quadrado']), som: 400 };
        var figura = um(['estrela', 'quadrado']);
        return { figura: figura, som: um([200, 800]) };
    });
}

function estimuloDividida(figura, som, sextante) {
    return { figura: figura, som: som, sextante: sextante, respostaVisual: false, respostaAuditiva: false,
        omissaoVisual: false, omissaoAuditiva: false };
}

// Alvos do estímulo que sai sem resposta são omissões (uma resposta carimbada antes da troca
// e tratada depois as desfaz).
function contarOmissoesDividida(estimulo) {
    if (!estimulo) return;
    if (estimulo.figura === alvoVisual && !estimulo.respostaVisual && !estimulo.omissaoVisual) {
        estimulo.omissaoVisual = true;
        omissoesVisuaisDividida++;
        console.log('⏰ OMISSÃO VISUAL: triângulo não respondido. Total: ' + omissoesVisuaisDividida);
    }
    if (estimulo.som === alvoAuditivo && !estimulo.respostaAuditiva && !estimulo.omissaoAuditiva) {
        estimulo.omissaoAuditiva = true;
        omissoesAuditivasDividida++;
        console.log('⏰ OMISSÃO AUDITIVA: 400Hz não respondido. Total: ' + omissoesAuditivasDividida);
    }
}

function apresentarEstimulo() {
    if (!isTesteDivididaRunning || currentEstimulo >= totalEstimulosDividida) return;
    contarOmissoesDividida(estimuloEmCursoDividida);

    var est = sequenciaEstimulosDividida[currentEstimulo];
    figuraAtualDividida = est.figura;
    somAtualDividida = est.som;
    var mostrada = exibirFigura();
    tocarSom();
    inicioAuditivoDividida = TestesComum.inicioEstimulo(false);
    inicioVisualDividida = mostrada ? TestesComum.inicioEstimulo(true) : inicioAuditivoDividida;
    startTimeDividida = inicioAuditivoDividida.mudanca;
    respostaVisualDetectada = false;
    respostaAuditivaDetectada = false;
    estimuloEmCursoDividida = estimuloDividida(est.figura, est.som, mostrada ? sextanteAtualDividida : null);
    if (respostasDividida) {
        respostasDividida.novoEstimulo({ ' ': inicioVisualDividida, Enter: inicioAuditivoDividida }, estimuloEmCursoDividida);
    }

    console.log('🎯 ' + (currentEstimulo + 1) + '/' + totalEstimulosDividida + ': ' +
        est.figura + (est.figura === alvoVisual ? ' (ALVO)' : '') + ' + ' +
        est.som + 'Hz' + (est.som === alvoAuditivo ? ' (ALVO)' : ''));
    currentEstimulo++;

    cicloDividida.setTimeout(function () {
        if (!isTesteDivididaRunning) return;
        var fig = document.getElementById('figuraDiv');
        if (fig) fig.textContent = '';
    }, CONFIG_DIVIDIDA.tempoExposicao);
}

function exibirFigura() {
    var fig = document.getElementById('figuraDiv');
    if (!fig || !isTesteDivididaRunning) return false;
    var left = Math.random() * 696;
    var top = Math.random() * 507;
    fig.style.position = 'absolute';
    fig.style.width = '60px';
    fig.style.height = '60px';
    fig.style.left = left + 'px';
    fig.style.top = top + 'px';
    sextanteAtualDividida = TestesComum.sextante(left, top);
    if (figuraAtualDividida === alvoVisual) sextantesDividida[sextanteAtualDividida]++;
    fig.innerHTML = criarFormaCSS(figuraAtualDividida, 'white');
    fig.style.display = 'block';
    return true;
}

// Só nomes e cores fixos da lista chegam aqui; nada de texto de fora.
function criarFormaCSS(forma, cor) {
    var c = /^[a-z]+$|^#[0-9a-fA-F]{3,8}$/.test(String(cor)) ? cor : 'white';
    if (forma === 'triangulo') {
        return '<div style="width:0;height:0;border-left:25px solid transparent;border-right:25px solid transparent;' +
            'border-bottom:43px solid ' + c + ';margin:8px auto 0 auto;"></div>';
    }
    if (forma === 'estrela') {
        return '<div style="width:60px;height:60px;background:' + c + ';clip-path:polygon(50% 0%, 61% 35%, 98% 35%, ' +
            '68% 57%, 79% 91%, 50% 70%, 21% 91%, 32% 57%, 2% 35%, 39% 35%);"></div>';
    }
    return '<div style="width:60px;height:60px;background:' + c + ';"></div>';
}

// Manipulador de teclas: Espaço e Enter, cada um uma vez por estímulo (regras em
// ouvirRespostas); cada toque vale para o estímulo que estava na tela no carimbo dele.
function processarRespostaDividida(event) {
    var resposta = respostasDividida ? respostasDividida.julgar(event) : null;
    if (!resposta) return;
    var rt = resposta.rt;
    var est = resposta.estimulo;
    if (resposta.tecla === ' ') {
        est.respostaVisual = true;
        if (resposta.atual) respostaVisualDetectada = true;
        if (est.figura === alvoVisual) {
            desfazerOmissaoDividida(est, 'omissaoVisual');
            acertosVisuaisDividida++;
            temposReacaoVisuaisDividida.push(rt);
            if (acertosPorSextanteDividida[est.sextante] !== undefined) acertosPorSextanteDividida[est.sextante]++;
            console.log('✅ ACERTO VISUAL! ' + Math.round(rt) + 'ms (' + est.sextante + ')');
        } else {
            errosVisuaisDividida++;
            console.log('❌ ERRO VISUAL! ' + (est.figura || 'nenhuma figura') + ' (não era triângulo)');
        }
        return;
    }

    est.respostaAuditiva = true;
    if (resposta.atual) respostaAuditivaDetectada = true;
    if (est.som === alvoAuditivo) {
        desfazerOmissaoDividida(est, 'omissaoAuditiva');
        acertosAuditivosDividida++;
        temposReacaoAuditivosDividida.push(rt);
        console.log('✅ ACERTO AUDITIVO! ' + Math.round(rt) + 'ms');
    } else {
        errosAuditivosDividida++;
        console.log('❌ ERRO AUDITIVO! ' + est.som + 'Hz (não era 400Hz)');
    }
}

function desfazerOmissaoDividida(est, campo) {
    if (!est[campo]) return;
    est[campo] = false;
    if (campo === 'omissaoVisual') omissoesVisuaisDividida = Math.max(0, omissoesVisuaisDividida - 1);
    else omissoesAuditivasDividida = Math.max(0, omissoesAuditivasDividida - 1);
    console.log('↩️ Omissão desfeita: resposta carimbada antes da troca de estímulo');
}

function pararTesteDividida() {
    if (!isTesteDivididaRunning) return;
    isTesteDivididaRunning = false;
    // Encerra tudo o que a execução agendou: estímulos, fim planejado, vigia e teclas.
    cicloDividida.encerrar();
    intervalDividida = null;
    window._dividMonitor = null;
    var quadro = document.getElementById('quadroDividida');
    var fig = document.getElementById('figuraDiv');
    if (fig) {
        fig.textContent = '';
    } else if (quadro) {
        // Parado nas instruções ou na contagem: o quadro volta a ter só a figura vazia.
        quadro.textContent = '';
        var nova = document.createElement('div');
        nova.id = 'figuraDiv';
        quadro.appendChild(nova);
    }
}

function finalizarTesteDividida() {
    if (testeJaFinalizadoDividida) {
        console.warn('⚠️ DIVIDIDA: finalizarTeste já foi chamado, ignorando...');
        return;
    }
    testeJaFinalizadoDividida = true;
    console.log('🏁 Finalizando Teste de Atenção Dividida');

    var fim = cicloDividida.momentoDoFim();
    pararTesteDividida();
    contarOmissoesDividida(estimuloEmCursoDividida);

    var duracao = (typeof window._dividStartTime === 'number')
        ? Math.round((fim - window._dividStartTime) / 1000) : 0;

    var p = TestesComum.pontuacao.dividida({
        acertosVisuais: acertosVisuaisDividida, acertosAuditivos: acertosAuditivosDividida,
        errosVisuais: errosVisuaisDividida, errosAuditivos: errosAuditivosDividida,
        omissoesVisuais: omissoesVisuaisDividida, omissoesAuditivas: omissoesAuditivasDividida,
        temposVisuais: temposReacaoVisuaisDividida, temposAuditivos: temposReacaoAuditivosDividida,
    });
    var V = p.taxaVisual;
    var A = p.taxaAuditiva;
    var G = p.taxaAcerto;
    var tempoMedio = p.tempoMedio;

    console.log('📊 Visual: ' + acertosVisuaisDividida + ' acertos, ' + errosVisuaisDividida + ' erros, ' +
        omissoesVisuaisDividida + ' omissões (' + V.toFixed(1) + '%)');
    console.log('📊 Auditivo: ' + acertosAuditivosDividida + ' acertos, ' + errosAuditivosDividida + ' erros, ' +
        omissoesAuditivasDividida + ' omissões (' + A.toFixed(1) + '%)');
    console.log('✓ Visual: ' + acertosVisuaisDividida + '+' + errosVisuaisDividida + '+' + omissoesVisuaisDividida +
        '=' + (acertosVisuaisDividida + errosVisuaisDividida + omissoesVisuaisDividida));
    console.log('✓ Auditivo: ' + acertosAuditivosDividida + '+' + errosAuditivosDividida + '+' + omissoesAuditivasDividida +
        '=' + (acertosAuditivosDividida + errosAuditivosDividida + omissoesAuditivasDividida));

    gerarAnaliseDividida(V, A, G, tempoMedio);

    resultadosDividida = {
        acertosVisuais: acertosVisuaisDividida,
        acertosAuditivos: acertosAuditivosDividida,
        errosVisuais: errosVisuaisDividida,
        errosAuditivos: errosAuditivosDividida,
        omissoesVisuais: omissoesVisuaisDividida,
        omissoesAuditivas: omissoesAuditivasDividida,
        totalAcertos: p.totalAcertos,
        taxaAcerto: G,
        tempoMedio: tempoMedio,
        duracaoTeste: duracao,
        sextantesDividida: TestesComum.copiarSextantes(sextantesDividida),
        acertosPorSextante: TestesComum.copiarSextantes(acertosPorSextanteDividida),
        faixaEtaria: CONFIG_DIVIDIDA.faixa,
        intervaloEstimulo: CONFIG_DIVIDIDA.intervaloEstimulo,
        statusTeste: 'CONCLUÍDO',
    };
    // Um armazenamento que falha não impede os parabéns nem o caminho adiante.
    TestesComum.guardarResultado('dividida', resultadosDividida);

    mostrarParabensDividida();
    TestesComum.proximoTesteEm('testeDividida', 'paginaTesteAlternado', 4000);
}

// Textos da análise por grau (taxa geral: 85/70/50; tempo: limiares da faixa).
var GRAUS_DUAL_DIVIDIDA = [
    ['✅ EXCELENTE', 'Capacidade dual preservada (Kahneman, 1973)'],
    ['✅ ADEQUADA', 'Dentro dos padrões normativos'],
    ['⚠️ LIMÍTROFE', 'Dificuldade em dividir atenção'],
    ['❌ DEFICITÁRIA', 'Déficit de processamento dual'],
];
var GRAUS_VELOCIDADE_DIVIDIDA = ['🚀 RÁPIDA', '✅ NORMAL', '⚠️ LENTA', '❌ MUITO LENTA'];
// Diferença entre as taxas dos dois canais (pontos) a partir da qual há preferência.
var ASSIMETRIA_DIVIDIDA = 10;
// O primeiro perfil que vale (taxa geral G, diferença d); nenhum: dentro da normalidade.
var PERFIS_DIVIDIDA = [
    { quando: function (G, d) { return G < 50 && d > 20; }, linha: '📋 Déficit de processamento dual com assimetria intermodal significativa' },
    { quando: function (G) { return G < 60; }, linha: '📋 Possível sobrecarga do executivo central (Baddeley, 1986)' },
];

// As linhas da análise do console, na ordem em que saem.
function linhasAnaliseDividida(taxaVisual, taxaAuditiva, geral, tempoMedio) {
    var linhas = [];
    var cfg = CONFIG_DIVIDIDA;
    var V = taxaVisual;
    var A = taxaAuditiva;
    var G = geral;
    var d = Math.abs(V - A);
    linhas.push('');
    linhas.push('🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO DIVIDIDA');
    linhas.push('🎂 Faixa: ' + cfg.faixa + ' | Duração: ' + cfg.duracaoSegundos + 's');

    linhas.push('');
    linhas.push('📊 PROCESSAMENTO DUAL:');
    var grau = GRAUS_DUAL_DIVIDIDA[TestesComum.grauTaxa(G)];
    linhas.push(grau[0] + ' (' + G.toFixed(1) + '%) - ' + grau[1]);

    linhas.push('');
    linhas.push('⚡ VELOCIDADE DE PROCESSAMENTO:');
    linhas.push(GRAUS_VELOCIDADE_DIVIDIDA[TestesComum.grauRT(tempoMedio, cfg)] + ' (' + Math.round(tempoMedio) + 'ms) para faixa ' + cfg.faixa);

    linhas.push('');
    linhas.push('🔀 ASSIMETRIA INTERMODAL:');
    var taxas = '(Visual: ' + V.toFixed(1) + '% | Auditivo: ' + A.toFixed(1) + '%)';
    if (d < ASSIMETRIA_DIVIDIDA) {
        linhas.push('✅ EQUILIBRADA ' + taxas);
    } else {
        linhas.push('⚠️ PREFERÊNCIA ' + (V > A ? 'VISUAL' : 'AUDITIVA') + ' ' + taxas + ' - Diferença: ' + d.toFixed(1) + '%');
    }

    linhas.push('');
    linhas.push('🏥 INDICADORES CLÍNICOS:');
    linhas.push('');
    linhas.push('📍 DISTRIBUIÇÃO VISUAL POR SEXTANTE:');
    function linha(reg) {
        return 'S1=' + reg.S1 + ' S2=' + reg.S2 + ' S3=' + reg.S3 + ' | S4=' + reg.S4 + ' S5=' + reg.S5 + ' S6=' + reg.S6;
    }
    linhas.push('   Alvos:   ' + linha(sextantesDividida));
    linhas.push('   Acertos: ' + linha(acertosPorSextanteDividida));

    var regra = PERFIS_DIVIDIDA.filter(function (r) { return r.quando(G, d); })[0];
    linhas.push(regra ? regra.linha : '📋 Perfil de atenção dividida dentro da normalidade para faixa ' + cfg.faixa);
    return linhas;
}

function gerarAnaliseDividida(taxaVisual, taxaAuditiva, geral, tempoMedio) {
    linhasAnaliseDividida(taxaVisual, taxaAuditiva, geral, tempoMedio).forEach(function (l) { console.log(l); });
}

function mostrarParabensDividida() {
    var quadro = document.getElementById('quadroDividida');
    if (!quadro) return;
    quadro.textContent = '';
    var painel = elDividida('div', 'parabens-dividida');
    var linhas = [['🎉', '48px', null], ['Parabéns!', '28px', 'h2'], ['Você completou o teste!', '18px', null],
        ['Agora vamos para o próximo desafio!', '16px', null], ['🤹 ➡️ 🔄', '32px', null]];
    linhas.forEach(function (l) {
        var e = elDividida(l[2] || 'div', null, l[0]);
        e.style.fontSize = l[1];
        if (l[0].indexOf('Agora') === 0) e.style.opacity = '0.9';
        painel.appendChild(e);
    });
    quadro.appendChild(painel);
    setTimeout(function () {
        if (painel.parentNode) painel.parentNode.removeChild(painel);
    }, 4000);
}

console.log('✅ Teste de Atenção Dividida carregado!');
