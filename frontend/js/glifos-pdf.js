// QOA 2.3 — glifos-pdf.js
// O PDF imprime os textos como foram digitados. Cada texto é posto na forma
// composta (NFC: um "ç" digitado como "c" + cedilha combinante vira "ç") e
// dividido em trechos pela fonte que tem seus glifos: o Roboto do pdfmake
// primeiro, depois as fontes de reserva (Noto, Droid) para o que o Roboto não
// tem (chinês, japonês, coreano, árabe, hebraico, grego politônico, ǎ, ḥ...).
// Os sinais decorativos do próprio sistema que o Roboto não desenha (emoji,
// setas, marcas de verificação: ⚠️, ✅, →) saem do texto, sem deixar espaço
// duplo nem espaço no começo ou no fim de uma linha. Uma letra que nenhuma
// fonte desenha vira "�", e a linha diz isso: um nome nunca encolhe calado.
//
//   GlifosPDF.limpar(no)          -> o mesmo nó, com os textos limpos no lugar:
//                                    `text` e os textos soltos em listas (itens,
//                                    células); os outros campos ficam
//   GlifosPDF.limparTexto(t)      -> o texto em NFC, sem os sinais decorativos
//                                    que o Roboto não tem
//   GlifosPDF.prepararFontes(no)  -> promessa do mesmo nó (já limpo), com os
//                                    textos que o Roboto não desenha sozinho
//                                    divididos em trechos com `font`; carrega
//                                    as fontes de reserva que eles pedem. Nunca
//                                    rejeita: sem a fonte, a letra vira "�".
//
// O conjunto de caracteres do Roboto vem da tabela cmap das próprias fontes
// carregadas (pdfMake.vfs), lida uma vez: um caractere vale quando as quatro
// faces o têm. Sem as fontes não há PDF, e os textos ficam como estão. As
// fontes de reserva chegam como scripts (libs/fontes/), só quando um texto as
// pede: um laudo só com nomes latinos não carrega nenhuma.
var GlifosPDF = (function () {
    'use strict';

    var FACES_PADRAO = {
        normal: 'Roboto-Regular.ttf', bold: 'Roboto-Medium.ttf',
        italics: 'Roboto-Italic.ttf', bolditalics: 'Roboto-MediumItalic.ttf'
    };
    var conjunto;   // undefined: ainda não lido; null: fontes indisponíveis

    function lerFonte(base64) {
        var b = atob(base64);
        function u16(i) { return (b.charCodeAt(i) << 8) | b.charCodeAt(i + 1); }
        function i16(i) { var v = u16(i); return v & 0x8000 ? v - 0x10000 : v; }
        function u32(i) { return u16(i) * 0x10000 + u16(i + 2); }

        var cmap = -1;
        for (var t = 0, n = u16(4); t < n; t++) {
            if (b.substr(12 + 16 * t, 4) === 'cmap') cmap = u32(12 + 16 * t + 8);
        }
        if (cmap < 0) throw new Error('fonte sem tabela cmap');
        var codigos = new Set();
        for (var s = 0, ns = u16(cmap + 2); s < ns; s++) {
            var sub = cmap + u32(cmap + 4 + 8 * s + 4);
            var formato = u16(sub);
            if (formato === 4) {
                var segX2 = u16(sub + 6);
                var fins = sub + 14, inicios = fins + segX2 + 2, deltas = inicios + segX2, desvios = deltas + segX2;
                for (var k = 0; k < segX2 / 2; k++) {
                    var fim = u16(fins + 2 * k), inicio = u16(inicios + 2 * k);
                    var delta = i16(deltas + 2 * k), desvio = u16(desvios + 2 * k);
                    for (var c = inicio; c <= fim && c !== 0xFFFF; c++) {
                        var glifo = desvio === 0 ? (c + delta) & 0xFFFF
                            : u16(desvios + 2 * k + desvio + 2 * (c - inicio));
                        if (desvio !== 0 && glifo) glifo = (glifo + delta) & 0xFFFF;
                        if (glifo) codigos.add(c);
                    }
                }
            } else if (formato === 12) {
                for (var g = 0, ng = u32(sub + 12); g < ng; g++) {
                    var de = u32(sub + 16 + 12 * g), ate = u32(sub + 20 + 12 * g), primeiro = u32(sub + 24 + 12 * g);
                    for (var cp = de; cp <= ate; cp++) if (primeiro + (cp - de)) codigos.add(cp);
                }
            }
        }
        return codigos;
    }

    function conjuntoDaFonte() {
        if (conjunto !== undefined) return conjunto;
        conjunto = null;
        try {
            var vfs = typeof pdfMake !== 'undefined' && pdfMake && pdfMake.vfs;
            if (!vfs) return conjunto;
            var faces = (pdfMake.fonts && pdfMake.fonts.Roboto) || FACES_PADRAO;
            var comum = null;
            Object.keys(FACES_PADRAO).forEach(function (face) {
                var dados = vfs[faces[face]];
                if (!dados) return;
                var lidos = lerFonte(dados);
                comum = comum === null ? lidos : new Set(Array.from(comum).filter(function (c) { return lidos.has(c); }));
            });
            conjunto = comum;
        } catch (erro) {
            console.error('❌ Erro ao ler os caracteres da fonte do PDF:', erro);
            conjunto = null;
        }
        return conjunto;
    }

    var SO_ASCII = /^[\x00-\x7e]*$/;   // o Roboto tem todo o ASCII visível
    // Sinais do sistema (emoji e seus modificadores, setas, símbolos) e
    // caracteres de formato invisíveis: saem quando o Roboto não os tem.
    var DECORATIVO = /[\p{S}\p{Cf}\p{Extended_Pictographic}\uFE00-\uFE0F\u20E3]/u;

    function noRoboto(caractere, codigos) {
        var c = caractere.codePointAt(0);
        return c < 0x20 || codigos.has(c);   // controles (\n) são do pdfmake, não da fonte
    }

    function fica(caractere, codigos) {
        return noRoboto(caractere, codigos) || !DECORATIVO.test(caractere);
    }

    // Um trecho de sinais tirados e dos espaços em volta dele vira um espaço só
    // quando separava duas palavras na mesma linha; no começo ou no fim de uma
    // linha, ou junto a uma pontuação ("TDAH 🔴: 12%"), nada.
    var SEM_ESPACO_DEPOIS = /[\n\r(\[{«“‘]/;
    var SEM_ESPACO_ANTES = /[\n\r.,;:!?)\]}»”’%]/;
    function limparTexto(texto) {
        if (typeof texto !== 'string' || SO_ASCII.test(texto)) return texto;
        texto = texto.normalize('NFC');
        var codigos = conjuntoDaFonte();
        if (!codigos) return texto;
        var letras = Array.from(texto);
        var saida = '';
        var i = 0;
        while (i < letras.length) {
            var ch = letras[i];
            if (fica(ch, codigos) && ch !== ' ' && ch !== '\t') {
                saida += ch;
                i++;
                continue;
            }
            var j = i, tirou = false, espaco = false;
            while (j < letras.length && (letras[j] === ' ' || letras[j] === '\t' || !fica(letras[j], codigos))) {
                if (letras[j] === ' ' || letras[j] === '\t') espaco = true; else tirou = true;
                j++;
            }
            if (!tirou) {
                saida += letras.slice(i, j).join('');
            } else {
                var antes = saida.length ? saida[saida.length - 1] : '\n';
                var depois = j < letras.length ? letras[j] : '\n';
                if (espaco && !SEM_ESPACO_DEPOIS.test(antes) && !SEM_ESPACO_ANTES.test(depois)) saida += ' ';
            }
            i = j;
        }
        return saida;
    }

    // Num nó do pdfmake, texto é o valor de `text` e todo texto solto numa lista
    // (itens de ul/ol, células da tabela, partes de `text`). `trocar` recebe um
    // texto e devolve um texto ou uma lista de trechos, que fica no lugar dele.
    function percorrerTextos(no, trocar) {
        var vistos = new Set();
        function percorrer(valor, ehTexto, emText) {
            if (typeof valor === 'string') {
                if (!ehTexto) return valor;
                var novo = trocar(valor);
                return typeof novo === 'string' || emText ? novo : { text: novo };
            }
            if (!valor || typeof valor !== 'object' || vistos.has(valor)) return valor;
            vistos.add(valor);
            if (Array.isArray(valor)) {
                for (var i = 0; i < valor.length; i++) valor[i] = percorrer(valor[i], true, false);
            } else {
                Object.keys(valor).forEach(function (chave) {
                    var v = valor[chave];
                    if (chave === 'text' || (v && typeof v === 'object')) {
                        valor[chave] = percorrer(v, chave === 'text', chave === 'text');
                    }
                });
            }
            return valor;
        }
        return percorrer(no, true, false);
    }

    function limpar(no) {
        return percorrerTextos(no, limparTexto);
    }

    // ---- Fontes de reserva ----
    // O índice (libs/fontes/indice.js, gerado na construção) chama
    // registrarReservas com as famílias na ordem em que são tentadas: nome,
    // faces (arquivos no vfs), scripts das faces e faixas [de, até] de código
    // que todas as faces da família desenham.
    var INDICE = 'libs/fontes/indice.js';
    var MARCA = '\uFFFD';   // o Roboto tem o caractere de substituição
    var AVISO = ' (' + MARCA + ' = caractere sem fonte no PDF)';
    var reservas = null;     // lista do índice, quando carregado
    var indiceCarregando = null;
    var familiasCarregando = {};   // família -> promessa de true (pronta) ou false

    function registrarReservas(lista) {
        reservas = Array.isArray(lista) ? lista : [];
    }

    function carregarScript(src) {
        return new Promise(function (pronto) {
            var s = document.createElement('script');
            s.src = src;
            s.onload = s.onerror = function (evento) {
                s.remove();
                pronto(evento.type === 'load');
            };
            document.head.appendChild(s);
        });
    }

    function carregarIndice() {
        if (!indiceCarregando) {
            indiceCarregando = carregarScript(INDICE).then(function () {
                if (!reservas) {
                    console.error('❌ Índice das fontes de reserva do PDF indisponível');
                    indiceCarregando = null;   // outro laudo tenta de novo
                }
                return reservas || [];
            });
        }
        return indiceCarregando;
    }

    // Só conta a família cujas faces chegaram ao vfs: um script que faltou
    // não deixa o pdfmake procurar um arquivo que não existe.
    function carregarFamilia(familia) {
        if (!familiasCarregando[familia.familia]) {
            familiasCarregando[familia.familia] = Promise.all(familia.scripts.map(carregarScript)).then(function () {
                var faces = familia.faces;
                // Uma face é o arquivo no vfs ou, numa coleção (.ttc), [arquivo, nome PostScript].
                var presentes = Object.keys(faces).every(function (f) { return pdfMake.vfs[[].concat(faces[f])[0]]; });
                if (!presentes || !faces.normal) {
                    console.error('❌ Fonte de reserva do PDF indisponível:', familia.familia);
                    delete familiasCarregando[familia.familia];
                    return false;
                }
                // Sem face negrita ou itálica, o texto sai na face que houver.
                if (!pdfMake.fonts) pdfMake.fonts = { Roboto: FACES_PADRAO };
                pdfMake.fonts[familia.familia] = {
                    normal: faces.normal,
                    bold: faces.bold || faces.normal,
                    italics: faces.italics || faces.normal,
                    bolditalics: faces.bolditalics || faces.bold || faces.italics || faces.normal
                };
                return true;
            });
        }
        return familiasCarregando[familia.familia];
    }

    function desenha(familia, c) {
        var faixas = familia.faixas;
        var lo = 0, hi = faixas.length - 1;
        while (lo <= hi) {
            var meio = (lo + hi) >> 1;
            if (c < faixas[meio][0]) hi = meio - 1;
            else if (c > faixas[meio][1]) lo = meio + 1;
            else return true;
        }
        return false;
    }

    // Um grupo é uma letra com as marcas combinantes que a seguem: sai inteiro
    // numa fonte só, para o acento ficar sobre a sua letra.
    var MARCA_COMBINANTE = /\p{M}/u;
    function grupos(linha) {
        var saida = [];
        Array.from(linha).forEach(function (ch) {
            if (saida.length && MARCA_COMBINANTE.test(ch)) saida[saida.length - 1].push(ch);
            else saida.push([ch]);
        });
        return saida;
    }

    // A fonte que desenha todo o grupo: '' é o Roboto; null, nenhuma.
    function fonteDoGrupo(grupo, codigos, familias) {
        var cps = grupo.map(function (ch) { return ch.codePointAt(0); });
        if (grupo.every(function (ch) { return noRoboto(ch, codigos); })) return '';
        for (var i = 0; i < familias.length; i++) {
            if (cps.every(function (c) { return desenha(familias[i], c); })) return familias[i].familia;
        }
        return null;
    }

    function precisaReserva(texto, codigos) {
        return typeof texto === 'string' && !SO_ASCII.test(texto) &&
            Array.from(texto).some(function (ch) { return !noRoboto(ch, codigos); });
    }

    // Famílias que desenham o que o Roboto não tem no texto.
    function familiasPedidas(texto, codigos, familias, pedidas) {
        grupos(texto).forEach(function (grupo) {
            var fonte = fonteDoGrupo(grupo, codigos, familias);
            if (fonte === null) {
                grupo.forEach(function (ch) {
                    var f = fonteDoGrupo([ch], codigos, familias);
                    if (f) pedidas.add(f);
                });
            } else if (fonte) {
                pedidas.add(fonte);
            }
        });
    }

    var RTL = /[\p{Script=Hebrew}\p{Script=Arabic}]/u;
    var ESPACO = /^\s$/;

    // O pdfmake põe os glifos de cada palavra da direita para a esquerda, mas
    // as palavras na ordem em que vêm: num trecho hebraico ou árabe elas vão
    // na ordem inversa, cada uma e cada espaço numa parte sua.
    function partesDoTrecho(texto, fonte) {
        function parte(t) { return fonte ? { text: t, font: fonte } : t; }
        if (!fonte || !RTL.test(texto)) return [parte(texto)];
        var m = /^(\s*)([\s\S]*?)(\s*)$/.exec(texto);
        var meio = m[2].split(/(\s+)/).filter(Boolean).reverse();
        return (m[1] ? [parte(m[1])] : []).concat(meio.map(parte), m[3] ? [parte(m[3])] : []);
    }

    function trechosDaLinha(linha, codigos, familias) {
        var trechos = [];   // { texto, fonte }
        var marcou = false;
        function por(texto, fonte) {
            var ultimo = trechos[trechos.length - 1];
            if (ultimo && ultimo.fonte === fonte) ultimo.texto += texto;
            else trechos.push({ texto: texto, fonte: fonte });
        }
        grupos(linha).forEach(function (grupo) {
            var atual = trechos.length ? trechos[trechos.length - 1].fonte : '';
            // Um espaço entre duas palavras da mesma fonte fica com elas.
            if (grupo.length === 1 && ESPACO.test(grupo[0]) && atual) {
                var dela = familias.filter(function (f) { return f.familia === atual; })[0];
                if (dela && desenha(dela, grupo[0].codePointAt(0))) { por(grupo[0], atual); return; }
            }
            var fonte = fonteDoGrupo(grupo, codigos, familias);
            if (fonte !== null) { por(grupo.join(''), fonte); return; }
            grupo.forEach(function (ch) {
                var f = fonteDoGrupo([ch], codigos, familias);
                if (f === null) { marcou = true; por(MARCA, ''); } else por(ch, f);
            });
        });
        if (marcou) por(AVISO, '');
        var partes = [];
        trechos.forEach(function (t) { partes = partes.concat(partesDoTrecho(t.texto, t.fonte)); });
        return partes;
    }

    function emTrechos(texto, codigos, familias) {
        var partes = [];
        texto.split('\n').forEach(function (linha, i) {
            if (i) partes.push('\n');
            partes = partes.concat(trechosDaLinha(linha, codigos, familias));
        });
        return partes;
    }

    function prepararFontes(no) {
        var codigos = conjuntoDaFonte();
        if (!codigos) return Promise.resolve(no);
        var pendentes = [];
        percorrerTextos(no, function (texto) {
            if (precisaReserva(texto, codigos)) pendentes.push(texto);
            return texto;
        });
        if (!pendentes.length) return Promise.resolve(no);
        return carregarIndice().then(function (familias) {
            var pedidas = new Set();
            pendentes.forEach(function (t) { familiasPedidas(t, codigos, familias, pedidas); });
            var lista = familias.filter(function (f) { return pedidas.has(f.familia); });
            return Promise.all(lista.map(carregarFamilia)).then(function (prontas) {
                var usaveis = lista.filter(function (f, i) { return prontas[i]; });
                return percorrerTextos(no, function (texto) {
                    return precisaReserva(texto, codigos) ? emTrechos(texto, codigos, usaveis) : texto;
                });
            });
        }).catch(function (erro) {
            console.error('❌ Erro ao preparar as fontes do PDF:', erro);
            return no;
        });
    }

    return {
        limpar: limpar, limparTexto: limparTexto, prepararFontes: prepararFontes,
        registrarReservas: registrarReservas
    };
})();
