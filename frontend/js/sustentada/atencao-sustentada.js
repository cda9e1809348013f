// QOA 2.3 — fluxo do teste de atenção sustentada (vigilância)
// Quadrado amarelo = alvo (Espaço), círculo vermelho = distrator, vazio = nada.
// Cada resposta a um alvo é graduada pelo tempo; sem resposta a tempo é omissão.

var cicloSustentada = TestesComum.criarCiclo('testeSustentada', aoAbandonarSustentada);
var removerTeclaSustentada = null;
var respostasSustentada = null;
var inicioEstimuloSustentada = null;
var estimuloAtualSustentada = null;   // { tipo, sextante, contado, omissao }
var finalizadoSustentada = false;
var COLUNAS_GRADE_SUSTENTADA = 18;
var LINHAS_GRADE_SUSTENTADA = 18;
var BLOCOS_SEXTANTE_SUSTENTADA = {
    S1: [0, 0], S2: [6, 0], S3: [12, 0], S4: [0, 9], S5: [6, 9], S6: [12, 9],
};

function iniciarTesteSustentada() {
    if (typeof marcarBypassados === 'function') marcarBypassados();
    console.log('=== INICIANDO TESTE DE ATENÇÃO SUSTENTADA ===');
    try {
        CONFIG_SUSTENTADA = obterConfigSustentada();
        duracaoTeste = CONFIG_SUSTENTADA.duracaoMs;
        console.log(TestesComum.rotuloFaixa(CONFIG_SUSTENTADA));
        console.log('⚙️ Duração: ' + (duracaoTeste / 1000) + 's | Acerto ≤ ' + CONFIG_SUSTENTADA.limiarAcerto +
            'ms | Comprometido ≤ ' + CONFIG_SUSTENTADA.limiarComprometido + 'ms');
        resetarContadoresSustentada();
        estimuloAtualSustentada = null;
        finalizadoSustentada = false;
        cicloSustentada.iniciar();
        prepararInterfaceSustentada();
    } catch (e) {
        console.error('ERRO no teste sustentada:', e);
    }
}
window.iniciarTesteSustentada = iniciarTesteSustentada;

function prepararInterfaceSustentada() {
    var botao = document.getElementById('iniciarSustentada');
    if (botao) botao.style.display = 'none';
    prepararQuadroEstimulosSustentada();
    if (removerTeclaSustentada) removerTeclaSustentada();
    inicioEstimuloSustentada = null;
    // Toques só contam com a flag de execução ligada; um toque feito antes do estímulo surgir
    // (entregue atrasado) é resposta ao estímulo anterior, não a ele.
    respostasSustentada = TestesComum.ouvirRespostas(cicloSustentada, {
        tecla: function (event) { return event.code === 'Space' ? 'Space' : null; },
        ativo: function () { return testeAtivoSustentada; },
        ouvinte: processarRespostaSustentada,
    });
    removerTeclaSustentada = respostasSustentada.remover;
    cicloSustentada.setTimeout(function () {
        mostrarInstrucoesSustentada(iniciarContagemRegressivaSustentada);
    }, 1000);
}

function prepararQuadroEstimulosSustentada() {
    var quadro = document.getElementById('quadroSustentada');
    if (!quadro) return;
    quadro.textContent = '';
    quadro.style.display = 'flex';
    quadro.style.justifyContent = 'center';
    quadro.style.alignItems = 'center';
    quadro.style.width = '20cm';
    quadro.style.height = '15cm';
    quadro.style.background = 'black';
    quadro.style.margin = '20px auto';
    quadro.style.border = '2px solid #333';
    quadro.style.position = 'relative';
}

// A tela foi deixada (pular/voltar) antes do primeiro estímulo: nada segue escondido
// e o teste volta ao ponto de partida.
function aoAbandonarSustentada() {
    testeAtivoSustentada = false;
    removerTeclaSustentada = null;
    var quadro = document.getElementById('quadroSustentada');
    if (quadro) quadro.textContent = '';
    var botao = document.getElementById('iniciarSustentada');
    if (botao) botao.style.display = 'block';
    console.warn('⚠️ Sustentada: tela deixada antes do primeiro estímulo; teste não iniciado');
}

function mostrarInstrucoesSustentada(callback) {
    var quadro = document.getElementById('quadroSustentada');
    if (!quadro) return;
    quadro.textContent = '';
    var painel = document.createElement('div');
    painel.className = 'instrucoes-sustentada';
    var texto = TestesComum.criarTextoComNegrito;
    texto(painel, 'h2', ['ATENÇÃO SUSTENTADA'], 'color: #FFD700;');
    texto(painel, 'p', ['Você verá ', { b: 'QUADRADOS AMARELOS' }, ' pequenos aparecendo na tela preta.'], 'font-size: 18px;');
    texto(painel, 'p', ['Pressione ', { b: 'ESPAÇO' }, ' sempre que ver um ', { b: 'QUADRADO AMARELO' }, '.'], 'font-size: 18px;');
    texto(painel, 'p', ['• ', { b: 'NÃO' }, ' pressione', ' para círculos vermelhos', { quebra: true },
        '• ', { b: 'NÃO' }, ' pressione', ' quando a tela estiver vazia'], 'font-size: 16px; color: #FF6B6B;');
    texto(painel, 'p', ['Mantenha atenção por vários minutos!'], 'font-size: 16px; color: #FFD700;');
    TestesComum.botaoEntendiIniciar(painel, 'botao-entendi-sustentada', cicloSustentada, quadro, callback);
    quadro.appendChild(painel);
}

function iniciarContagemRegressivaSustentada() {
    var botao = document.getElementById('iniciarSustentada');
    if (botao) botao.style.display = 'none';
    var quadro = document.getElementById('quadroSustentada');
    if (!quadro) return;
    var caixa = document.createElement('div');
    caixa.className = 'contagem-sustentada';
    var numero = document.createElement('span');
    numero.textContent = '3';
    caixa.appendChild(numero);
    quadro.appendChild(caixa);

    var passos = [
        { t: 1000, texto: '3', cor: 'white', pulso: true },
        { t: 2000, texto: '2', cor: 'white', pulso: true },
        { t: 3000, texto: '1', cor: '#27ae60', pulso: true },
        { t: 4000, texto: 'INICIAR!', cor: '#27ae60', escala: 1.4 },
    ];
    TestesComum.contagemRegressiva(cicloSustentada, { numero: numero }, passos, 5000, function () {
        if (caixa.parentNode) caixa.parentNode.removeChild(caixa);
        iniciarSequenciaEstimulosSustentada();
    });
}

function iniciarSequenciaEstimulosSustentada() {
    if (!cicloSustentada.comecarEstimulos()) return;
    testeAtivoSustentada = true;
    inicioTeste = TestesComum.agora();
    gerarSequenciaEstimulosSustentada();
    executarLoopEstimulosSustentada();
}

function gerarSequenciaEstimulosSustentada() {
    var n = Math.floor(CONFIG_SUSTENTADA.duracaoMs / 1000 / 3);
    var alvos = Math.floor(0.20 * n);
    var distratores = Math.floor(0.25 * n);
    var vazios = n - alvos - distratores;
    var lista = [];
    var i;
    for (i = 0; i < alvos; i++) lista.push('alvo');
    for (i = 0; i < distratores; i++) lista.push('distrator');
    for (i = 0; i < vazios; i++) lista.push('vazio');
    lista = TestesComum.embaralhar(lista);

    // Nunca três alvos seguidos (enquanto houver um vazio à direita para a troca).
    for (i = 0; i <= n - 3; i++) {
        if (lista[i] === 'alvo' && lista[i + 1] === 'alvo' && lista[i + 2] === 'alvo') {
            for (var j = i + 3; j < n; j++) {
                if (lista[j] === 'vazio') {
                    lista[j] = 'alvo';
                    lista[i + 2] = 'vazio';
                    break;
                }
            }
        }
    }

    sequenciaEstimulosSustentada = lista;
    estimulosAlvo = alvos;
    intervalosAleatoriosSustentada = [];
    for (i = 0; i < n; i++) intervalosAleatoriosSustentada.push(1500 + 4500 * Math.random());
    console.log('SEQUENCIA GERADA: ' + n + ' estímulos (' + alvos + ' alvos, ' + distratores +
        ' distratores, ' + vazios + ' vazios)');
    return lista;
}

function executarLoopEstimulosSustentada() {
    var indice = 0;
    var inicioLoop = TestesComum.agora();

    function passo() {
        if (!testeAtivoSustentada || TestesComum.agora() - inicioLoop >= duracaoTeste ||
            indice >= sequenciaEstimulosSustentada.length) {
            finalizarTesteSustentada();
            return;
        }
        var tipo = sequenciaEstimulosSustentada[indice];
        posicaoAtual = exibirEstimulo(tipo);
        totalEstimulos++;
        respostaDetectadaSustentada = false;
        inicioEstimuloSustentada = TestesComum.inicioEstimulo(tipo === 'alvo' || tipo === 'distrator', function (t, inicio) {
            if (inicio === inicioEstimuloSustentada) tempoInicioEstimulo = t;
        });
        tempoInicioEstimulo = inicioEstimuloSustentada.mudanca;
        var est = {
            tipo: tipo,
            sextante: posicaoAtual ? posicaoAtual.sextante : null,
            contado: false,
            omissao: null,
        };
        estimuloAtualSustentada = est;
        if (respostasSustentada) respostasSustentada.novoEstimulo(inicioEstimuloSustentada, est);
        if (totalEstimulos % 10 === 0) {
            console.log('Progresso: Estimulo ' + totalEstimulos + '/' + sequenciaEstimulosSustentada.length);
        }
        if (tipo === 'alvo') {
            cicloSustentada.setTimeout(function () { verificarOmissaoSustentada(est); }, CONFIG_SUSTENTADA.limiarNegligencia);
        }
        var intervalo = intervalosAleatoriosSustentada[indice];
        indice++;
        cicloSustentada.setTimeout(passo, intervalo);
    }

    passo();
}

function verificarOmissaoSustentada(est) {
    if (est.contado || est.omissao) return;
    omissoes++;
    if (desempenhoPorSextante[est.sextante]) desempenhoPorSextante[est.sextante].omissoes++;
    est.omissao = { tempoRelativo: TestesComum.agora() - inicioTeste, acertou: false, rt: null };
    registroAlvosPorTempo.push(est.omissao);
    console.log('⏰ OMISSÃO! Sem resposta (' + est.sextante + '). Total: ' + omissoes);
}

// Uma resposta a tempo cujo evento só foi tratado depois da verificação de omissão
// (o toque esperou na fila) não é omissão: desfaz a contagem.
function desfazerOmissaoSustentada(est) {
    if (!est.omissao) return;
    omissoes = Math.max(0, omissoes - 1);
    if (desempenhoPorSextante[est.sextante]) {
        desempenhoPorSextante[est.sextante].omissoes = Math.max(0, desempenhoPorSextante[est.sextante].omissoes - 1);
    }
    var i = registroAlvosPorTempo.indexOf(est.omissao);
    if (i >= 0) registroAlvosPorTempo.splice(i, 1);
    est.omissao = null;
}

function exibirEstimulo(tipo) {
    var quadro = document.getElementById('quadroSustentada');
    removerEstimulosSustentada();
    tipoEstimuloAtual = tipo;
    var pos = gerarPosicaoAleatoria(tipo);
    if (quadro && (tipo === 'alvo' || tipo === 'distrator')) {
        var caixa = document.createElement('div');
        caixa.className = 'estimulo';
        caixa.style.position = 'absolute';
        caixa.style.width = '20px';
        caixa.style.height = '20px';
        caixa.style.boxSizing = 'border-box';
        caixa.style.border = '2px solid #333';
        caixa.style.zIndex = '10';
        caixa.style.left = pos.x + 'px';
        caixa.style.top = pos.y + 'px';
        caixa.style.background = tipo === 'alvo' ? '#FFD700' : 'red';
        if (tipo === 'distrator') caixa.style.borderRadius = '50%';
        quadro.appendChild(caixa);
    }
    cicloSustentada.setTimeout(removerEstimulosSustentada, 1000);
    return pos;
}

function removerEstimulosSustentada() {
    var quadro = document.getElementById('quadroSustentada');
    if (!quadro) return;
    var shown = quadro.querySelectorAll('.estimulo');
    for (var i = 0; i < shown.length; i++) shown[i].parentNode.removeChild(shown[i]);
}

function gerarPosicaoAleatoria(tipoEstimulo) {
    var quadro = document.getElementById('quadroSustentada');
    var largura = (quadro && quadro.clientWidth) || TestesComum.LARGURA_QUADRO;
    var altura = (quadro && quadro.clientHeight) || TestesComum.ALTURA_QUADRO;
    var cw = largura / COLUNAS_GRADE_SUSTENTADA;
    var ch = altura / LINHAS_GRADE_SUSTENTADA;
    var coluna, linha, sextante = null;
    if (tipoEstimulo === 'alvo') {
        sextante = escolherSextanteEquilibrado();
        var cel = escolherPosicaoUniforme(sextante);
        coluna = cel.coluna;
        linha = cel.linha;
    } else {
        coluna = Math.floor(Math.random() * COLUNAS_GRADE_SUSTENTADA);
        linha = Math.floor(Math.random() * LINHAS_GRADE_SUSTENTADA);
    }
    return {
        x: coluna * cw + cw / 2 - 10,
        y: linha * ch + ch / 2 - 10,
        coluna: coluna,
        linha: linha,
        sextante: sextante,
    };
}

function escolherSextanteEquilibrado() {
    var chaves = ['S1', 'S2', 'S3', 'S4', 'S5', 'S6'];
    var menor = Infinity;
    chaves.forEach(function (s) { if (contadorSextantes[s] < menor) menor = contadorSextantes[s]; });
    var candidatos = chaves.filter(function (s) { return contadorSextantes[s] === menor; });
    var escolhido = candidatos[Math.floor(Math.random() * candidatos.length)];
    contadorSextantes[escolhido]++;
    return escolhido;
}

function escolherPosicaoUniforme(sextante) {
    var bloco = BLOCOS_SEXTANTE_SUSTENTADA[sextante] || BLOCOS_SEXTANTE_SUSTENTADA.S1;
    var usadas = posicoesUsadas[sextante];
    if (usadas.length >= 54) usadas.length = 0;
    var coluna, linha, chave;
    do {
        coluna = bloco[0] + Math.floor(Math.random() * 6);
        linha = bloco[1] + Math.floor(Math.random() * 9);
        chave = linha + '-' + coluna;
    } while (usadas.indexOf(chave) >= 0);
    usadas.push(chave);
    desempenhoPorSextante[sextante].alvos++;
    return { coluna: coluna, linha: linha };
}

// Manipulador de teclas: o Espaço, uma resposta por estímulo (regras em ouvirRespostas);
// rt em ms e o momento do toque no relógio monotônico. O toque vale para o estímulo que
// estava na tela no carimbo dele.
function processarRespostaSustentada(event) {
    var resposta = respostasSustentada ? respostasSustentada.julgar(event) : null;
    if (!resposta) return;
    var rt = resposta.rt;
    var momento = resposta.t;
    var cfg = CONFIG_SUSTENTADA;
    var est = resposta.estimulo;
    var tipo = est ? est.tipo : tipoEstimuloAtual;
    if (resposta.atual) respostaDetectadaSustentada = true;
    console.log('RESPOSTA: Tipo=' + tipo + ' | ' + Math.round(rt) + 'ms');

    if (tipo === 'alvo') {
        ultimoAlvoTempo = momento;
        respostasVazioConsecutivas = 0;
        var tally = est && desempenhoPorSextante[est.sextante];
        if (rt <= cfg.limiarNegligencia && est) {
            desfazerOmissaoSustentada(est);
            est.contado = true;
        }
        if (rt <= cfg.limiarAcerto) {
            acertos++;
            temposReacaoSustentada.push(rt);
            if (tally) tally.acertos++;
            registroAlvosPorTempo.push({ tempoRelativo: momento - inicioTeste, acertou: true, rt: rt });
            console.log('ACERTO! ' + Math.round(rt) + 'ms. Total: ' + acertos);
        } else if (rt <= cfg.limiarComprometido) {
            acertosComprometidos++;
            console.log('ACERTO COMPROMETIDO! ' + Math.round(rt) + 'ms. Total: ' + acertosComprometidos);
        } else if (rt <= cfg.limiarNegligencia) {
            negligencias++;
            negligenciasAlvoSustentada++;
            if (tally) tally.negligencias++;
            console.log('NEGLIGENCIA! ' + Math.round(rt) + 'ms. Total: ' + negligencias);
        }
        return;
    }

    if (tipo === 'distrator') {
        respostasImpulsivas++;
        respostasVazioConsecutivas = 0;
        console.log('IMPULSIVIDADE! ' + Math.round(rt) + 'ms. Total: ' + respostasImpulsivas);
        return;
    }

    // Tela vazia: logo depois de responder a um alvo é negligência; do contrário, oposição.
    var t = momento - ultimoAlvoTempo;
    respostasVazioConsecutivas++;
    if (ultimoAlvoTempo > 0 && t >= 1001 && t <= 2000 && respostasVazioConsecutivas === 1) {
        negligencias++;
        console.log('NEGLIGENCIA! ' + Math.round(t) + 'ms após o alvo. Total: ' + negligencias);
    } else {
        respostasOpositorias++;
        console.log('COMPORTAMENTO OPOSITOR! Total: ' + respostasOpositorias);
    }
}

function finalizarTesteSustentada() {
    if (finalizadoSustentada) return;
    finalizadoSustentada = true;
    testeAtivoSustentada = false;
    // Depois de uma parada, o fim é o da parada: o passo que encerra pode vir bem depois
    // (uma caixa que segurou a página).
    fimTeste = cicloSustentada.momentoDoFim();
    if (removerTeclaSustentada) { removerTeclaSustentada(); removerTeclaSustentada = null; }
    cicloSustentada.encerrar();
    calcularEstatisticasFinais();
    exibirResultadosFinais();
}

function pontuacaoSustentada() {
    return TestesComum.pontuacao.sustentada({
        acertos: acertos, impulsivas: respostasImpulsivas, opositorias: respostasOpositorias, omissoes: omissoes,
        alvos: estimulosAlvo, tempos: temposReacaoSustentada, negligencias: negligencias,
    });
}

function taxaSustentada() {
    return pontuacaoSustentada().taxaAcerto;
}

function calcularEstatisticasFinais() {
    var duracao = (fimTeste - inicioTeste) / 1000;
    console.log('Estatísticas: ' + duracao.toFixed(1) + 's | Taxa de acerto: ' + taxaSustentada().toFixed(1) +
        '% | Tempo médio: ' + Math.round(TestesComum.media(temposReacaoSustentada)) + 'ms | Impulsivas: ' + respostasImpulsivas);
}

function exibirResultadosFinais() {
    var quadro = document.getElementById('quadroSustentada');
    if (quadro) {
        quadro.textContent = '';
        var bloco = document.createElement('div');
        bloco.className = 'parabens-sustentada';
        TestesComum.criarTexto(bloco, 'h2', '🏁 Parabéns!', 'color: #27ae60;');
        TestesComum.criarTexto(bloco, 'p', 'Você completou o teste!', 'font-size: 18px;');
        quadro.appendChild(bloco);
    }
    console.log('🏁 TESTE SUSTENTADA FINALIZADO');

    // Só as negligências a alvos respondem por alvos; toques na tela vazia não
    // podem apagar omissões reais.
    var respondidos = acertos + acertosComprometidos + negligenciasAlvoSustentada + omissoes;
    if (respondidos !== estimulosAlvo) {
        console.log('⚠️ Ajuste: respondidos=' + respondidos + ' planejados=' + estimulosAlvo);
        omissoes = Math.max(0, estimulosAlvo - acertos - acertosComprometidos - negligenciasAlvoSustentada);
    }

    var taxa = taxaSustentada();
    console.log('📊 RESULTADO: ' + acertos + '/' + estimulosAlvo + ' acertos (' + taxa.toFixed(1) + '%) | Omissões: ' +
        omissoes + ' | Negligências: ' + negligencias + ' | Impulsivas: ' + respostasImpulsivas);
    function s(k) { return k + '=' + desempenhoPorSextante[k].alvos + '/' + desempenhoPorSextante[k].acertos; }
    console.log('📍 SEXTANTES: ' + s('S1') + ' ' + s('S2') + ' ' + s('S3') + ' | ' + s('S4') + ' ' + s('S5') + ' ' + s('S6'));

    gerarAnaliseSustentada(taxa);
    salvarResultadoTesteSustentada();

    setTimeout(function () {
        if (typeof mostrarBotoesNavegacao === 'function') mostrarBotoesNavegacao();
    }, 4000);
}

// Textos da análise por grau (taxa: 85/70/50; tempo: limiares da faixa).
var GRAUS_VIGILANCIA_SUSTENTADA = ['✅ VIGILÂNCIA EXCELENTE', '✅ VIGILÂNCIA ADEQUADA', '⚠️ VIGILÂNCIA LIMÍTROFE', '❌ VIGILÂNCIA DEFICITÁRIA'];
var GRAUS_VELOCIDADE_SUSTENTADA = ['🚀 RT RÁPIDO', '✅ RT NORMAL', '⚠️ RT LENTO', '❌ RT MUITO LENTO'];
// Alertas, cada um por si: mais de 5 impulsivas, mais de 3 negligências, omissões acima de 30% dos alvos.
var ALERTAS_SUSTENTADA = [
    { quando: function (d) { return d.impulsivas > 5; },
        linha: function (d) { return '⚠️ IMPULSIVIDADE ELEVADA: ' + d.impulsivas + ' respostas em distratores'; } },
    { quando: function (d) { return d.negligencias > 3; },
        linha: function (d) { return '⚠️ NEGLIGÊNCIA DETECTADA: ' + d.negligencias + ' respostas tardias'; } },
    { quando: function (d) { return d.omissoes > 0.3 * d.alvos; },
        linha: function (d) {
            var pct = d.alvos > 0 ? Math.round(d.omissoes / d.alvos * 100) : 0;
            return '⚠️ OMISSÕES ELEVADAS: ' + d.omissoes + ' (' + pct + '%) - possível fadiga ou desatenção';
        } },
];

// As linhas da análise do console, na ordem em que saem.
function linhasAnaliseSustentada(r) {
    var linhas = [];
    var cfg = CONFIG_SUSTENTADA;
    linhas.push('');
    linhas.push('🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SUSTENTADA');
    linhas.push('🎂 Faixa: ' + cfg.faixa);
    linhas.push(GRAUS_VIGILANCIA_SUSTENTADA[TestesComum.grauTaxa(r)] + ' (' + r.toFixed(1) + '%)');
    var m = TestesComum.media(temposReacaoSustentada);
    if (m > 0) {
        linhas.push(GRAUS_VELOCIDADE_SUSTENTADA[TestesComum.grauRT(m, cfg)] + ' (' + Math.round(m) + 'ms) para faixa ' + cfg.faixa);
    }
    var dados = { impulsivas: respostasImpulsivas, negligencias: negligencias, omissoes: omissoes, alvos: estimulosAlvo };
    ALERTAS_SUSTENTADA.forEach(function (a) {
        if (a.quando(dados)) linhas.push(a.linha(dados));
    });
    return linhas;
}

function gerarAnaliseSustentada(r) {
    linhasAnaliseSustentada(r).forEach(function (l) { console.log(l); });
}

function calcularIndiceFadiga() {
    if (registroAlvosPorTempo.length < 3) return null;
    var duracao = CONFIG_SUSTENTADA.duracaoMs;
    var numBlocos = duracao >= 600000 ? 5 : 3;
    var tamanho = duracao / numBlocos;
    var blocos = [];
    for (var b = 0; b < numBlocos; b++) {
        var entradas = registroAlvosPorTempo.filter(function (e) {
            return e.tempoRelativo >= b * tamanho && e.tempoRelativo < (b + 1) * tamanho;
        });
        var hits = entradas.filter(function (e) { return e.acertou; });
        blocos.push({
            bloco: b + 1,
            acertos: hits.length,
            total: entradas.length,
            taxa: entradas.length > 0 ? hits.length / entradas.length * 100 : 0,
            rtMedio: TestesComum.media(hits.map(function (e) { return e.rt; })),
        });
    }
    var primeiro = blocos[0];
    var ultimo = blocos[blocos.length - 1];
    var indice = primeiro.taxa > 0 ? (primeiro.taxa - ultimo.taxa) / primeiro.taxa * 100 : 0;
    var classificacao = indice >= 50 ? 'Acentuada' : indice >= 25 ? 'Moderada' : indice >= 10 ? 'Leve' : 'Ausente';
    var ruptura = null;
    for (var i = 0; i < blocos.length; i++) {
        if (blocos[i].taxa < 70 && blocos[i].total > 0) { ruptura = blocos[i].bloco; break; }
    }
    var rts = blocos.map(function (x) { return x.rtMedio; }).filter(function (v) { return v > 0; });
    var mu = TestesComum.media(rts);
    var variancia = rts.length >= 2 ? Math.pow(TestesComum.desvioPadrao(rts), 2) : 0;
    var cv = mu > 0 ? Math.sqrt(variancia) / mu * 100 : 0;
    var classificacaoCV = cv < 15 ? 'Estavel' : cv < 25 ? 'Moderada' : 'Instavel';

    console.log('');
    console.log('📉 ÍNDICE DE FADIGA:');
    blocos.forEach(function (x) {
        console.log('   Bloco ' + x.bloco + ': ' + x.acertos + '/' + x.total + ' (' + Math.round(x.taxa) + '%) RT=' + Math.round(x.rtMedio) + 'ms');
    });
    console.log('   Queda de desempenho: ' + indice.toFixed(1) + '% (' + classificacao + ')');
    if (ruptura !== null) console.log('   Ponto de ruptura: bloco ' + ruptura);
    console.log('   Variabilidade temporal (CV): ' + cv.toFixed(1) + '% (' + classificacaoCV + ')');

    return {
        blocos: blocos,
        indiceFadiga: TestesComum.arredondar1(indice),
        classificacao: classificacao,
        pontoRuptura: ruptura,
        numBlocos: numBlocos,
        variabilidadeTemporal: TestesComum.arredondar1(cv),
        classificacaoCV: classificacaoCV,
    };
}

function salvarResultadoTesteSustentada() {
    var atual = window.resultadosQOA && window.resultadosQOA.sustentada;
    if (atual && atual.statusTeste === 'ABANDONADO') {
        console.log('⛔ Sustentada: resultado ABANDONADO mantido');
        return;
    }
    var sextantes = {};
    ['S1', 'S2', 'S3', 'S4', 'S5', 'S6'].forEach(function (k) {
        var d = desempenhoPorSextante[k];
        sextantes[k] = { acertos: d.acertos, omissoes: d.omissoes, negligencias: d.negligencias, alvos: d.alvos };
    });
    var p = pontuacaoSustentada();
    resultadosSustentada = {
        taxaAcerto: TestesComum.arredondar1(p.taxaAcerto),
        acertos: p.acertos,
        erros: p.erros,
        omissoes: p.omissoes,
        totalAlvos: p.totalAlvos,
        tempoMedio: TestesComum.arredondar1(p.tempoMedio),
        duracaoTeste: Math.floor((fimTeste - inicioTeste) / 1000),
        negligencias: negligencias,
        impulsividade: respostasImpulsivas,
        sextantes: sextantes,
        fadiga: calcularIndiceFadiga(),
        faixaEtaria: CONFIG_SUSTENTADA.faixa,
        statusTeste: 'CONCLUÍDO',
        dispositivo: null,
        modoEntrada: null,
    };
    // Depois de uma parada o passo seguinte encerra o teste: as contagens são as de uma aplicação interrompida.
    TestesComum.anotarInterrupcao(resultadosSustentada, cicloSustentada.interrompido);
    // Um armazenamento que falha não impede a volta dos botões de navegação.
    TestesComum.guardarResultado('sustentada', resultadosSustentada);
}

function pararTesteSustentada() {
    console.log('🛑 PARANDO TESTE SUSTENTADA');
    var comEstimulos = testeAtivoSustentada || inicioTeste > 0;
    testeAtivoSustentada = false;
    if (removerTeclaSustentada) { removerTeclaSustentada(); removerTeclaSustentada = null; }
    removerEstimulosSustentada();
    if (!comEstimulos && cicloSustentada.ativo) {
        // Antes do primeiro estímulo não há passo pendente para encerrar o teste:
        // encerra a preparação para que nada siga depois.
        cicloSustentada.encerrar();
        aoAbandonarSustentada();
    }
    console.log('✅ Teste sustentada parado');
}
window.pararTesteSustentada = pararTesteSustentada;
