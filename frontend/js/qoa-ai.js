// QOA 2.3 — qoa-ai.js
// Pede ao serviço de linguagem generativa um parecer clínico sobre a avaliação
// e o devolve dividido em parecer e estratégia. Não guarda nada entre chamadas.

(function () {
    // Origem padrão do serviço; o host entrega a configurada em __NATIVO__.config.aiOrigin.
    var ORIGEM_PADRAO = 'https://generativelanguage.googleapis.com';
    var CAMINHO = '/v1beta/models/gemini-2.5-flash-lite:generateContent';
    // Cópia da página da chave do serviço: vazia; a chave vem do host (get_ai_key).
    var CHAVE_PAGINA = '';

    // Citações (as mesmas do PDF).
    var CITACAO_MODELO = 'Posner & Petersen';
    var AUTORES_CITADOS = 'Barkley, Diamond, Mesulam, Posner & Petersen';

    function hospedado() {
        return typeof window.__NATIVO__ !== 'undefined' && window.__NATIVO__ !== null;
    }

    function origemServico() {
        var config = hospedado() ? window.__NATIVO__.config : null;
        var origem = config && typeof config.aiOrigin === 'string' && config.aiOrigin ? config.aiOrigin : ORIGEM_PADRAO;
        return origem.replace(/\/+$/, '');
    }

    // Arredonda meio para longe do zero sobre o valor decimal escrito
    // (83.35 -> 83.4, o que toFixed não garante).
    function arredondar(valor, casas) {
        var n = Number(valor);
        if (!isFinite(n)) return 0;
        var absoluto = Math.abs(n);
        var texto = String(absoluto);
        var r = texto.indexOf('e') >= 0
            ? Math.round(absoluto * Math.pow(10, casas)) / Math.pow(10, casas)
            : Number(Math.round(Number(texto + 'e' + casas)) + 'e-' + casas);
        return n < 0 ? -r : r;
    }

    function numeroOuZero(valor) {
        var n = Number(valor);
        return valor === null || valor === undefined || valor === '' || !isFinite(n) ? 0 : n;
    }

    // {campo:1} e {campo:0}
    function fix(valor, casas) {
        return arredondar(numeroOuZero(valor), casas).toFixed(casas);
    }

    // {campo} numérico: ausente, nulo ou 0 escreve 0.
    function num(valor) {
        if (valor === null || valor === undefined || valor === '' || valor === 0 || valor === false) return '0';
        if (typeof valor === 'number' && !isFinite(valor)) return '0';
        if (typeof valor === 'object') return JSON.stringify(valor);
        return String(valor);
    }

    // {campo} de texto: ausente escreve N/I.
    function txt(valor) {
        if (valor === null || valor === undefined || valor === '') return 'N/I';
        if (typeof valor === 'object') return JSON.stringify(valor);
        return String(valor);
    }

    function registro(resultados, chave) {
        var r = resultados ? resultados[chave] : null;
        return r && typeof r === 'object' ? r : null;
    }

    function media(valores) {
        var soma = 0;
        valores.forEach(function (v) { soma += v; });
        return soma / valores.length;
    }

    function indiceRede(resultados, chaves) {
        var taxas = [];
        chaves.forEach(function (chave) {
            var r = registro(resultados, chave);
            if (r) taxas.push(numeroOuZero(r.taxaAcerto));
        });
        return taxas.length ? media(taxas) : null;
    }

    function blocoConcentrada(r) {
        return [
            '1. ATENCAO CONCENTRADA (discriminacao visual de linhas):',
            'Acertos: ' + num(r.acertos) + '/' + num(r.totalTentativas) + ' (' + fix(r.taxaAcerto, 1) + '%) | RT medio: ' + fix(r.tempoMedio, 0) + 'ms',
            'Erros: ' + num(r.erros) + ' | Omissoes: ' + num(r.omissoes) + ' | Variabilidade RT: ' + fix(r.variabilidadeRT, 0) + 'ms',
            'Faixa: ' + txt(r.faixaEtaria) + ' | Duracao real: ' + num(r.duracaoTeste) + 's'
        ];
    }

    function blocoSeletiva(r) {
        return [
            '2. ATENCAO SELETIVA (Go/No-Go com animais, alvo=leao):',
            'Acertos: ' + num(r.acertos) + '/' + num(r.totalLeoes) + ' (' + fix(r.taxaAcerto, 1) + '%) | RT medio: ' + fix(r.tempoMedio, 0) + 'ms',
            'Erros (comissoes): ' + num(r.erros) + ' | Omissoes: ' + num(r.omissoes),
            'Faixa: ' + txt(r.faixaEtaria) + ' | Duracao real: ' + num(r.duracaoTeste) + 's'
        ];
    }

    function blocoDividida(r) {
        return [
            '3. ATENCAO DIVIDIDA (dual-task visual+auditivo):',
            'Visual: ' + num(r.acertosVisuais) + ' acertos, ' + num(r.errosVisuais) + ' erros, ' + num(r.omissoesVisuais) + ' omissoes',
            'Auditivo: ' + num(r.acertosAuditivos) + ' acertos, ' + num(r.errosAuditivos) + ' erros, ' + num(r.omissoesAuditivas) + ' omissoes',
            'Desempenho geral: ' + fix(r.taxaAcerto, 1) + '% | RT medio: ' + fix(r.tempoMedio, 0) + 'ms',
            'Faixa: ' + txt(r.faixaEtaria) + ' | Duracao real: ' + num(r.duracaoTeste) + 's'
        ];
    }

    function blocoAlternada(r) {
        return [
            '4. ATENCAO ALTERNADA (alternancia cor/forma):',
            'Acertos: ' + num(r.acertos) + ' | Erros: ' + num(r.erros) + ' | Omissoes: ' + num(r.omissoes),
            'Cor: ' + num(r.acertosCor) + ' acertos | Forma: ' + num(r.acertosForma) + ' acertos | Ambivalentes: ' + num(r.acertosAmbivalentes),
            'RT medio: ' + fix(r.tempoMedio, 0) + 'ms | Faixa: ' + txt(r.faixaEtaria)
        ];
    }

    function blocoSustentada(r) {
        var linhas = [
            '5. ATENCAO SUSTENTADA (vigilancia prolongada, alvo=quadrado amarelo):',
            'Acertos: ' + num(r.acertos) + '/' + num(r.totalAlvos) + ' (' + fix(r.taxaAcerto, 1) + '%) | RT medio: ' + fix(r.tempoMedio, 0) + 'ms',
            'Omissoes: ' + num(r.omissoes) + ' | Negligencias: ' + num(r.negligencias) + ' | Impulsividade: ' + num(r.impulsividade),
            'Faixa: ' + txt(r.faixaEtaria) + ' | Duracao real: ' + num(r.duracaoTeste) + 's'
        ];
        var f = r.fadiga;
        if (f && typeof f === 'object') {
            linhas.push('INDICE DE FADIGA: ' + num(f.indiceFadiga) + '% (' + txt(f.classificacao) + ')');
            linhas.push('Variabilidade temporal (CV): ' + num(f.variabilidadeTemporal) + '% (' + txt(f.classificacaoCV) + ')');
            if (f.pontoRuptura !== null && f.pontoRuptura !== undefined) {
                linhas.push('Ponto de ruptura: bloco ' + num(f.pontoRuptura) + ' de ' + num(f.numBlocos));
            }
            if (Array.isArray(f.blocos)) {
                f.blocos.forEach(function (b) {
                    b = b || {};
                    linhas.push('Bloco ' + num(b.bloco) + ': ' + fix(b.taxa, 0) + '% (RT ' + fix(b.rtMedio, 0) + 'ms)');
                });
            }
        }
        return linhas;
    }

    var BLOCOS = [
        ['concentrada', blocoConcentrada, '1. ATENCAO CONCENTRADA: NAO REALIZADO'],
        ['seletiva', blocoSeletiva, '2. ATENCAO SELETIVA: NAO REALIZADO'],
        ['dividida', blocoDividida, '3. ATENCAO DIVIDIDA: NAO REALIZADO'],
        ['alternada', blocoAlternada, '4. ATENCAO ALTERNADA: NAO REALIZADO'],
        ['sustentada', blocoSustentada, '5. ATENCAO SUSTENTADA: NAO REALIZADO']
    ];

    function montarPrompt(paciente, resultados, iaObs) {
        var p = paciente && typeof paciente === 'object' ? paciente : {};
        var res = resultados && typeof resultados === 'object' ? resultados : {};
        var L = [];

        L.push('Voce e um neuropsicologo experiente. Analise os resultados da Qoavelta (QOA 2.4) e gere um parecer clinico.');
        L.push('');
        L.push('DADOS DO PACIENTE:');
        L.push('Nome: ' + txt(p.nome) + ' | Idade: ' + txt(p.idade) + ' | Sexo: ' + txt(p.sexo));
        L.push('Escolaridade: ' + txt(p.escolaridade) + ' | Lateralidade: ' + txt(p.lateralidade));
        L.push('Observacoes: ' + txt(p.observacoes));
        L.push('');
        L.push('RESULTADOS DOS TESTES:');
        L.push('');
        BLOCOS.forEach(function (b) {
            var r = registro(res, b[0]);
            if (r) {
                b[1](r).forEach(function (linha, i) { L.push(i === 0 ? linha : '   ' + linha); });
            } else {
                L.push(b[2]);
            }
            L.push('');
        });

        if (iaObs) {
            var prob = iaObs.probabilidades || {};
            L.push('IA OBSERVADORA (bayesiana):');
            L.push('TDAH: ' + num(prob.TDAH) + '% | Normal: ' + num(prob.Normal) + '% | TDI: ' + num(prob.TDI) + '% | Ansiedade: ' + num(prob.Ansiedade) + '%');
            L.push('Diagnostico sugerido: ' + txt(iaObs.diagnosticoSugerido) + ' (' + num(iaObs.confianca) + '% confianca)');
            L.push('');
        }

        L.push('INDICES DAS REDES ATENCIONAIS (' + CITACAO_MODELO + ', 1990):');
        var orientacao = indiceRede(res, ['concentrada', 'seletiva']);
        var executiva = indiceRede(res, ['dividida', 'alternada']);
        var vigilancia = indiceRede(res, ['sustentada']);
        if (orientacao !== null) L.push('Rede de Orientacao: ' + fix(orientacao, 1) + '% (concentrada + seletiva)');
        if (executiva !== null) L.push('Rede Executiva: ' + fix(executiva, 1) + '% (dividida + alternada)');
        if (vigilancia !== null) L.push('Rede de Vigilancia: ' + fix(vigilancia, 1) + '% (sustentada)');
        L.push('');

        L.push('INSTRUCOES PARA O PARECER:');
        L.push('1. PARECER CLINICO (3-5 paragrafos): analise integrada baseada no modelo de tres redes atencionais de ' + CITACAO_MODELO + ' (1990):');
        L.push('   - REDE DE ORIENTACAO (concentrada + seletiva): cortex parietal posterior, colliculo superior, pulvinar. Avalia capacidade de direcionar e manter foco.');
        L.push('   - REDE EXECUTIVA (dividida + alternada): cortex pre-frontal dorsolateral, cingulado anterior, ganglios da base. Avalia flexibilidade cognitiva e controle atencional.');
        L.push('   - REDE DE VIGILANCIA (sustentada): locus coeruleus, sistema noradrenergico, hemisferio direito. Avalia manutencao da atencao ao longo do tempo.');
        L.push('   Para cada rede, identifique: potencialidades (preservadas) e fragilidades (comprometidas). Correlacione com as vias neurais (dorsal/ventral) e areas corticais especificas.');
        L.push('   Gere hipoteses diagnosticas fundamentadas (DSM-5, ' + AUTORES_CITADOS + '). Considere a faixa etaria.');
        L.push('2. ESTRATEGIA DO PACIENTE (1 paragrafo): padrao comportamental observado (impulsividade, negligencia espacial, fadiga progressiva, preferencias sensoriais visual/auditiva, dissociacoes entre redes).');
        L.push('3. Use linguagem tecnica mas acessivel. Nao use markdown. Separe PARECER e ESTRATEGIA com uma linha em branco.');
        L.push('4. DISPOSITIVO: Se o teste foi feito em celular ou tablet (touch), mencione que os tempos de reacao por toque tendem a ser mais lentos que por teclado (diferenca media de 50-150ms). Se houve modo MISTO (teclado+touch), comente sobre a alternancia de modo como possivel indicador de inquietacao motora ou desorganizacao. Se houve alternancias frequentes de modo (>5), destaque como dado clinico relevante.');
        return L.join('\n');
    }

    function obterChave() {
        if (!hospedado()) return Promise.resolve(CHAVE_PAGINA);
        return Promise.resolve()
            .then(function () { return window.__NATIVO__.core.invoke('get_ai_key', {}); })
            .then(function (chave) { return chave === null || chave === undefined ? '' : String(chave); },
                function () {
                    console.warn('⚠️ Falha ao obter chave do Nativo');
                    return CHAVE_PAGINA;
                });
    }

    // Divide a resposta em parecer e estratégia e tira os títulos e a numeração.
    function separarResposta(texto) {
        var paragrafos = String(texto).split(/\n\s*\n/);
        var parecer = [];
        var estrategia = [];
        var naEstrategia = false;
        paragrafos.forEach(function (bruto) {
            var p = bruto.trim();
            var minusculo = p.toLowerCase();
            if (!naEstrategia && (minusculo.indexOf('estrategia') >= 0 || minusculo.indexOf('estratégia') >= 0)) {
                naEstrategia = true;
            }
            if (!p) return;
            (naEstrategia ? estrategia : parecer).push(p);
        });
        var textoParecer = parecer.join('\n\n')
            .replace(/^PARECER(?![A-Za-zÀ-ÿ])\s*(?:CL[IÍ]NICO(?![A-Za-zÀ-ÿ]))?:?\s*/i, '').trim()
            .replace(/^1\.\s*/m, '').trim();
        var textoEstrategia = estrategia.join('\n\n')
            .replace(/^ESTRAT[EÉ]GIA(?![A-Za-zÀ-ÿ])(?:\s*DO\s*PACIENTE(?![A-Za-zÀ-ÿ]))?:?\s*/i, '').trim()
            .replace(/^2\.\s*/m, '').trim();
        return { parecer: textoParecer, estrategia: textoEstrategia };
    }

    function gerarLaudo(paciente, resultados) {
        return obterChave().then(function (chave) {
            if (!chave) throw new Error('Chave nao disponivel');
            var iaObs = typeof window.obterRelatorioIA === 'function' ? window.obterRelatorioIA() : null;
            var prompt = montarPrompt(paciente, resultados, iaObs);
            console.log('🤖 Chamando Gemini...');
            var corpo = {
                contents: [{ parts: [{ text: prompt }] }],
                generationConfig: { temperature: 0.3, maxOutputTokens: 2000 }
            };
            return fetch(origemServico() + CAMINHO + '?key=' + encodeURIComponent(chave), {
                method: 'POST',
                headers: { 'Content-Type': 'application/json' },
                body: JSON.stringify(corpo)
            });
        }).then(function (resposta) {
            if (!resposta.ok) throw new Error('HTTP ' + resposta.status);
            return resposta.json();
        }).then(function (json) {
            var texto = '';
            try {
                texto = json.candidates[0].content.parts[0].text;
            } catch (e) {
                texto = '';
            }
            if (typeof texto !== 'string') texto = texto === null || texto === undefined ? '' : String(texto);
            if (!texto) throw new Error('Resposta vazia');
            var laudo = separarResposta(texto);
            console.log('✅ Laudo gerado: ' + laudo.parecer.length + ' chars parecer, ' + laudo.estrategia.length + ' chars estrategia');
            return { parecer: laudo.parecer, estrategia: laudo.estrategia };
        }).catch(function (erro) {
            console.error('❌ Erro IA Gemini:', erro && erro.message ? erro.message : String(erro));
            return null;
        });
    }

    window.QOAAI = { gerarLaudo: gerarLaudo };
    console.log('🤖 QOA AI (Gemini) carregado');
})();
