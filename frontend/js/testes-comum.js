// QOA 2.3 — o que os cinco testes de atenção de fato compartilham.
//
// Carregado antes dos scripts dos testes; expõe um único global, `TestesComum`.
// Tudo aqui é síncrono e sem efeitos na página, exceto o ciclo de vida.
//
// Faixa etária e configurações
//   TestesComum.faixaPorIdade(anos)      -> "crianca" (6..12), "idoso" (>= 60) ou "adulto"
//                                          (resto: 0..5, negativo, não numérico)
//   TestesComum.obterIdadeFaixa()        -> { faixa, idadeAnos }; lê localStorage
//                                          "dataNascimento", usa calcularIdade() quando
//                                          existe; sem data (ou data ilegível) assume 25 anos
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
//                                          (uma tecla segurada é um único toque)
//
// Quadro de estímulos e sextantes
//   TestesComum.PX_POR_CM (37.8), LARGURA_QUADRO (756), ALTURA_QUADRO (567)
//   TestesComum.sextante(x, y)           -> "S1".."S6" (3 colunas de 252 px, 2 linhas de 283.5 px)
//   TestesComum.sextantesZerados()       -> { S1: 0, ..., S6: 0 } (nesta ordem)
//   TestesComum.copiarSextantes(obj)     -> cópia com as chaves S1..S6 nesta ordem
//
// Instruções no quadro (textos sempre como texto, nunca como marcação)
//   TestesComum.criarTextoComNegrito(pai, tag, partes, estilo) -> elemento anexado a pai;
//                                          partes: textos, { b: 'texto' } em negrito e
//                                          { quebra: true } para mudar de linha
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
//
// Graus do console (o texto de cada grau é de cada teste)
//   TestesComum.grauTaxa(taxa)           -> 0 (>= 85), 1 (>= 70), 2 (>= 50), 3 (abaixo)
//   TestesComum.grauRT(ms, cfg)          -> 0 (< cfg.limiarRTRapido), 1 (< limiarRTNormal),
//                                          2 (< limiarRTLento), 3 (resto); comparações estritas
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
//     ciclo.encerrar()           para todos os timers e ouvintes da execução (sem aoAbandonar)
//     ciclo.ativo                true entre iniciar() e encerrar()/abandono
//     ciclo.abandonado           true depois de um abandono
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

    // Mesma conta de calcularIdade, só para quando o formulário não carregou.
    function anosDesde(texto) {
        var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(texto).trim());
        if (!m) return null;
        var hoje = new Date();
        var anos = hoje.getFullYear() - Number(m[1]);
        var meses = (hoje.getMonth() + 1) - Number(m[2]);
        var dias = hoje.getDate() - Number(m[3]);
        if (dias < 0) meses -= 1;
        if (meses < 0) anos -= 1;
        return anos;
    }

    function obterIdadeFaixa() {
        var anos = IDADE_ASSUMIDA;
        var texto = null;
        try { texto = localStorage.getItem('dataNascimento'); } catch (e) { texto = null; }
        if (texto) {
            var calculados = null;
            try {
                if (typeof calcularIdade === 'function') {
                    var idade = calcularIdade(texto);
                    calculados = idade ? Math.floor(Number(idade.years)) : null;
                } else {
                    calculados = anosDesde(texto);
                }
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

    function grauTaxa(taxa) {
        if (taxa >= 85) return 0;
        if (taxa >= 70) return 1;
        if (taxa >= 50) return 2;
        return 3;
    }

    function grauRT(ms, cfg) {
        if (ms < cfg.limiarRTRapido) return 0;
        if (ms < cfg.limiarRTNormal) return 1;
        if (ms < cfg.limiarRTLento) return 2;
        return 3;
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

    function criarCiclo(idTela, aoAbandonar) {
        var timeouts = new Set();
        var intervals = new Set();
        var ouvintes = [];
        var observador = null;
        var emEstimulos = false;

        var ciclo = {
            ativo: false,
            abandonado: false,
            telaVisivel: function () { return renderizada(document.getElementById(idTela)); },
            iniciar: iniciar,
            comecarEstimulos: comecarEstimulos,
            setTimeout: agendar,
            setInterval: repetir,
            limpar: limpar,
            ouvirTeclas: ouvirTeclas,
            encerrar: encerrar,
        };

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
            emEstimulos = false;
            var tela = document.getElementById(idTela);
            if (tela && typeof MutationObserver === 'function') {
                observador = new MutationObserver(function () {
                    if (!emEstimulos && !renderizada(tela)) abandonar();
                });
                observador.observe(tela, { attributes: true, attributeFilter: ['style', 'class', 'hidden'] });
            }
        }

        function comecarEstimulos() {
            if (!ciclo.ativo) return false;
            if (!ciclo.telaVisivel()) { abandonar(); return false; }
            emEstimulos = true;
            pararVigia();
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
        criarCiclo: criarCiclo,
    };
})();
