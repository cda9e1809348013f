// QOA 2.3 — fluxo do teste de atenção seletiva
// Animais aparecem um a um no quadro; o paciente aperta Espaço só para o leão.

var MARGEM_SELETIVA = 0.2 * TestesComum.PX_POR_CM;     // 2 mm
var FIGURA_SELETIVA = 2 * TestesComum.PX_POR_CM;       // a figura conta como 2 cm
var AREA_X_SELETIVA = TestesComum.LARGURA_QUADRO - FIGURA_SELETIVA - 2 * MARGEM_SELETIVA;  // 665.28
var AREA_Y_SELETIVA = TestesComum.ALTURA_QUADRO - FIGURA_SELETIVA - 2 * MARGEM_SELETIVA;   // 476.28
var CORES_CONTAGEM_SELETIVA = { 5: '#e74c3c', 4: '#e67e22', 3: '#f39c12', 2: '#f1c40f', 1: '#27ae60' };
var ESPERA_MAX_FIGURAS_SELETIVA = 3000;

// As figuras são carregadas e decodificadas assim que o script roda, para que
// nenhum animal espere pela sua imagem. Uma figura que falta não trava nada.
var figurasSeletiva = {};
var figurasSeletivaProntas = false;
var preloadFigurasSeletiva = Promise.all(animais.map(function (nome) {
    var img = new Image();
    img.src = 'figuras/' + nome + '.png';
    figurasSeletiva[nome] = img;
    var pronto = typeof img.decode === 'function' ? img.decode() : Promise.resolve();
    return pronto.then(function () { return true; }, function () {
        console.warn('⚠️ SELETIVA: figura indisponível: ' + img.src);
        return false;
    });
})).then(function (r) {
    figurasSeletivaProntas = true;
    return r;
});

var removerTeclasSeletiva = null;
var respostasSeletiva = null;
var inicioAnimalSeletiva = null;
var animalEmCursoSeletiva = null;   // { animal, sextante, respondido, omissao } do animal na tela
var resolverInstrucoesSeletiva = null;
var wallStartSeletiva = 0;

var cicloSeletiva = TestesComum.criarCiclo('testeSeletiva', function () {
    // Tela deixada (pular/voltar) antes do primeiro animal: nada segue escondido.
    var overlay = document.getElementById('instrucoesSeletiva');
    if (overlay) overlay.remove();
    if (resolverInstrucoesSeletiva) {
        var r = resolverInstrucoesSeletiva;
        resolverInstrucoesSeletiva = null;
        r(false);
    }
    removerElementoSeletiva('contagemSeletiva');
    removerElementoSeletiva('bannerSeletiva');
    if (removerTeclasSeletiva) { removerTeclasSeletiva(); removerTeclasSeletiva = null; }
    if (isTestRunningSeletiva) {
        console.log('⚠️ SELETIVA: tela deixada antes dos animais, encerrando');
        endTesteSeletiva(true);
    }
});

function removerElementoSeletiva(id) {
    var el = document.getElementById(id);
    if (el) el.remove();
}

function mostrarInstrucoesSeletiva() {
    return new Promise(function (resolve) {
        removerElementoSeletiva('instrucoesSeletiva');
        var overlay = document.createElement('div');
        overlay.id = 'instrucoesSeletiva';
        overlay.style.cssText = 'position: fixed; top: 0; left: 0; width: 100%; height: 100%; ' +
            'background: white; display: flex; flex-direction: column; justify-content: center; ' +
            'align-items: center; z-index: 1000; font-family: Arial, sans-serif;';

        TestesComum.criarTexto(overlay, 'h2', 'Atenção Seletiva', 'color: #333; margin-bottom: 30px;');

        var Q = { quebra: true };
        TestesComum.criarTextoComNegrito(overlay, 'p', [
            'Neste teste, você verá animais aparecendo na tela.', Q, Q,
            { b: 'Pressione a BARRA DE ESPAÇO' }, ' apenas quando aparecer um ', { b: 'LEÃO' }, ' 🦁', Q, Q,
            'Ignore todos os outros animais.', Q, Q,
            'Seja rápido e preciso!',
        ], 'font-size: 18px; line-height: 1.6; text-align: center; max-width: 600px; margin-bottom: 30px;');

        var botao = TestesComum.criarTexto(overlay, 'button', 'Iniciar Teste',
            'padding: 15px 30px; font-size: 18px; background: #4CAF50; color: white; ' +
            'border: none; border-radius: 5px; cursor: pointer; margin-top: 20px;');
        botao.type = 'button';

        resolverInstrucoesSeletiva = resolve;
        botao.addEventListener('click', function () {
            overlay.remove();
            if (resolverInstrucoesSeletiva === resolve) {
                resolverInstrucoesSeletiva = null;
                resolve(true);
            }
        });

        document.body.appendChild(overlay);
    });
}

async function startTesteSeletiva() {
    if (typeof marcarBypassados === 'function') marcarBypassados();
    console.log('Iniciando startTesteSeletiva');

    if (!localStorage.getItem('dataNascimento')) {
        alert('Por favor, preencha a data de nascimento.');
        return;
    }

    CONFIG_SELETIVA = obterConfigSeletiva();
    testDuration = CONFIG_SELETIVA.duracaoSegundos;
    console.log(TestesComum.rotuloFaixa(CONFIG_SELETIVA));
    console.log('⚙️ Config: duração ' + testDuration + 's, intervalo ' + CONFIG_SELETIVA.intervaloAnimal + 'ms');

    resetarContadoresSeletiva();
    resultadosSeletiva = null;
    window._seletStartTime = null;
    cicloSeletiva.iniciar();

    var confirmou = await mostrarInstrucoesSeletiva();
    if (!confirmou || !cicloSeletiva.ativo) return;
    if (!cicloSeletiva.telaVisivel()) {
        // Instruções confirmadas com a tela do teste já escondida.
        cicloSeletiva.comecarEstimulos();
        return;
    }

    var botaoInicio = document.getElementById('startSeletiva');
    if (botaoInicio) botaoInicio.style.display = 'none';
    // Antes do primeiro animal um Espaço é alarme falso (o relógio conta do zero).
    inicioAnimalSeletiva = { mudanca: 0, quadro: null };
    animalEmCursoSeletiva = null;
    respostasSeletiva = TestesComum.ouvirRespostas(cicloSeletiva, {
        tecla: function (event) { return event.key === ' ' ? ' ' : null; },
        ativo: function () { return isTestRunningSeletiva; },
        antesDoPrimeiro: animalSeletiva(null, null),
        ouvinte: checkResponse,
    });
    removerTeclasSeletiva = respostasSeletiva.remover;
    isTestRunningSeletiva = true;
    if (typeof mostrarBotoesControle === 'function') mostrarBotoesControle();

    var quadro = document.getElementById('quadroSeletiva');
    var img = document.getElementById('animal');
    if (!img && quadro) {
        img = document.createElement('img');
        img.id = 'animal';
        img.alt = '';
        img.style.position = 'absolute';
        img.style.width = '76px';
        img.style.height = '76px';
        img.style.display = 'none';
        quadro.appendChild(img);
    }

    iniciarContagemSeletiva();
}

window.startTesteSeletiva = startTesteSeletiva;

function iniciarContagemSeletiva() {
    var quadro = document.getElementById('quadroSeletiva');
    var caixa = document.createElement('div');
    caixa.id = 'contagemSeletiva';
    caixa.style.cssText = 'display: flex; flex-direction: column; justify-content: center; align-items: center; ' +
        'width: 100%; height: 400px; font-size: 96px; font-weight: bold; color: #2c3e50;';
    var digito = TestesComum.criarTexto(caixa, 'div', '5');
    var legenda = TestesComum.criarTexto(caixa, 'div', 'Preparando teste seletiva...',
        'font-size: 28px; margin-top: 20px; color: #34495e;');
    if (quadro) quadro.appendChild(caixa);

    var n = CONFIG_SELETIVA.contagemRegressiva;
    var passos = [];
    for (var i = 1; i <= n; i++) {
        var valor = n - i + 1;
        passos.push({ t: 1000 * i, texto: String(valor), cor: CORES_CONTAGEM_SELETIVA[valor] || '#2c3e50', pulso: true, log: '⏳ ' + valor });
    }
    passos.push({ t: 1000 * (n + 1), texto: 'INICIAR! 🎯', cor: '#27ae60', tamanho: '72px',
        legenda: 'Cuidado com os leões!!... 🦁🦁🦁', log: '🚀 TESTE INICIADO!' });

    TestesComum.contagemRegressiva(cicloSeletiva, { numero: digito, legenda: legenda }, passos, 1000 * (n + 2), function () {
        caixa.remove();
        mostrarBannerSeletiva(quadro);
        cicloSeletiva.setTimeout(function () {
            removerElementoSeletiva('bannerSeletiva');
            if (testeJaFinalizado || !isTestRunningSeletiva) {
                // Parado durante a contagem: nenhum animal, nenhum timer de fim.
                cicloSeletiva.encerrar();
                return;
            }
            aguardarFigurasSeletiva(iniciarAnimaisSeletiva);
        }, 1000);
    });
}

function mostrarBannerSeletiva(quadro) {
    if (!document.getElementById('keyframesPulseSeletiva')) {
        var estilo = document.createElement('style');
        estilo.id = 'keyframesPulseSeletiva';
        estilo.textContent = '@keyframes pulse { 0% { transform: scale(1); } 50% { transform: scale(1.05); } 100% { transform: scale(1); } }';
        document.head.appendChild(estilo);
    }
    var banner = TestesComum.criarTexto(quadro, 'div', '🦁 Olhe os leões! 🦁',
        'display: flex; justify-content: center; align-items: center; width: 100%; height: 400px; ' +
        'font-size: 64px; font-weight: bold; color: #f1c40f; text-shadow: 3px 3px 6px rgba(0,0,0,0.6); ' +
        'font-family: "Comic Sans MS", cursive, sans-serif; animation: pulse 1s infinite;');
    banner.id = 'bannerSeletiva';
}

// Normalmente as figuras já estão prontas muito antes; se não, espera um pouco, nunca para sempre.
function aguardarFigurasSeletiva(continuar) {
    if (figurasSeletivaProntas) { continuar(); return; }
    var feito = false;
    function seguir() {
        if (feito) return;
        feito = true;
        if (cicloSeletiva.ativo && !testeJaFinalizado && isTestRunningSeletiva) continuar();
        else cicloSeletiva.encerrar();
    }
    preloadFigurasSeletiva.then(seguir);
    cicloSeletiva.setTimeout(seguir, ESPERA_MAX_FIGURAS_SELETIVA);
}

function iniciarAnimaisSeletiva() {
    if (!cicloSeletiva.comecarEstimulos()) return;
    showNextAnimal();
    intervalId = cicloSeletiva.setInterval(showNextAnimal, CONFIG_SELETIVA.intervaloAnimal);
    wallStartSeletiva = Date.now();
    window._seletStartTime = TestesComum.agora();
    console.log('⏱️ Duração do teste: ' + testDuration + 's');

    var duracaoMs = CONFIG_SELETIVA.duracaoSegundos * 1000;
    window.timeoutPrincipal = cicloSeletiva.setTimeout(function () {
        console.log('🚨 TIMEOUT PRINCIPAL ATINGIDO!');
        if (isTestRunningSeletiva) endTesteSeletiva();
    }, duracaoMs);
    window.timeoutBackup = cicloSeletiva.setTimeout(function () {
        console.log('🚨 TIMEOUT BACKUP ATIVADO!');
        if (isTestRunningSeletiva) endTesteSeletiva();
    }, duracaoMs + 500);
    window.monitorInterval = cicloSeletiva.setInterval(function () {
        if (!isTestRunningSeletiva) {
            cicloSeletiva.limpar(window.monitorInterval);
            return;
        }
        if (Date.now() - wallStartSeletiva >= duracaoMs) endTesteSeletiva();
    }, 10000);
}

function showNextAnimal() {
    if (!isTestRunningSeletiva) {
        console.log('showNextAnimal: Teste não está rodando, saindo...');
        return;
    }
    // Um animal que surgiria com menos de meio intervalo antes do fim não aparece:
    // um leão ali seria uma omissão que ninguém evitaria.
    if (typeof window._seletStartTime === 'number') {
        var restante = testDuration * 1000 - (TestesComum.agora() - window._seletStartTime);
        if (restante < CONFIG_SELETIVA.intervaloAnimal / 2) return;
    }

    var animal = animais[Math.floor(Math.random() * animais.length)];
    if (animal === 'leao') totalLeoes++;
    currentAnimal = animal;

    var img = document.getElementById('animal');
    var left = MARGEM_SELETIVA + Math.random() * AREA_X_SELETIVA;
    var top = MARGEM_SELETIVA + Math.random() * AREA_Y_SELETIVA;
    if (img) {
        img.src = figurasSeletiva[animal] ? figurasSeletiva[animal].src : 'figuras/' + animal + '.png';
        img.alt = animal;
        img.style.left = left + 'px';
        img.style.top = top + 'px';
        img.style.display = 'block';
    }

    quadranteAtualSeletiva = TestesComum.sextante(left, top);
    if (animal === 'leao') quadrantesSeletiva[quadranteAtualSeletiva]++;

    inicioAnimalSeletiva = TestesComum.inicioEstimulo(!!img, function (t, inicio) {
        if (inicio === inicioAnimalSeletiva) startTimeSeletiva = t;
    });
    startTimeSeletiva = inicioAnimalSeletiva.mudanca;
    var anterior = animalEmCursoSeletiva;
    animalEmCursoSeletiva = animalSeletiva(animal, quadranteAtualSeletiva);
    if (respostasSeletiva) respostasSeletiva.novoEstimulo(inicioAnimalSeletiva, animalEmCursoSeletiva);

    if (!firstCall && previousAnimal === 'leao' && !respondeuAnimalAnterior) {
        omissoesSeletiva++;
        if (anterior) anterior.omissao = true;
        console.log('❌ OMISSÃO: leão não respondido (intervalo ' + CONFIG_SELETIVA.intervaloAnimal + 'ms)');
    }

    previousAnimal = animal;
    firstCall = false;
    respondeuAnimalAnterior = false;
}

function animalSeletiva(animal, sextante) {
    return { animal: animal, sextante: sextante, omissao: false };
}

// Ouvinte de teclas da execução: só o Espaço, uma resposta por animal (regras em
// ouvirRespostas); o toque vale para o animal que estava na tela no carimbo dele.
function checkResponse(event) {
    var resposta = respostasSeletiva ? respostasSeletiva.julgar(event) : null;
    if (!resposta) return;
    var rt = resposta.rt;
    var est = resposta.estimulo;
    if (resposta.atual) respondeuAnimalAnterior = true;

    if (est.animal === 'leao') {
        if (est.omissao) {
            // contado como omitido na troca, mas respondido antes dela
            est.omissao = false;
            omissoesSeletiva = Math.max(0, omissoesSeletiva - 1);
        }
        acertosSeletiva++;
        temposReacaoSeletiva.push(rt);
        acertosPorQuadranteSeletiva[est.sextante]++;
        console.log('✅ ACERTO: leão em ' + est.sextante + ' (' + Math.round(rt) + 'ms)');
    } else {
        errosSeletiva++;
        console.log('❌ ALARME FALSO: ' + (est.animal || 'antes do primeiro animal'));
    }

    // A figura some com a resposta a ela; o animal seguinte, já na tela, fica.
    var img = document.getElementById('animal');
    if (img && resposta.atual) img.style.display = 'none';
}

function endTesteSeletiva(abandonado = false) {
    console.log('🎯 ENDTEST SELETIVA CHAMADO!');
    if (testeJaFinalizado) {
        console.log('⚠️ SELETIVA: endTest já foi chamado, ignorando...');
        return;
    }
    testeJaFinalizado = true;
    isTestRunningSeletiva = false;
    if (removerTeclasSeletiva) { removerTeclasSeletiva(); removerTeclasSeletiva = null; }
    if (typeof esconderBotoesControle === 'function') esconderBotoesControle();
    cicloSeletiva.limpar(intervalId);
    cicloSeletiva.limpar(window.timeoutPrincipal);
    cicloSeletiva.limpar(window.timeoutBackup);
    cicloSeletiva.limpar(window.monitorInterval);
    intervalId = null;
    window.timeoutPrincipal = null;
    window.timeoutBackup = null;
    window.monitorInterval = null;
    // Durante a contagem, ela e a faixa seguem até o fim no quadro (e então encerram o ciclo).
    if (typeof window._seletStartTime === 'number') cicloSeletiva.encerrar();
    var img = document.getElementById('animal');
    if (img) img.style.display = 'none';

    if (!firstCall && previousAnimal === 'leao' && !respondeuAnimalAnterior) {
        omissoesSeletiva++;
        console.log('❌ OMISSÃO: último leão não respondido');
    }

    gerarAnaliseCognitivaSeletiva();

    var cfg = CONFIG_SELETIVA || obterConfigSeletiva();
    var duracao = typeof window._seletStartTime === 'number'
        ? Math.round((cicloSeletiva.momentoDoFim() - window._seletStartTime) / 1000)
        : cfg.duracaoSegundos;

    var p = pontuacaoSeletiva();
    resultadosSeletiva = {
        acertos: p.acertos,
        erros: p.erros,
        omissoes: p.omissoes,
        totalLeoes: p.totalLeoes,
        taxaAcerto: p.taxaAcerto,
        tempoMedio: p.tempoMedio,
        temposReacao: temposReacaoSeletiva.slice(),
        duracaoTeste: duracao,
        quadrantesLeoes: TestesComum.copiarSextantes(quadrantesSeletiva),
        acertosPorQuadrante: TestesComum.copiarSextantes(acertosPorQuadranteSeletiva),
        faixaEtaria: cfg.faixa,
        intervaloAnimal: cfg.intervaloAnimal,
        abandonado: abandonado,
        statusTeste: abandonado ? 'ABANDONADO' : 'CONCLUÍDO',
    };

    // Só uma parada ou a tela deixada abandonam o teste: o operador o interrompeu.
    TestesComum.anotarInterrupcao(resultadosSeletiva, abandonado);
    TestesComum.anotarSemEstimulos(resultadosSeletiva, cicloSeletiva);
    TestesComum.guardarResultado('seletiva', resultadosSeletiva);
    mostrarTelaParabens();
    TestesComum.proximoTesteEm('testeSeletiva', 'testeDividida', 4000);
}

function calcularDesvioPadraoSeletiva(array) {
    return TestesComum.desvioPadrao(array);
}

function pontuacaoSeletiva() {
    return TestesComum.pontuacao.seletiva({
        acertos: acertosSeletiva, erros: errosSeletiva, totalLeoes: totalLeoes, tempos: temposReacaoSeletiva,
    });
}

// As linhas da análise do console, na ordem em que saem.
// Textos da análise por grau (taxa de acerto: 85/70/50; tempo: limiares da faixa).
var GRAUS_VIGILANCIA_SELETIVA = [
    ['✅', 'EXCELENTE', 'Vigilância preservada (Parasuraman, 1998)'],
    ['✅', 'ADEQUADA', 'Dentro dos padrões normativos'],
    ['⚠️', 'LIMÍTROFE', 'Possível déficit atencional leve'],
    ['❌', 'DEFICITÁRIA', 'Déficit de vigilância (Barkley, 1997)'],
];
var GRAUS_VELOCIDADE_SELETIVA = [
    ['🚀', 'RÁPIDA', 'Processamento superior para faixa '],
    ['✅', 'NORMAL', 'Dentro da normalidade para faixa '],
    ['⚠️', 'LENTA', 'Processamento reduzido para faixa '],
    ['❌', 'MUITO LENTA', 'Lentificação significativa para faixa '],
];
// Taxa de alarmes falsos e coeficiente de variação, abaixo de cada limite (%).
var LIMIARES_INIBICAO_SELETIVA = [
    [5, ['✅', 'EXCELENTE', 'Controle inibitório preservado']],
    [15, ['✅', 'ADEQUADO', 'Dentro dos padrões normativos']],
    [25, ['⚠️', 'LIMÍTROFE', 'Possível impulsividade (Barkley, 1997)']],
    [null, ['❌', 'DEFICITÁRIO', 'Impulsividade significativa']],
];
var LIMIARES_CONSISTENCIA_SELETIVA = [
    [15, ['✅', 'ALTA', 'Desempenho estável']],
    [25, ['✅', 'MODERADA', 'Flutuações dentro do esperado']],
    [null, ['⚠️', 'BAIXA', 'Possível fadiga (Warm, Parasuraman & Matthews, 2008)']],
];
// O primeiro perfil que vale; nenhum: dentro da normalidade.
var PERFIS_SELETIVA = [
    { quando: function (p) { return p.omissao > 20 && p.alarme < 10; }, linha: '📋 Perfil compatível com TDAH Desatento (Barkley, 1997)' },
    { quando: function (p) { return p.alarme > 20 && p.omissao < 15; }, linha: '📋 Perfil compatível com TDAH Hiperativo-Impulsivo' },
    { quando: function (p) { return p.omissao > 15 && p.alarme > 15; }, linha: '📋 Perfil compatível com TDAH Combinado' },
    { quando: function (p) { return p.media > p.lento && p.acerto < 70; }, linha: '📋 Possível fadiga cognitiva ou déficit de processamento' },
];

function linhasAnaliseSeletiva() {
    var linhas = [];
    var cfg = CONFIG_SELETIVA || obterConfigSeletiva();
    var faixa = cfg.faixa;
    var p = pontuacaoSeletiva();
    var taxaAcerto = p.taxaAcerto;
    var taxaAlarme = p.taxaAlarme;
    var taxaOmissao = p.taxaOmissao;
    var media = p.tempoMedio;

    linhas.push('');
    linhas.push('🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO SELETIVA');
    linhas.push('🎂 Faixa: ' + faixa + ' | Duração: ' + testDuration + 's');

    var vig = GRAUS_VIGILANCIA_SELETIVA[TestesComum.grauTaxa(taxaAcerto)];
    linhas.push('');
    linhas.push('📊 VIGILÂNCIA SUSTENTADA:');
    linhas.push(vig[0] + ' ' + vig[1] + ' (' + taxaAcerto.toFixed(1) + '%) - ' + vig[2]);

    var vel = GRAUS_VELOCIDADE_SELETIVA[TestesComum.grauRT(media, cfg)];
    linhas.push('');
    linhas.push('⚡ VELOCIDADE DE PROCESSAMENTO:');
    linhas.push(vel[0] + ' ' + vel[1] + ' (' + Math.round(media) + 'ms) - ' + vel[2] + faixa);

    var ini = TestesComum.porLimiar(taxaAlarme, LIMIARES_INIBICAO_SELETIVA, true);
    linhas.push('');
    linhas.push('🛑 CONTROLE INIBITÓRIO:');
    linhas.push(ini[0] + ' ' + ini[1] + ' (' + taxaAlarme.toFixed(1) + '%) - ' + ini[2]);

    if (temposReacaoSeletiva.length > 5) {
        var cv = p.cv;
        var con = TestesComum.porLimiar(cv, LIMIARES_CONSISTENCIA_SELETIVA, true);
        linhas.push('');
        linhas.push('📈 CONSISTÊNCIA ATENCIONAL:');
        linhas.push(con[0] + ' ' + con[1] + ' (CV: ' + cv.toFixed(1) + '%) - ' + con[2]);
    }

    linhas.push('');
    linhas.push('🏥 INDICADORES CLÍNICOS:');
    linhas.push('');
    linhas.push('📍 DISTRIBUIÇÃO POR SEXTANTE:');
    var q = quadrantesSeletiva;
    var a = acertosPorQuadranteSeletiva;
    linhas.push('🦁 Leões: ' + q.S1 + ' ' + q.S2 + ' ' + q.S3 + ' | ' + q.S4 + ' ' + q.S5 + ' ' + q.S6);
    linhas.push('🎯 Acertos: ' + a.S1 + ' ' + a.S2 + ' ' + a.S3 + ' | ' + a.S4 + ' ' + a.S5 + ' ' + a.S6);
    var taxas = [];
    Object.keys(q).forEach(function (s) {
        if (q[s] > 0) taxas.push(a[s] / q[s] * 100);
    });
    if (taxas.length >= 2) {
        var amplitude = Math.max.apply(null, taxas) - Math.min.apply(null, taxas);
        if (amplitude > 30) {
            linhas.push('⚠️ Assimetria espacial detectada (' + Math.round(amplitude) + ' pontos) - investigar negligência');
        } else {
            linhas.push('✅ Distribuição espacial equilibrada');
        }
    }

    var perfil = { omissao: taxaOmissao, alarme: taxaAlarme, media: media, acerto: taxaAcerto, lento: cfg.limiarRTLento };
    var regra = PERFIS_SELETIVA.filter(function (r) { return r.quando(perfil); })[0];
    linhas.push(regra ? regra.linha : '📋 Perfil atencional dentro da normalidade para faixa ' + faixa);
    return linhas;
}

function gerarAnaliseCognitivaSeletiva() {
    linhasAnaliseSeletiva().forEach(function (l) { console.log(l); });
}

function mostrarTelaParabens() {
    console.log('Exibindo tela de parabéns...');
    var quadro = document.getElementById('quadroSeletiva');
    var tela = document.getElementById('telaParabens');
    if (!tela) {
        tela = document.createElement('div');
        tela.id = 'telaParabens';
    }
    tela.replaceChildren();
    TestesComum.criarTexto(tela, 'div', '🎉', '', 'parabens-emoji');
    TestesComum.criarTexto(tela, 'h2', 'Parabéns!');
    TestesComum.criarTexto(tela, 'p', 'Você completou o teste!');
    TestesComum.criarTexto(tela, 'p', 'Agora vamos para o próximo desafio!', '', 'proximo-desafio');
    TestesComum.criarTexto(tela, 'div', '🎯 ➡️ 🤹', '', 'desafio-emoji');
    tela.style.opacity = '0';
    tela.style.transition = '';
    if (quadro) quadro.appendChild(tela);
    tela.style.display = 'flex';

    setTimeout(function () {
        tela.style.transition = 'opacity 0.5s ease';
        tela.style.opacity = '1';
    }, 100);
    setTimeout(function () {
        tela.remove();
        if (typeof mostrarBotoesNavegacao === 'function') mostrarBotoesNavegacao();
    }, 4000);
}

function pararTesteSeletiva() {
    if (!isTestRunningSeletiva) return;
    console.log('🛑 TESTE SELETIVA PARADO PELO USUÁRIO');
    endTesteSeletiva(true);
}
