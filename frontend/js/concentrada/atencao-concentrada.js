// QOA 2.3 — fluxo do teste de atenção concentrada
// Pares de linhas no canvas; o paciente indica a mais longa com as setas.
// Cada tentativa tem duração fixa: responder não encurta a tentativa.

var TECLAS_SETA_CONC = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'];
var respostasConc = null;

// Timers e teclas da execução; se a tela for deixada antes das tentativas,
// nada continua escondido.
var cicloConc = TestesComum.criarCiclo('testeConcentrada', function () {
    if (isTestRunningConc) {
        console.log('⚠️ CONCENTRADA: tela deixada antes das tentativas, encerrando');
        endTesteConcentrada(true);
    }
});

function startTesteConcentrada() {
    if (typeof marcarBypassados === 'function') marcarBypassados();
    console.log('Iniciando startTesteConcentrada');

    if (!localStorage.getItem('dataNascimento')) {
        alert('Por favor, preencha a data de nascimento.');
        return;
    }

    CONFIG_CONC = obterConfigConcentrada();
    console.log(TestesComum.rotuloFaixa(CONFIG_CONC));
    console.log('⚙️ Config: ' + CONFIG_CONC.numTrials + ' tentativas, diferença ' +
        CONFIG_CONC.difference + 'px, janela ' + CONFIG_CONC.responseWindow + 'ms');

    var botao = document.getElementById('startConcentrada');
    if (botao) botao.style.display = 'none';

    cicloConc.iniciar();
    isTestRunningConc = true;
    testeJaFinalizadoConc = false;
    if (typeof mostrarBotoesControle === 'function') mostrarBotoesControle();
    currentTrialConc = 0;
    trialDataConc = [];
    respostasConc = null;
    resultadosConcentrada = null;
    window._concStartTime = null;

    var lista = [];
    var metade = Math.floor(CONFIG_CONC.numTrials / 2);
    for (var i = 0; i < metade; i++) {
        lista.push({ type: 'horizontal', target: Math.random() > 0.5 ? 'left' : 'right' });
    }
    for (var k = metade; k < CONFIG_CONC.numTrials; k++) {
        lista.push({ type: 'vertical', target: Math.random() > 0.5 ? 'top' : 'bottom' });
    }
    trialsConc = shuffleArrayConc(lista);

    var quadro = document.getElementById('quadroConcentrada');
    canvasConc = document.createElement('canvas');
    canvasConc.width = WIDTH_CONC;
    canvasConc.height = HEIGHT_CONC;
    canvasConc.style.border = '2px solid #333';
    canvasConc.style.borderRadius = '8px';
    ctxConc = canvasConc.getContext('2d');
    if (quadro) {
        quadro.replaceChildren(canvasConc);
    }
    showInstructionsConc();
}

function shuffleArrayConc(array) {
    return TestesComum.embaralhar(array);
}

function clearScreenConc() {
    if (!ctxConc) return;
    ctxConc.fillStyle = COR_FUNDO_CONC;
    ctxConc.fillRect(0, 0, WIDTH_CONC, HEIGHT_CONC);
}

function tracoConc(x1, y1, x2, y2) {
    ctxConc.strokeStyle = COR_LINHA_CONC;
    ctxConc.lineWidth = ESPESSURA_LINHA_CONC;
    ctxConc.beginPath();
    ctxConc.moveTo(x1, y1);
    ctxConc.lineTo(x2, y2);
    ctxConc.stroke();
}

function drawFixationConc() {
    if (!ctxConc) return;
    var cx = WIDTH_CONC / 2;
    var cy = HEIGHT_CONC / 2;
    var braco = 12;
    tracoConc(cx - braco, cy, cx + braco, cy);
    tracoConc(cx, cy - braco, cx, cy + braco);
}

function drawLinesConc(trial) {
    if (!ctxConc) return;
    var cx = WIDTH_CONC / 2;
    var cy = HEIGHT_CONC / 2;
    var distancia = 90;
    var curta = CONFIG_CONC.baseLength;
    var longa = CONFIG_CONC.baseLength + CONFIG_CONC.difference;
    if (trial.type === 'horizontal') {
        var esq = (trial.target === 'left' ? longa : curta) / 2;
        var dir = (trial.target === 'right' ? longa : curta) / 2;
        tracoConc(cx - distancia, cy - esq, cx - distancia, cy + esq);
        tracoConc(cx + distancia, cy - dir, cx + distancia, cy + dir);
    } else {
        var cima = (trial.target === 'top' ? longa : curta) / 2;
        var baixo = (trial.target === 'bottom' ? longa : curta) / 2;
        tracoConc(cx - cima, cy - distancia, cx + cima, cy - distancia);
        tracoConc(cx - baixo, cy + distancia, cx + baixo, cy + distancia);
    }
}

function showInstructionsConc() {
    clearScreenConc();
    var linhas = [
        'ATENÇÃO CONCENTRADA',
        '',
        'Você verá pares de linhas brevemente.',
        'Uma será ligeiramente mais longa que a outra.',
        '',
        'Sua tarefa é indicar QUAL LINHA É MAIS LONGA',
        'usando as TECLAS DE SETA do teclado:',
        '',
        '←  = LINHA da ESQUERDA',
        '→  = LINHA da DIREITA',
        '↑  = LINHA de CIMA',
        '↓  = LINHA de BAIXO',
        '',
        'Responda assim que perceber.',
        'O teste tem ' + CONFIG_CONC.numTrials + ' tentativas.',
        '',
        'PRESSIONE ESPAÇO PARA COMEÇAR',
    ];
    if (ctxConc) {
        ctxConc.textAlign = 'center';
        linhas.forEach(function (texto, i) {
            if (i === 0) {
                ctxConc.font = 'bold 24px Arial';
                ctxConc.fillStyle = 'black';
            } else if (i === linhas.length - 1) {
                ctxConc.font = 'bold 20px Arial';
                ctxConc.fillStyle = '#007BFF';
            } else {
                ctxConc.font = '18px Arial';
                ctxConc.fillStyle = 'black';
            }
            ctxConc.fillText(texto, WIDTH_CONC / 2, 80 + 30 * i);
        });
    }

    var removerEspera = cicloConc.ouvirTeclas(function (event) {
        if (event.code !== 'Space' || !isTestRunningConc) return;
        event.preventDefault();
        removerEspera();
        if (!cicloConc.comecarEstimulos()) return;
        window._concStartTime = TestesComum.tempoDoEvento(event);
        ouvirSetasConc();
        runTrialConc();
    });
}

// Um ouvinte de setas para todas as tentativas: só a primeira seta de cada par vale; uma seta
// segurada desde antes do par, ou apertada ainda na fixação e entregue depois, não é resposta
// a ele; uma seta carimbada antes de a janela fechar vale para o par mesmo tratada depois.
function ouvirSetasConc() {
    respostasConc = TestesComum.ouvirRespostas(cicloConc, {
        tecla: function (event) { return TECLAS_SETA_CONC.indexOf(event.key) >= 0 ? event.key : null; },
        ativo: function () { return isTestRunningConc; },
        ouvinte: function (event) {
            var r = respostasConc.julgar(event);
            if (!r) return;
            var tentativa = r.estimulo;
            tentativa.resposta = r.tecla;
            tentativa.rt = r.rt;
            // A janela já fechou e a tentativa foi escrita como omitida: ela passa a ter a resposta.
            if (tentativa.registro) Object.assign(tentativa.registro, avaliarTentativaConc(tentativa));
        },
    });
}

// Os campos da tentativa que dependem da resposta dada (ou da falta dela).
function avaliarTentativaConc(tentativa) {
    var trial = tentativa.trial;
    var resposta = tentativa.resposta;
    var certo = (trial.type === 'horizontal' &&
        ((resposta === 'ArrowLeft' && trial.target === 'left') ||
         (resposta === 'ArrowRight' && trial.target === 'right'))) ||
        (trial.type === 'vertical' &&
        ((resposta === 'ArrowUp' && trial.target === 'top') ||
         (resposta === 'ArrowDown' && trial.target === 'bottom')));
    return {
        response: resposta,
        rt: tentativa.rt,
        correct: certo ? 1 : 0,
        error: (resposta !== null && !certo) ? 1 : 0,
        omitted: resposta === null,
    };
}

function runTrialConc() {
    if (!isTestRunningConc) return;
    if (currentTrialConc >= trialsConc.length) {
        endTesteConcentrada();
        return;
    }
    var trial = trialsConc[currentTrialConc];
    clearScreenConc();
    drawFixationConc();

    cicloConc.setTimeout(function () {
        if (!isTestRunningConc) return;
        clearScreenConc();
        drawLinesConc(trial);
        var tentativa = { trial: trial, resposta: null, rt: null, registro: null };
        if (respostasConc) respostasConc.novoEstimulo(TestesComum.inicioEstimulo(true), tentativa);

        cicloConc.setTimeout(function () {
            if (respostasConc) respostasConc.fimEstimulo();
            if (!isTestRunningConc) return;
            var registro = { trial: currentTrialConc + 1, type: trial.type, target: trial.target };
            Object.assign(registro, avaliarTentativaConc(tentativa));
            tentativa.registro = registro;
            trialDataConc.push(registro);
            clearScreenConc();
            cicloConc.setTimeout(function () {
                currentTrialConc += 1;
                runTrialConc();
            }, CONFIG_CONC.blankDuration);
        }, CONFIG_CONC.responseWindow);
    }, CONFIG_CONC.fixationDuration);
}

function endTesteConcentrada(abandonado = false) {
    console.log('🎯 ENDTEST CONCENTRADA CHAMADO!');
    if (testeJaFinalizadoConc) {
        console.log('⚠️ CONCENTRADA: endTest já foi chamado, ignorando...');
        return;
    }
    testeJaFinalizadoConc = true;
    isTestRunningConc = false;
    cicloConc.encerrar();
    if (typeof esconderBotoesControle === 'function') esconderBotoesControle();

    var fim = cicloConc.momentoDoFim();
    var duracao = typeof window._concStartTime === 'number'
        ? Math.round((fim - window._concStartTime) / 1000) : 0;

    var p = TestesComum.pontuacao.concentrada({ tentativas: trialDataConc });
    var cfg = CONFIG_CONC || obterConfigConcentrada();

    gerarAnaliseCognitivaConcentrada(p.acuracia, p.tempoMedio, p.variabilidadeRT);

    resultadosConcentrada = {
        acertos: p.acertos,
        erros: p.erros,
        omissoes: p.omissoes,
        totalTentativas: p.totalTentativas,
        taxaAcerto: p.taxaAcerto,
        tempoMedio: p.tempoMedio,
        variabilidadeRT: p.variabilidadeRT,
        temposReacao: p.tempos,
        duracaoTeste: duracao,
        faixaEtaria: cfg.faixa,
        diferenciaLinhas: cfg.difference,
        janelaResposta: cfg.responseWindow,
        abandonado: abandonado,
        statusTeste: abandonado ? 'ABANDONADO' : 'CONCLUÍDO',
    };

    // Só uma parada ou a tela deixada abandonam o teste: o operador o interrompeu.
    TestesComum.anotarInterrupcao(resultadosConcentrada, abandonado);
    TestesComum.anotarSemEstimulos(resultadosConcentrada, cicloConc);
    TestesComum.guardarResultado('concentrada', resultadosConcentrada);
    mostrarTelaParabensConc();
    TestesComum.proximoTesteEm('testeConcentrada', 'testeSeletiva', 4000);
}

// Hipóteses clínicas, com os limiares da faixa: vale a primeira que se cumpre.
var PERFIS_CONC = [
    {
        quando: function (d) {
            return d.media >= d.lim.limiarLento && d.media <= d.lim.limiarLento + 130 &&
                d.desvio > d.lim.limiarVariabilidade && d.acc > 0.8;
        },
        linhas: function (d) {
            return ['📌 PERFIL: Risco de dificuldades associadas à dislexia',
                '• Faixa ' + d.faixa + ': tempo de reação lento (≥' + d.lim.limiarLento + 'ms) com alta variabilidade',
                '• Acurácia preservada: sugere lentidão no processamento visual rápido'];
        },
    },
    {
        quando: function (d) { return d.media > d.lim.limiarMuitoLento && d.desvio > d.lim.limiarVariabilidade + 50 && d.acc < 0.75; },
        linhas: function (d) {
            return ['📌 PERFIL: Instabilidade atencional ampla',
                '• Faixa ' + d.faixa + ': lentidão acentuada (>' + d.lim.limiarMuitoLento + 'ms), alta variabilidade e erros frequentes'];
        },
    },
    {
        quando: function (d) { return d.acc < 0.6; },
        linhas: function () { return ['📌 PERFIL: Déficit de discriminação visual', '• Acurácia abaixo de 60% independente da velocidade']; },
    },
    {
        quando: function () { return true; },
        linhas: function (d) { return ['✅ PERFIL: Atenção focal dentro do esperado para faixa ' + d.faixa]; },
    },
];

// As linhas da análise do console, na ordem em que saem.
function linhasAnaliseConcentrada(accuracy, meanRT, variabilityRT) {
    var linhas = [];
    var faixa = CONFIG_CONC ? CONFIG_CONC.faixa : 'adulto';
    var lim = LIMIARES_ANALISE_CONC[faixa] || LIMIARES_ANALISE_CONC.adulto;
    var diferenca = CONFIG_CONC ? CONFIG_CONC.difference : '';
    var janela = CONFIG_CONC ? CONFIG_CONC.responseWindow : '';

    linhas.push('');
    linhas.push('🧠 ANÁLISE NEUROPSICOLÓGICA - ATENÇÃO CONCENTRADA');
    linhas.push('📊 Acurácia: ' + (accuracy * 100).toFixed(1) + '%');
    linhas.push('⏱️ Tempo médio: ' + Math.round(meanRT) + 'ms');
    linhas.push('📈 Variabilidade: ' + Math.round(variabilityRT) + 'ms');
    linhas.push('🎂 Faixa: ' + faixa + ' | Diferença: ' + diferenca + 'px | Janela: ' + janela + 'ms');
    linhas.push('');
    linhas.push('🔍 HIPÓTESE CLÍNICA:');

    var dados = { acc: accuracy, media: meanRT, desvio: variabilityRT, lim: lim, faixa: faixa };
    var perfil = PERFIS_CONC.filter(function (r) { return r.quando(dados); })[0];
    perfil.linhas(dados).forEach(function (l) { linhas.push(l); });
    return linhas;
}

function gerarAnaliseCognitivaConcentrada(accuracy, meanRT, variabilityRT) {
    linhasAnaliseConcentrada(accuracy, meanRT, variabilityRT).forEach(function (l) { console.log(l); });
}

function pararTesteConcentrada() {
    if (!isTestRunningConc) return;
    console.log('🛑 TESTE CONCENTRADA PARADO PELO USUÁRIO');
    endTesteConcentrada(true);
}

function mostrarTelaParabensConc() {
    if (!ctxConc) return;
    clearScreenConc();
    ctxConc.textAlign = 'center';
    ctxConc.fillStyle = 'black';
    ctxConc.font = 'bold 32px Arial';
    ctxConc.fillText('Parabéns!', WIDTH_CONC / 2, 260);
    ctxConc.font = '20px Arial';
    ctxConc.fillText('Você terminou este teste!', WIDTH_CONC / 2, 320);
}
