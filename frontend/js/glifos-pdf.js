// QOA 2.3 — glifos-pdf.js
// Só chega ao PDF o que a fonte do laudo sabe desenhar. O Roboto do pdfmake não
// tem emoji, setas nem símbolos (⚠️, ✅, →): cada um sairia como uma caixa vazia.
// Esses caracteres são tirados dos textos da definição do documento, sem deixar
// espaço duplo nem espaço no começo ou no fim de uma linha; todo o resto (acentos
// incluídos) fica como está.
//
//   GlifosPDF.limpar(no)     -> o mesmo nó, com os textos limpos no lugar: `text`
//                               e os textos soltos em listas (itens, células);
//                               os outros campos (estilo, cor, imagem) ficam
//   GlifosPDF.limparTexto(t) -> o texto sem os caracteres que a fonte não tem
//
// O conjunto de caracteres vem da tabela cmap das próprias fontes carregadas
// (pdfMake.vfs), lida uma vez: um caractere vale quando as quatro faces do
// Roboto o têm. Sem as fontes não há PDF, e os textos ficam como estão.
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

    function desenhavel(caractere, codigos) {
        var c = caractere.codePointAt(0);
        return c < 0x20 || codigos.has(c);   // controles (\n) são do pdfmake, não da fonte
    }

    // Um trecho de caracteres sem glifo e dos espaços em volta dele vira um
    // espaço só quando separava duas palavras na mesma linha; no começo ou no
    // fim de uma linha, ou junto a uma pontuação ("TDAH 🔴: 12%"), nada.
    var SEM_ESPACO_DEPOIS = /[\n\r(\[{«“‘]/;
    var SEM_ESPACO_ANTES = /[\n\r.,;:!?)\]}»”’%]/;
    function limparTexto(texto) {
        if (typeof texto !== 'string' || SO_ASCII.test(texto)) return texto;
        var codigos = conjuntoDaFonte();
        if (!codigos) return texto;
        var letras = Array.from(texto);
        var saida = '';
        var i = 0;
        while (i < letras.length) {
            var ch = letras[i];
            if (desenhavel(ch, codigos) && ch !== ' ' && ch !== '\t') {
                saida += ch;
                i++;
                continue;
            }
            var j = i, tirou = false, espaco = false;
            while (j < letras.length && (letras[j] === ' ' || letras[j] === '\t' || !desenhavel(letras[j], codigos))) {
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
    // (itens de ul/ol, células da tabela, partes de `text`).
    function limpar(no) {
        var vistos = new Set();
        function percorrer(valor, ehTexto) {
            if (typeof valor === 'string') return ehTexto ? limparTexto(valor) : valor;
            if (!valor || typeof valor !== 'object' || vistos.has(valor)) return valor;
            vistos.add(valor);
            if (Array.isArray(valor)) {
                for (var i = 0; i < valor.length; i++) valor[i] = percorrer(valor[i], true);
            } else {
                Object.keys(valor).forEach(function (chave) {
                    var v = valor[chave];
                    if (chave === 'text' || (v && typeof v === 'object')) valor[chave] = percorrer(v, chave === 'text');
                });
            }
            return valor;
        }
        return percorrer(no, true);
    }

    return { limpar: limpar, limparTexto: limparTexto };
})();
