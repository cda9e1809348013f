// QOA 2.3 — o que os cinco testes de atenção de fato compartilham.
//
// Carregado antes dos scripts dos testes; expõe um único global, `TestesComum`.
// Tudo aqui é síncrono e sem efeitos na página, exceto o ciclo de vida.
//
// Faixa etária e configurações
//   TestesComum.faixaPorIdade(anos)      -> "crianca" (6..12), "idoso" (>= 60) ou "adulto"
//                                          (resto: 0..5, negativo, não numérico)
//   TestesComum.obterIdadeFaixa()        -> { faixa, idadeAnos }; lê localStorage
//                                          "dataNascimento" e usa calcularIdade() do formulário
//                                          (sempre carregado antes); sem data, data ilegível ou
//                                          falha assume 25 anos
//   TestesComum.montarConfig(tabela)     -> registro { faixa, idadeAnos, ...tabela[faixa] }
//                                          (tabela = { crianca: {...}, idoso: {...}, adulto: {...} };
//                                          os campos seguem a ordem da tabela; nunca falha)
//   TestesComum.rotuloFaixa(cfg)         -> "🎂 Faixa: adulto (25 anos)"
//
// Relógio (monotônico, ms com fração)
//   TestesComum.agora()                  -> performance.now()
//   TestesComum.tempoDoEvento(event)     -> event.timeStamp (mesmo relógio de performance.now();
//                                          um toque que esperou na fila não fica mais longo);
//                                          cai em agora() quando o evento não traz tempo
//   TestesComum.ehRepeticao(event)       -> true para a repetição automática de tecla segurada
//                                          marcada como tal (uma tecla segurada é um único toque)
//   TestesComum.REAPERTO_MINIMO_MS (30)  -> um keydown que chega menos que isto depois do keyup
//                                          da mesma tecla é a mesma tecla segurada (ver
//                                          ciclo.teclaSegurada)
//
// Quadro de estímulos e sextantes
//   TestesComum.PX_POR_CM (37.8), LARGURA_QUADRO (756), ALTURA_QUADRO (567)
//   TestesComum.sextante(x, y)           -> "S1".."S6" (3 colunas de 252 px, 2 linhas de 283.5 px)
//   TestesComum.sextantesZerados()       -> { S1: 0, ..., S6: 0 } (nesta ordem)
//   TestesComum.copiarSextantes(obj)     -> cópia com as chaves S1..S6 nesta ordem
//
// Instruções no quadro (textos sempre como texto, nunca como marcação)
//   TestesComum.criarTextoComNegrito(pai, tag, partes, estilo) -> elemento anexado a pai;
//                                          partes: textos, { b: 'texto' } em negrito,
//                                          { classe, texto } num span e { quebra: true }
//                                          para mudar de linha
//   TestesComum.botaoEntendiIniciar(pai, classe, ciclo, quadro, aoClicar) -> botão
//                                          "ENTENDI - INICIAR": vale um clique, só com o ciclo
//                                          ativo; esvazia o quadro e chama aoClicar()
//
// Sorteio e estatística
//   TestesComum.embaralhar(lista)        -> cópia embaralhada (Fisher–Yates); a lista fica intacta
//   TestesComum.media(lista)             -> média; 0 para lista vazia
//   TestesComum.desvioPadrao(lista)      -> desvio padrão populacional; 0 para lista vazia
//   TestesComum.arredondar1(x)           -> uma casa decimal, meio para cima
//
// Fim de um teste
//   TestesComum.guardarResultado(chave, dados) -> entrega o registro a salvarResultadoTeste
//                                          quando existe; uma falha ali fica no console e o
//                                          teste segue para os parabéns
//   TestesComum.proximoTesteEm(telaAtual, proximaTela, ms) -> criarBotaoProximoTeste ms depois
//                                          (timer da janela: sobrevive ao fim do teste)
//
// Elementos de texto
//   TestesComum.criarTexto(pai, tag, texto, estilo, classe) -> elemento com o texto como texto
//                                          (nunca marcação), estilo em cssText, anexado a pai
//   TestesComum.mostrarInteiro(el)       -> rola a janela o mínimo para el caber inteiro na
//                                          vista (nada se escondido); o ciclo faz isso com o
//                                          quadro do teste no início e no começo dos estímulos
//
// Graus do console (o texto de cada grau é de cada teste)
//   TestesComum.porLimiar(valor, tabela, abaixo) -> tabela [[limite, valor], ...]: o valor da
//                                          primeira linha que o valor alcança (>= limite; com
//                                          abaixo, < limite); limite null fecha a tabela
//   TestesComum.grauTaxa(taxa)           -> 0 (>= 85), 1 (>= 70), 2 (>= 50), 3 (abaixo)
//   TestesComum.grauRT(ms, cfg)          -> 0 (< cfg.limiarRTRapido), 1 (< limiarRTNormal),
//                                          2 (< limiarRTLento), 3 (resto); comparações estritas
//
// Início de um estímulo e respostas (as mesmas regras nos cinco testes)
//   TestesComum.inicioEstimulo(visual, aoQuadro) -> { mudanca, quadro }: a leitura do relógio
//                                          logo após a mudança na tela; com visual, `quadro` recebe
//                                          depois o tempo do SEGUNDO quadro de animação após a
//                                          mudança, o primeiro em que o estímulo pode estar na tela
//                                          (e aoQuadro(tempo, inicio) é chamado então)
//   TestesComum.tempoDeReacao(inicio, t) -> t menos o início; null para um toque carimbado antes
//                                          da mudança. Até o segundo quadro chegar (ou para um
//                                          toque carimbado antes dele) vale a leitura da mudança
//   var r = TestesComum.ouvirRespostas(ciclo, opcoes)
//                                        -> { julgar(event), novoEstimulo(inicio, dados), fimEstimulo(), remover() }
//     opcoes.ouvinte(event) -> o manipulador de teclas do teste: recebe cada keydown do
//                           documento e pede a r.julgar(event) se o toque vale
//     opcoes.tecla(event)   -> nome da tecla aceita ou null (as outras passam intocadas)
//     opcoes.ativo()        -> false: nada é tomado, nem cancelado (flag de execução etc.)
//     opcoes.antesDoPrimeiro  dados de um "estímulo" desde o zero do relógio até o primeiro:
//                           um toque ali é julgado contra eles (sem a opção: não vale nada)
//     opcoes.captura        ouvinte na fase de captura; opcoes.exclusiva: a tecla tomada não
//                           chega a outros ouvintes da página
//     opcoes.porTecla       cada tecla vale uma vez por estímulo (sem ele: uma resposta só)
//     r.novoEstimulo(inicio, dados)  o estímulo acaba de ir para a tela: inicio é o de
//                           inicioEstimulo (ou { tecla: inicio } quando cada tecla conta de um
//                           início); dados, o que o teste precisa para julgar uma resposta a ele.
//                           Marca ciclo.mostrouEstimulo
//     r.fimEstimulo()       o estímulo atual saiu da tela e a janela dele fechou: um toque
//                           carimbado daí até o próximo não vale nada
//     r.julgar(event)       -> { tecla, rt, t, estimulo, atual } quando o toque é uma resposta que
//                           vale (e a marca como dada), senão null. O toque vale para o estímulo
//                           que estava na tela no carimbo do evento (event.timeStamp), mesmo que
//                           tratado depois da troca: `estimulo` são os dados dele e `atual` diz se
//                           ele ainda é o da tela. Uma resposta por estímulo (por tecla, com
//                           porTecla). A tecla aceita tem a ação padrão cancelada; tecla segurada
//                           (ciclo.teclaSegurada) é um toque só; nada vale com o ciclo encerrado,
//                           a tela escondida ou depois de remover().
//
// Contagem regressiva como dados
//   TestesComum.contagemRegressiva(ciclo, alvo, passos, fim, aoTerminar)
//     passos: [{ t, texto, cor, pulso, escala, tamanho, classe, legenda, log }] com t em ms
//     desde o começo; alvo = { numero, legenda }; aoTerminar() em `fim` ms
//
// Alvos espaçados numa sequência
//   TestesComum.posicoesEspacadas(primeira, total, quantidade, espacamento) -> posições em
//                                          ordem, sorteadas de primeira..total-1, duas a mais de
//                                          `espacamento` uma da outra
//
// Os cinco testes
//   TestesComum.TESTES                   -> [{ chave, tela, botaoInicio, quadro, flag, parar, paradaFinal,
//                                          estado(), pontuacao(estado), registroParcial(motivo,
//                                          mesmoSemProgresso) }] na ordem da bateria (flag e
//                                          parar: nomes de globais)
//   TestesComum.teste(chave)             -> a linha da tabela
//   TestesComum.pontuacao.<chave>(estado) -> contagens e taxas (funções puras)
//   TestesComum.estadoAtual(chave)       -> o estado da execução, lido das globais do teste
//   TestesComum.registroParcial(chave, motivo, mesmoSemProgresso) -> { registro, contagem } | null
//   TestesComum.descartarExecucao(tela)  -> a execução em curso naquela tela deixa de valer:
//                                          seus timers e teclas param, e um fim tardio não vem
//   TestesComum.marcarInterrupcao(tela)  -> os botões de controle pararam a execução em curso
//                                          naquela tela (ciclo.interrompido até o próximo início,
//                                          e o momento da interrupção)
//   TestesComum.anotarInterrupcao(registro, interrompida) -> o registro, com `interrompido: true`
//                                          no fim quando a execução foi interrompida
//   TestesComum.anotarSemEstimulos(registro, ciclo) -> o registro, com `semEstimulos: true` no
//                                          fim quando a execução acabou antes do primeiro estímulo
//                                          (nas instruções ou na contagem): nada foi medido.
//                                          registroParcial já o faz
//
// Ciclo de vida de uma execução (timers e teclas que morrem com a tela)
//   var ciclo = TestesComum.criarCiclo(idTela, aoAbandonar)
//     ciclo.iniciar()            começa uma execução nova: encerra a anterior e passa a vigiar
//                                a tela; se ela for escondida (pular/voltar) ANTES de
//                                ciclo.comecarEstimulos(), a execução é abandonada: timers e
//                                teclas do ciclo param e aoAbandonar() é chamado uma vez
//     ciclo.comecarEstimulos()   marca o início dos estímulos; daí em diante esconder a tela
//                                não abandona (quem para o teste são os botões de controle).
//                                Devolve false (e abandona) se a tela já não está visível
//     ciclo.setTimeout(fn, ms) / ciclo.setInterval(fn, ms) / ciclo.limpar(id)
//                                como os do navegador, mas presos à execução
//     ciclo.ouvirTeclas(fn, captura) -> remover(); keydown no documento; a função não recebe
//                                nada enquanto a tela do teste está escondida ou depois de
//                                encerrar/abandonar (o evento segue intocado para os outros)
//     ciclo.teclaSegurada(event) true quando o keydown é a repetição de uma tecla segurada: marcado
//                                como repetição, ou vindo menos de REAPERTO_MINIMO_MS depois do
//                                keyup da mesma tecla (código físico; o ciclo ouve os keyup da
//                                janela, na captura, de iniciar() a encerrar())
//     ciclo.encerrar()           para todos os timers e ouvintes da execução (sem aoAbandonar)
//     ciclo.ativo                true entre iniciar() e encerrar()/abandono
//     ciclo.abandonado           true depois de um abandono
//     ciclo.interrompido         true depois de marcarInterrupcao (parar, pular, voltar), até iniciar()
//     ciclo.mostrouEstimulo      true depois do primeiro r.novoEstimulo da execução, até iniciar()
//     ciclo.momentoDoFim()       o fim da execução para a duração: o momento da interrupção quando
//                                houve uma, senão agora (uma caixa aberta depois não alonga a execução)
//     ciclo.telaVisivel()        a tela do teste está renderizada
// Timers que devem sobreviver ao fim do teste (ex.: o botão "Próximo Teste" 4 s depois)
// usam o setTimeout da janela, não o do ciclo.
var TestesComum = (function () {
    'use strict';

    var PX_POR_CM = 37.8;
    var LARGURA_QUADRO = 20 * PX_POR_CM;   // 756
    var ALTURA_QUADRO = 15 * PX_POR_CM;    // 567
    var IDADE_ASSUMIDA = 25;

    function faixaPorIdade(anos) {
        if (typeof anos !== 'number' || !isFinite(anos)) return 'adulto';
        if (anos >= 6 && anos < 13) return 'crianca';
        if (anos >= 60) return 'idoso';
        return 'adulto';
    }

    function obterIdadeFaixa() {
        var anos = IDADE_ASSUMIDA;
        var texto = null;
        try { texto = localStorage.getItem('dataNascimento'); } catch (e) { texto = null; }
        if (texto) {
            var calculados = null;
            try {
                var idade = calcularIdade(texto);
                calculados = idade ? Math.floor(Number(idade.years)) : null;
            } catch (e) {
                calculados = null;
            }
            if (typeof calculados === 'number' && isFinite(calculados)) anos = calculados;
        }
        return { faixa: faixaPorIdade(anos), idadeAnos: anos };
    }

    function montarConfig(tabela) {
        var base = obterIdadeFaixa();
        var valores = tabela[base.faixa] || tabela.adulto;
        var cfg = { faixa: base.faixa, idadeAnos: base.idadeAnos };
        Object.keys(valores).forEach(function (k) { cfg[k] = valores[k]; });
        return cfg;
    }

    function rotuloFaixa(cfg) {
        return '🎂 Faixa: ' + cfg.faixa + ' (' + cfg.idadeAnos + ' anos)';
    }

    function agora() {
        return performance.now();
    }

    function tempoDoEvento(event) {
        var t = event && event.timeStamp;
        return (typeof t === 'number' && isFinite(t) && t > 0) ? t : performance.now();
    }

    function ehRepeticao(event) {
        return !!(event && event.repeat);
    }

    // Sob o X, parte das repetições de uma tecla segurada chega como um keyup seguido, 0–2 ms
    // depois, de um keydown sem a marca de repetição. Ninguém solta uma tecla e a aperta de novo
    // tão rápido: um reaperto de verdade leva 80 ms ou mais.
    var REAPERTO_MINIMO_MS = 30;

    // A tecla física (o código; sem ele, o nome).
    function teclaFisica(event) {
        return (event && (event.code || event.key)) || '';
    }

    function criarTextoComNegrito(pai, tag, partes, estilo) {
        var el = document.createElement(tag);
        if (estilo) el.style.cssText = estilo;
        partes.forEach(function (parte) {
            if (parte && parte.quebra) {
                el.appendChild(document.createElement('br'));
            } else if (parte && typeof parte.b === 'string') {
                var b = document.createElement('strong');
                b.textContent = parte.b;
                el.appendChild(b);
            } else if (parte && typeof parte.classe === 'string') {
                var span = document.createElement('span');
                span.className = parte.classe;
                if (parte.texto) span.textContent = parte.texto;
                el.appendChild(span);
            } else {
                el.appendChild(document.createTextNode(String(parte)));
            }
        });
        if (pai) pai.appendChild(el);
        return el;
    }

    function botaoEntendiIniciar(pai, classe, ciclo, quadro, aoClicar) {
        var botao = document.createElement('button');
        botao.type = 'button';
        botao.className = classe;
        botao.textContent = 'ENTENDI - INICIAR';
        botao.addEventListener('click', function () {
            if (!ciclo.ativo) return;
            if (quadro) quadro.textContent = '';
            aoClicar();
        }, { once: true });
        if (pai) pai.appendChild(botao);
        return botao;
    }

    function sextante(x, y) {
        var col = x < 252 ? 0 : (x < 504 ? 1 : 2);
        var lin = y < 283.5 ? 0 : 1;
        return 'S' + (1 + col + 3 * lin);
    }

    function sextantesZerados() {
        return { S1: 0, S2: 0, S3: 0, S4: 0, S5: 0, S6: 0 };
    }

    function copiarSextantes(obj) {
        var c = sextantesZerados();
        if (obj) Object.keys(c).forEach(function (k) { c[k] = obj[k] || 0; });
        return c;
    }

    function embaralhar(lista) {
        var c = lista.slice();
        for (var i = c.length - 1; i > 0; i--) {
            var j = Math.floor(Math.random() * (i + 1));
            var t = c[i]; c[i] = c[j]; c[j] = t;
        }
        return c;
    }

    function media(lista) {
        if (!lista || lista.length === 0) return 0;
        var s = 0;
        for (var i = 0; i < lista.length; i++) s += lista[i];
        return s / lista.length;
    }

    function desvioPadrao(lista) {
        if (!lista || lista.length === 0) return 0;
        var m = media(lista);
        var s = 0;
        for (var i = 0; i < lista.length; i++) s += (lista[i] - m) * (lista[i] - m);
        return Math.sqrt(s / lista.length);
    }

    function arredondar1(x) {
        return Math.round(x * 10) / 10;
    }

    // Tabela de limiares: [[limite, valor], ...] em ordem; vale a primeira linha que o valor
    // alcança (valor >= limite; com `abaixo`, valor < limite); limite null fecha a tabela.
    function porLimiar(valor, tabela, abaixo) {
        for (var i = 0; i < tabela.length; i++) {
            var limite = tabela[i][0];
            if (limite === null || (abaixo ? valor < limite : valor >= limite)) return tabela[i][1];
        }
        return undefined;
    }

    function grauTaxa(taxa) {
        return porLimiar(taxa, [[85, 0], [70, 1], [50, 2], [null, 3]]);
    }

    function grauRT(ms, cfg) {
        return porLimiar(ms, [[cfg.limiarRTRapido, 0], [cfg.limiarRTNormal, 1], [cfg.limiarRTLento, 2], [null, 3]], true);
    }

    function guardarResultado(chave, dados) {
        if (typeof salvarResultadoTeste !== 'function') return;
        try {
            salvarResultadoTeste(chave, dados);
        } catch (e) {
            console.error('❌ ' + String(chave).toUpperCase() + ': falha ao salvar resultado', e);
        }
    }

    function proximoTesteEm(telaAtual, proximaTela, ms) {
        return setTimeout(function () {
            if (typeof criarBotaoProximoTeste === 'function') criarBotaoProximoTeste(telaAtual, proximaTela);
        }, ms);
    }

    function criarTexto(pai, tag, texto, estilo, classe) {
        var el = document.createElement(tag);
        if (classe) el.className = classe;
        el.textContent = texto;
        if (estilo) el.style.cssText = estilo;
        if (pai) pai.appendChild(el);
        return el;
    }

    function renderizada(el) {
        return !!el && el.style.display !== 'none' && el.offsetParent !== null;
    }


    // Rola a janela o mínimo para o elemento caber inteiro na vista (numa janela
    // baixa, como 1366×768, o quadro de 15 cm e os botões abaixo dele caem fora);
    // um elemento mais alto que a janela fica com o topo à vista. Nada muda de
    // tamanho: os centímetros dos estímulos valem. Elemento escondido: nada.
    // A conta é feita à mão, arredondando para fora: a rolagem anda em pixels
    // inteiros e o quadro fica em frações, e meio pixel a menos corta a borda.
    function mostrarInteiro(el) {
        if (!el || el.offsetParent === null) return;
        var r = el.getBoundingClientRect();
        var altura = window.innerHeight;
        var passo = 0;
        if (r.height > altura || r.top < 0) passo = Math.floor(r.top);
        else if (r.bottom > altura) passo = Math.ceil(r.bottom - altura);
        if (passo) window.scrollBy(0, passo);
    }

    function mostrarQuadroDaTela(idTela) {
        for (var i = 0; i < TESTES.length; i++) {
            if (TESTES[i].tela === idTela) {
                mostrarInteiro(document.getElementById(TESTES[i].quadro));
                return;
            }
        }
    }

    // ---- início do estímulo e tempo de reação ----

    // O tempo do primeiro quadro costuma ser o do tique anterior, mais cedo que a mudança;
    // o do segundo é o primeiro quadro que pode mostrar o estímulo.
    function segundoQuadro(fn) {
        if (typeof requestAnimationFrame !== 'function') return;
        requestAnimationFrame(function () { requestAnimationFrame(fn); });
    }

    function inicioEstimulo(visual, aoQuadro) {
        var inicio = { mudanca: agora(), quadro: null };
        if (visual) {
            segundoQuadro(function (t) {
                if (typeof t !== 'number' || !isFinite(t) || t < inicio.mudanca) return;
                inicio.quadro = t;
                if (aoQuadro) aoQuadro(t, inicio);
            });
        }
        return inicio;
    }

    function tempoDeReacao(inicio, t) {
        if (!inicio || t < inicio.mudanca) return null;
        var base = (inicio.quadro !== null && t >= inicio.quadro) ? inicio.quadro : inicio.mudanca;
        return t - base;
    }

    // O início que vale para uma tecla: o único, ou o daquela tecla num registro por tecla.
    function inicioDaTecla(inicio, tecla) {
        if (!inicio) return null;
        return typeof inicio.mudanca === 'number' ? inicio : (inicio[tecla] || null);
    }

    function ouvirRespostas(ciclo, opcoes) {
        // Os estímulos da execução, em ordem: um toque é julgado contra o que estava na tela no
        // carimbo dele, mesmo que só seja tratado depois da troca (o evento esperou na fila).
        var estimulos = [];
        var removido = false;

        function registrar(inicio, dados) {
            var e = { inicio: inicio, dados: dados, fim: null, respondidas: {}, respondido: false };
            estimulos.push(e);
            return e;
        }

        if (opcoes.antesDoPrimeiro !== undefined) registrar({ mudanca: 0, quadro: null }, opcoes.antesDoPrimeiro);

        // O último estímulo que já tinha mudado a tela no momento t, se ainda não tinha saído dela.
        function estimuloEm(tecla, t) {
            for (var i = estimulos.length - 1; i >= 0; i--) {
                var inicio = inicioDaTecla(estimulos[i].inicio, tecla);
                if (!inicio || t < inicio.mudanca) continue;
                return (estimulos[i].fim !== null && t >= estimulos[i].fim) ? null : estimulos[i];
            }
            return null;
        }

        // As regras de um toque, as mesmas venha ele do documento ou de quem chama o
        // manipulador do teste diretamente.
        function julgar(event) {
            if (!event || removido || !ciclo.ativo || !ciclo.telaVisivel()) return null;
            if (opcoes.ativo && !opcoes.ativo()) return null;
            var tecla = opcoes.tecla(event);
            if (tecla === null || tecla === undefined) return null;
            if (typeof event.preventDefault === 'function') event.preventDefault();
            if (opcoes.exclusiva && typeof event.stopImmediatePropagation === 'function') event.stopImmediatePropagation();
            if (ciclo.teclaSegurada(event)) return null;
            var t = tempoDoEvento(event);
            var e = estimuloEm(tecla, t);
            if (!e) return null;
            var rt = tempoDeReacao(inicioDaTecla(e.inicio, tecla), t);
            if (rt === null) return null;
            if (opcoes.porTecla ? e.respondidas[tecla] : e.respondido) return null;
            e.respondidas[tecla] = true;
            e.respondido = true;
            return { tecla: tecla, rt: rt, t: t, estimulo: e.dados, atual: e === estimulos[estimulos.length - 1] };
        }

        var removerOuvinte = ciclo.ouvirTeclas(function (event) { opcoes.ouvinte(event); }, !!opcoes.captura);
        return {
            julgar: julgar,
            novoEstimulo: function (inicio, dados) {
                ciclo.mostrouEstimulo = true;
                registrar(inicio, dados);
            },
            fimEstimulo: function () {
                var ultimo = estimulos[estimulos.length - 1];
                if (ultimo && ultimo.fim === null) ultimo.fim = agora();
            },
            remover: function () { removido = true; removerOuvinte(); },
        };
    }

    // ---- contagem regressiva ----

    function contagemRegressiva(ciclo, alvo, passos, fim, aoTerminar) {
        var numero = alvo.numero;
        passos.forEach(function (p) {
            ciclo.setTimeout(function () {
                if (p.log) console.log(p.log);
                if (p.texto !== undefined) numero.textContent = p.texto;
                if (p.cor) numero.style.color = p.cor;
                if (p.tamanho) numero.style.fontSize = p.tamanho;
                if (p.classe) numero.classList.add(p.classe);
                if (p.legenda !== undefined && alvo.legenda) alvo.legenda.textContent = p.legenda;
                if (p.escala) numero.style.transform = 'scale(' + p.escala + ')';
                if (p.pulso) {
                    numero.style.transform = 'scale(1.3)';
                    ciclo.setTimeout(function () { numero.style.transform = 'scale(1)'; }, 300);
                }
            }, p.t);
        });
        ciclo.setTimeout(aoTerminar, fim);
    }

    // ---- alvos espaçados ----

    function posicoesEspacadas(primeira, total, quantidade, espacamento) {
        var candidatos = [];
        for (var p = primeira; p < total; p++) candidatos.push(p);
        candidatos = embaralhar(candidatos);
        var escolhidas = [];
        for (var i = 0; i < candidatos.length && escolhidas.length < quantidade; i++) {
            var pos = candidatos[i];
            var longe = true;
            for (var k = 0; k < escolhidas.length; k++) {
                if (Math.abs(escolhidas[k] - pos) <= espacamento) { longe = false; break; }
            }
            if (longe) escolhidas.push(pos);
        }
        escolhidas.sort(function (a, b) { return a - b; });
        return escolhidas;
    }

    // ---- os cinco testes ----

    // Nomes de globais dos testes, lidos no momento do uso (o script do teste pode não ter
    // carregado, e então a global nem existe).
    var TESTES = [
        { chave: 'concentrada', tela: 'testeConcentrada', botaoInicio: 'startConcentrada', quadro: 'quadroConcentrada',
            flag: 'isTestRunningConc', parar: 'pararTesteConcentrada' },
        { chave: 'seletiva', tela: 'testeSeletiva', botaoInicio: 'startSeletiva', quadro: 'quadroSeletiva',
            flag: 'isTestRunningSeletiva', parar: 'pararTesteSeletiva' },
        // parada definitiva: depois dela o teste não grava nada seu
        { chave: 'dividida', tela: 'testeDividida', botaoInicio: 'iniciarDividida', quadro: 'quadroDividida',
            flag: 'isTesteDivididaRunning', parar: 'pararTesteDividida', paradaFinal: true },
        // sem função de parada: quem para limpa a flag, e o próximo par encerra o teste
        { chave: 'alternada', tela: 'paginaTesteAlternado', botaoInicio: 'iniciarAlternado', quadro: 'quadroAlternado',
            flag: 'testeAtivoAlternada', parar: null },
        { chave: 'sustentada', tela: 'testeSustentada', botaoInicio: 'iniciarSustentada', quadro: 'quadroSustentada',
            flag: 'testeAtivoSustentada', parar: 'pararTesteSustentada' },
    ];

    function teste(chave) {
        for (var i = 0; i < TESTES.length; i++) if (TESTES[i].chave === chave) return TESTES[i];
        return null;
    }

    function global(nome) {
        return window[nome];
    }

    function numero(valor) {
        var n = Number(valor);
        return isFinite(n) ? n : 0;
    }

    function lista(valor) {
        return Array.isArray(valor) ? valor : [];
    }

    // Média só dos números de verdade (um registro parcial pode ler uma lista estranha).
    function mediaDosNumeros(valores) {
        return media(lista(valores).filter(function (v) { return typeof v === 'number' && isFinite(v); }));
    }

    function taxa(parte, todo) {
        return todo > 0 ? parte / todo * 100 : 0;
    }

    // Contagens e taxas de cada teste a partir do estado da execução; nada é lido nem escrito fora.
    var pontuacao = {
        concentrada: function (e) {
            var acertos = 0, erros = 0, omissoes = 0, tempos = [];
            lista(e.tentativas).forEach(function (t) {
                t = t || {};
                if (t.correct) acertos++;
                if (t.error) erros++;
                if (t.omitted) omissoes++;
                if (typeof t.rt === 'number' && isFinite(t.rt)) tempos.push(t.rt);
            });
            var total = lista(e.tentativas).length;
            return {
                acertos: acertos, erros: erros, omissoes: omissoes, totalTentativas: total,
                acuracia: total > 0 ? acertos / total : 0,
                taxaAcerto: taxa(acertos, total),
                tempos: tempos,
                tempoMedio: media(tempos),
                variabilidadeRT: tempos.length >= 2 ? desvioPadrao(tempos) : 0,
            };
        },
        seletiva: function (e) {
            var tempoMedio = mediaDosNumeros(e.tempos);
            var respostas = e.acertos + e.erros;
            var omissoes = e.totalLeoes - e.acertos;
            return {
                acertos: e.acertos, erros: e.erros, omissoes: omissoes, totalLeoes: e.totalLeoes,
                taxaAcerto: taxa(e.acertos, e.totalLeoes),
                taxaAlarme: taxa(e.erros, respostas),
                taxaOmissao: taxa(omissoes, e.totalLeoes),
                tempoMedio: tempoMedio,
                cv: tempoMedio > 0 ? desvioPadrao(lista(e.tempos)) / tempoMedio * 100 : 0,
            };
        },
        dividida: function (e) {
            var visual = taxa(e.acertosVisuais, e.acertosVisuais + e.errosVisuais + e.omissoesVisuais);
            var auditiva = taxa(e.acertosAuditivos, e.acertosAuditivos + e.errosAuditivos + e.omissoesAuditivas);
            var totalAcertos = e.acertosVisuais + e.acertosAuditivos;
            var tudo = totalAcertos + e.errosVisuais + e.errosAuditivos + e.omissoesVisuais + e.omissoesAuditivas;
            return {
                totalAcertos: totalAcertos,
                taxaVisual: visual,
                taxaAuditiva: auditiva,
                // o registro completo leva a média das duas taxas; o parcial, uma taxa só
                taxaAcerto: (visual + auditiva) / 2,
                taxaConjunta: taxa(totalAcertos, tudo),
                tempoMedio: mediaDosNumeros(lista(e.temposVisuais).concat(lista(e.temposAuditivos))),
            };
        },
        alternada: function (e) {
            return {
                acertos: e.acertos, erros: e.erros, omissoes: e.omissoes, planejados: e.planejados,
                taxaAcerto: taxa(e.acertos, e.planejados),
                tempoMedio: mediaDosNumeros(e.tempos),
            };
        },
        sustentada: function (e) {
            return {
                acertos: e.acertos, omissoes: e.omissoes, totalAlvos: e.alvos,
                erros: e.impulsivas + e.opositorias,
                impulsividade: e.impulsivas,
                negligencias: e.negligencias,
                taxaAcerto: taxa(e.acertos, e.alvos),
                tempoMedio: mediaDosNumeros(e.tempos),
            };
        },
    };

    function planejadosAlternada(cfg) {
        if (!cfg) return 1;
        return numero(cfg.alvosCor) + numero(cfg.alvosForma) + numero(cfg.alvosAmbivalentes);
    }

    // O estado da execução como as globais de cada teste o guardam agora.
    var leitores = {
        concentrada: function () { return { tentativas: lista(global('trialDataConc')) }; },
        seletiva: function () {
            return { acertos: numero(global('acertosSeletiva')), erros: numero(global('errosSeletiva')),
                totalLeoes: numero(global('totalLeoes')), tempos: lista(global('temposReacaoSeletiva')) };
        },
        dividida: function () {
            return {
                acertosVisuais: numero(global('acertosVisuaisDividida')), acertosAuditivos: numero(global('acertosAuditivosDividida')),
                errosVisuais: numero(global('errosVisuaisDividida')), errosAuditivos: numero(global('errosAuditivosDividida')),
                omissoesVisuais: numero(global('omissoesVisuaisDividida')), omissoesAuditivas: numero(global('omissoesAuditivasDividida')),
                temposVisuais: lista(global('temposReacaoVisuaisDividida')), temposAuditivos: lista(global('temposReacaoAuditivosDividida')),
            };
        },
        alternada: function () {
            return { acertos: numero(global('totalAcertos')), erros: numero(global('totalErros')),
                omissoes: numero(global('totalOmissoes')), tempos: lista(global('temposReacaoAlternada')),
                planejados: planejadosAlternada(global('configTeste') || null) };
        },
        sustentada: function () {
            return { acertos: numero(global('acertos')), impulsivas: numero(global('respostasImpulsivas')),
                opositorias: numero(global('respostasOpositorias')), omissoes: numero(global('omissoes')),
                alvos: numero(global('estimulosAlvo')), tempos: lista(global('temposReacaoSustentada')),
                negligencias: numero(global('negligencias')) };
        },
    };

    function estadoAtual(chave) {
        return leitores[chave] ? leitores[chave]() : null;
    }

    // Houve progresso que valha um registro parcial? (outros toques sozinhos não contam)
    var progresso = {
        concentrada: function (e, p) { return p.totalTentativas > 0; },
        seletiva: function (e, p) { return p.acertos > 0 || p.erros > 0; },
        dividida: function (e, p) { return p.totalAcertos > 0 || e.errosVisuais > 0 || e.errosAuditivos > 0; },
        alternada: function (e, p) { return p.acertos > 0 || p.erros > 0; },
        sustentada: function (e, p) { return p.acertos > 0 || p.impulsividade > 0; },
    };

    // Registro que uma parada deixa, com os campos na ordem do registro parcial.
    var parciais = {
        concentrada: function (e, p, motivo) {
            return {
                registro: { acertos: p.acertos, erros: p.erros, omissoes: p.omissoes, totalTentativas: p.totalTentativas,
                    taxaAcerto: p.taxaAcerto, tempoMedio: p.tempoMedio, temposReacao: p.tempos, abandonado: true, statusTeste: motivo },
                contagem: p.totalTentativas + ' tentativas salvas',
            };
        },
        seletiva: function (e, p, motivo) {
            return {
                registro: { acertos: p.acertos, erros: p.erros, omissoes: Math.max(0, p.omissoes), totalLeoes: p.totalLeoes,
                    taxaAcerto: p.taxaAcerto, tempoMedio: p.tempoMedio, temposReacao: e.tempos.slice(), abandonado: true, statusTeste: motivo },
                contagem: p.acertos + ' acertos salvos',
            };
        },
        dividida: function (e, p, motivo) {
            return {
                registro: { acertosVisuais: e.acertosVisuais, acertosAuditivos: e.acertosAuditivos, totalAcertos: p.totalAcertos,
                    taxaAcerto: p.taxaConjunta, tempoMedio: p.tempoMedio, abandonado: true, statusTeste: motivo },
                contagem: p.totalAcertos + ' acertos salvos',
            };
        },
        alternada: function (e, p, motivo) {
            return {
                registro: { acertos: p.acertos, erros: p.erros, omissoes: p.omissoes, taxaAcerto: p.taxaAcerto,
                    tempoMedio: p.tempoMedio, abandonado: true, statusTeste: motivo },
                contagem: p.acertos + ' acertos salvos',
            };
        },
        sustentada: function (e, p, motivo) {
            return {
                registro: { taxaAcerto: arredondar1(p.taxaAcerto), acertos: p.acertos, erros: p.erros, omissoes: p.omissoes,
                    totalAlvos: p.totalAlvos, tempoMedio: arredondar1(p.tempoMedio), negligencias: p.negligencias,
                    impulsividade: p.impulsividade, abandonado: true, statusTeste: motivo },
                contagem: p.acertos + ' acertos salvos',
            };
        },
    };

    // null sem progresso, a menos que o registro seja pedido mesmo assim (teste abandonado
    // em tela oculta).
    function registroParcial(chave, motivo, mesmoSemProgresso) {
        if (!parciais[chave]) return null;
        var estado = estadoAtual(chave);
        var p = pontuacao[chave](estado);
        if (!progresso[chave](estado, p) && !mesmoSemProgresso) return null;
        var parcial = parciais[chave](estado, p, motivo);
        anotarSemEstimulos(parcial.registro, ciclosPorTela[teste(chave).tela]);
        return parcial;
    }

    // Cada linha da tabela leva também o que os botões de controle usam do teste.
    TESTES.forEach(function (t) {
        t.estado = leitores[t.chave];
        t.pontuacao = pontuacao[t.chave];
        t.registroParcial = function (motivo, mesmoSemProgresso) { return registroParcial(t.chave, motivo, mesmoSemProgresso); };
    });

    // Execuções em curso por tela: o "voltar" que esvazia o resultado de um teste descarta a
    // execução dele, para que um fim tardio (alternada, sustentada) não guarde nada.
    var ciclosPorTela = {};

    function descartarExecucao(tela) {
        var ciclo = ciclosPorTela[tela];
        if (ciclo && ciclo.ativo) ciclo.encerrar();
    }

    // O operador parou, pulou ou voltou durante a execução em curso naquela tela: o fim
    // que o teste ainda grava depois disso não é uma aplicação completa.
    function marcarInterrupcao(tela) {
        var ciclo = ciclosPorTela[tela];
        if (!ciclo || !ciclo.ativo || ciclo.interrompido) return;
        ciclo.interrompido = true;
        ciclo.momentoInterrupcao = agora();
    }

    // O registro do próprio fim do teste leva `interrompido: true` quando a execução foi
    // interrompida; um registro de uma aplicação completa fica como sempre foi.
    function anotarInterrupcao(registro, interrompida) {
        if (interrompida) registro.interrompido = true;
        return registro;
    }

    // Deixado nas instruções ou na contagem, o teste não chegou a ser aplicado: o registro fica
    // (a chave diz que a tela foi deixada) com a marca que o leitor da aplicação entende.
    function anotarSemEstimulos(registro, ciclo) {
        if (registro && ciclo && !ciclo.mostrouEstimulo) registro.semEstimulos = true;
        return registro;
    }

    function criarCiclo(idTela, aoAbandonar) {
        var timeouts = new Set();
        var intervals = new Set();
        var ouvintes = [];
        var observador = null;
        var emEstimulos = false;
        var soltas = {};   // tecla física -> tempo do seu último keyup

        var ciclo = {
            ativo: false,
            abandonado: false,
            interrompido: false,
            momentoInterrupcao: null,
            mostrouEstimulo: false,
            telaVisivel: function () { return renderizada(document.getElementById(idTela)); },
            iniciar: iniciar,
            comecarEstimulos: comecarEstimulos,
            setTimeout: agendar,
            setInterval: repetir,
            limpar: limpar,
            ouvirTeclas: ouvirTeclas,
            teclaSegurada: teclaSegurada,
            encerrar: encerrar,
            momentoDoFim: function () {
                return ciclo.interrompido && ciclo.momentoInterrupcao !== null ? ciclo.momentoInterrupcao : agora();
            },
        };
        ciclosPorTela[idTela] = ciclo;

        function pararVigia() {
            if (observador) { observador.disconnect(); observador = null; }
        }

        function encerrar() {
            ciclo.ativo = false;
            pararVigia();
            timeouts.forEach(function (id) { clearTimeout(id); });
            intervals.forEach(function (id) { clearInterval(id); });
            timeouts.clear();
            intervals.clear();
            ouvintes.splice(0).forEach(function (o) {
                document.removeEventListener('keydown', o.fn, o.captura);
            });
            window.removeEventListener('keyup', anotarSoltura, true);
        }

        function anotarSoltura(event) {
            soltas[teclaFisica(event)] = tempoDoEvento(event);
        }

        function teclaSegurada(event) {
            if (ehRepeticao(event)) return true;
            var solta = soltas[teclaFisica(event)];
            return typeof solta === 'number' && tempoDoEvento(event) - solta < REAPERTO_MINIMO_MS;
        }

        function abandonar() {
            if (!ciclo.ativo) return;
            encerrar();
            ciclo.abandonado = true;
            if (typeof aoAbandonar === 'function') {
                try { aoAbandonar(); } catch (e) { console.error(e); }
            }
        }

        function iniciar() {
            encerrar();
            ciclo.ativo = true;
            ciclo.abandonado = false;
            ciclo.interrompido = false;
            ciclo.momentoInterrupcao = null;
            ciclo.mostrouEstimulo = false;
            emEstimulos = false;
            soltas = {};
            // Na captura da janela: nenhum ouvinte da página tira o keyup do caminho antes.
            window.addEventListener('keyup', anotarSoltura, true);
            var tela = document.getElementById(idTela);
            if (tela && typeof MutationObserver === 'function') {
                observador = new MutationObserver(function () {
                    if (!emEstimulos && !renderizada(tela)) abandonar();
                });
                observador.observe(tela, { attributes: true, attributeFilter: ['style', 'class', 'hidden'] });
            }
            // Depois que a função de início montou o quadro (canvas, instruções).
            queueMicrotask(function () {
                if (ciclo.ativo) mostrarQuadroDaTela(idTela);
            });
        }

        function comecarEstimulos() {
            if (!ciclo.ativo) return false;
            if (!ciclo.telaVisivel()) { abandonar(); return false; }
            emEstimulos = true;
            pararVigia();
            mostrarQuadroDaTela(idTela);
            return true;
        }

        function agendar(fn, ms) {
            if (!ciclo.ativo) return 0;
            var id = setTimeout(function () {
                timeouts.delete(id);
                fn();
            }, ms);
            timeouts.add(id);
            return id;
        }

        function repetir(fn, ms) {
            if (!ciclo.ativo) return 0;
            var id = setInterval(fn, ms);
            intervals.add(id);
            return id;
        }

        function limpar(id) {
            if (!id) return;
            if (timeouts.delete(id)) clearTimeout(id);
            if (intervals.delete(id)) clearInterval(id);
        }

        function ouvirTeclas(fn, captura) {
            var cap = !!captura;
            var o = {
                captura: cap,
                fn: function (event) {
                    if (!ciclo.ativo || !ciclo.telaVisivel()) return;
                    fn(event);
                },
            };
            if (!ciclo.ativo) return function () {};
            ouvintes.push(o);
            document.addEventListener('keydown', o.fn, cap);
            return function remover() {
                var i = ouvintes.indexOf(o);
                if (i >= 0) ouvintes.splice(i, 1);
                document.removeEventListener('keydown', o.fn, cap);
            };
        }

        return ciclo;
    }

    return {
        PX_POR_CM: PX_POR_CM,
        LARGURA_QUADRO: LARGURA_QUADRO,
        ALTURA_QUADRO: ALTURA_QUADRO,
        faixaPorIdade: faixaPorIdade,
        obterIdadeFaixa: obterIdadeFaixa,
        montarConfig: montarConfig,
        rotuloFaixa: rotuloFaixa,
        agora: agora,
        tempoDoEvento: tempoDoEvento,
        ehRepeticao: ehRepeticao,
        REAPERTO_MINIMO_MS: REAPERTO_MINIMO_MS,
        sextante: sextante,
        sextantesZerados: sextantesZerados,
        copiarSextantes: copiarSextantes,
        criarTextoComNegrito: criarTextoComNegrito,
        botaoEntendiIniciar: botaoEntendiIniciar,
        embaralhar: embaralhar,
        media: media,
        desvioPadrao: desvioPadrao,
        arredondar1: arredondar1,
        grauTaxa: grauTaxa,
        grauRT: grauRT,
        guardarResultado: guardarResultado,
        proximoTesteEm: proximoTesteEm,
        criarTexto: criarTexto,
        mostrarInteiro: mostrarInteiro,
        criarCiclo: criarCiclo,
        inicioEstimulo: inicioEstimulo,
        tempoDeReacao: tempoDeReacao,
        ouvirRespostas: ouvirRespostas,
        contagemRegressiva: contagemRegressiva,
        posicoesEspacadas: posicoesEspacadas,
        porLimiar: porLimiar,
        TESTES: TESTES,
        teste: teste,
        pontuacao: pontuacao,
        estadoAtual: estadoAtual,
        registroParcial: registroParcial,
        descartarExecucao: descartarExecucao,
        marcarInterrupcao: marcarInterrupcao,
        anotarInterrupcao: anotarInterrupcao,
        anotarSemEstimulos: anotarSemEstimulos,
    };
})();
