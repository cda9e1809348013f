// QOA 2.3 — qoa-ai.js
// Pede ao serviço de linguagem generativa um parecer clínico sobre a avaliação
// e o devolve dividido em parecer e estratégia. Não guarda nada entre chamadas.

(function () {
    // Origem padrão do serviço; o host entrega a configurada em __NATIVO__.config.aiOrigin.
    var ORIGEM_PADRAO = 'https://generativelanguage.googleapis.com';
    var CAMINHO = '/v1beta/models/gemini-2.5-flash-lite:generateContent';
    // Cópia da página da chave do serviço: vazia; a chave vem do host (get_ai_key).
    var CHAVE_PAGINA = '';

    // Os autores das obras citadas nas hipóteses. A citação do modelo das três
    // redes, os campos dos modelos de linha ({campo}, {campo:1}, {campo:0}) e os
    // índices das redes são os do relatório em PDF (js/gerador-pdf-pdfmake.js,
    // carregado antes), para que o laudo e o pedido à IA nunca divirjam.
    var AUTORES_CITADOS = 'Barkley, Diamond, Mesulam, Posner & Petersen';

    function hospedado() {
        return typeof window.__NATIVO__ !== 'undefined' && window.__NATIVO__ !== null;
    }

    function origemServico() {
        var config = hospedado() ? window.__NATIVO__.config : null;
        var origem = config && typeof config.aiOrigin === 'string' && config.aiOrigin ? config.aiOrigin : ORIGEM_PADRAO;
        return origem.replace(/\/+$/, '');
    }

    // {campo} de texto: ausente escreve N/I.
    function txt(valor) {
        if (valor === null || valor === undefined || valor === '') return 'N/I';
        if (typeof valor === 'object') return JSON.stringify(valor);
        return String(valor);
    }

    function blocoConcentrada(r) {
        return [
            '1. ATENCAO CONCENTRADA (discriminacao visual de linhas):',
            'Acertos: ' + campoRelatorio(r.acertos) + '/' + campoRelatorio(r.totalTentativas) + ' (' + textoArredondado(r.taxaAcerto, 1) + '%) | RT medio: ' + textoArredondado(r.tempoMedio, 0) + 'ms',
            'Erros: ' + campoRelatorio(r.erros) + ' | Omissoes: ' + campoRelatorio(r.omissoes) + ' | Variabilidade RT: ' + textoArredondado(r.variabilidadeRT, 0) + 'ms',
            'Faixa: ' + txt(r.faixaEtaria) + ' | Duracao real: ' + campoRelatorio(r.duracaoTeste) + 's'
        ];
    }

    function blocoSeletiva(r) {
        return [
            '2. ATENCAO SELETIVA (Go/No-Go com animais, alvo=leao):',
            'Acertos: ' + campoRelatorio(r.acertos) + '/' + campoRelatorio(r.totalLeoes) + ' (' + textoArredondado(r.taxaAcerto, 1) + '%) | RT medio: ' + textoArredondado(r.tempoMedio, 0) + 'ms',
            'Erros (comissoes): ' + campoRelatorio(r.erros) + ' | Omissoes: ' + campoRelatorio(r.omissoes),
            'Faixa: ' + txt(r.faixaEtaria) + ' | Duracao real: ' + campoRelatorio(r.duracaoTeste) + 's'
        ];
    }

    function blocoDividida(r) {
        return [
            '3. ATENCAO DIVIDIDA (dual-task visual+auditivo):',
            'Visual: ' + campoRelatorio(r.acertosVisuais) + ' acertos, ' + campoRelatorio(r.errosVisuais) + ' erros, ' + campoRelatorio(r.omissoesVisuais) + ' omissoes',
            'Auditivo: ' + campoRelatorio(r.acertosAuditivos) + ' acertos, ' + campoRelatorio(r.errosAuditivos) + ' erros, ' + campoRelatorio(r.omissoesAuditivas) + ' omissoes',
            'Desempenho geral: ' + textoArredondado(r.taxaAcerto, 1) + '% | RT medio: ' + textoArredondado(r.tempoMedio, 0) + 'ms',
            'Faixa: ' + txt(r.faixaEtaria) + ' | Duracao real: ' + campoRelatorio(r.duracaoTeste) + 's'
        ];
    }

    function blocoAlternada(r) {
        return [
            '4. ATENCAO ALTERNADA (alternancia cor/forma):',
            'Acertos: ' + campoRelatorio(r.acertos) + ' | Erros: ' + campoRelatorio(r.erros) + ' | Omissoes: ' + campoRelatorio(r.omissoes),
            'Cor: ' + campoRelatorio(r.acertosCor) + ' acertos | Forma: ' + campoRelatorio(r.acertosForma) + ' acertos | Ambivalentes: ' + campoRelatorio(r.acertosAmbivalentes),
            'RT medio: ' + textoArredondado(r.tempoMedio, 0) + 'ms | Faixa: ' + txt(r.faixaEtaria)
        ];
    }

    function blocoSustentada(r) {
        var linhas = [
            '5. ATENCAO SUSTENTADA (vigilancia prolongada, alvo=quadrado amarelo):',
            'Acertos: ' + campoRelatorio(r.acertos) + '/' + campoRelatorio(r.totalAlvos) + ' (' + textoArredondado(r.taxaAcerto, 1) + '%) | RT medio: ' + textoArredondado(r.tempoMedio, 0) + 'ms',
            'Omissoes: ' + campoRelatorio(r.omissoes) + ' | Negligencias: ' + campoRelatorio(r.negligencias) + ' | Impulsividade: ' + campoRelatorio(r.impulsividade),
            'Faixa: ' + txt(r.faixaEtaria) + ' | Duracao real: ' + campoRelatorio(r.duracaoTeste) + 's'
        ];
        var f = r.fadiga;
        if (f && typeof f === 'object') {
            linhas.push('INDICE DE FADIGA: ' + campoRelatorio(f.indiceFadiga) + '% (' + txt(f.classificacao) + ')');
            linhas.push('Variabilidade temporal (CV): ' + campoRelatorio(f.variabilidadeTemporal) + '% (' + txt(f.classificacaoCV) + ')');
            if (f.pontoRuptura !== null && f.pontoRuptura !== undefined) {
                linhas.push('Ponto de ruptura: bloco ' + campoRelatorio(f.pontoRuptura) + ' de ' + campoRelatorio(f.numBlocos));
            }
            if (Array.isArray(f.blocos)) {
                f.blocos.forEach(function (b) {
                    b = b || {};
                    linhas.push('Bloco ' + campoRelatorio(b.bloco) + ': ' + textoArredondado(b.taxa, 0) + '% (RT ' + textoArredondado(b.rtMedio, 0) + 'ms)');
                });
            }
        }
        return linhas;
    }

    var BLOCOS = [
        ['concentrada', blocoConcentrada, '1. ATENCAO CONCENTRADA'],
        ['seletiva', blocoSeletiva, '2. ATENCAO SELETIVA'],
        ['dividida', blocoDividida, '3. ATENCAO DIVIDIDA'],
        ['alternada', blocoAlternada, '4. ATENCAO ALTERNADA'],
        ['sustentada', blocoSustentada, '5. ATENCAO SUSTENTADA']
    ];

    function semAcentos(texto) {
        return texto.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
    }

    // Um teste sem medida vai dito como tal, nunca com as suas taxas zeradas: o pulado só
    // com o aviso; o interrompido com as contagens brutas que o relatório em PDF mostra.
    function blocoSemMedida(chave, nome, r) {
        if (situacaoAplicacao(r) === SITUACAO_NAO_APLICADO) {
            return [nome + ': NAO APLICADO (tela pulada sem iniciar o teste; nenhum resultado medido)'];
        }
        return [nome + ': INTERROMPIDO pelo operador antes do fim (contagens brutas ate a interrupcao; sem taxa de acerto)']
            .concat(linhasContagensBrutas(chave, r, semAcentos, txt));
    }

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
        var semMedida = 0;
        BLOCOS.forEach(function (b) {
            var r = registroRelatorio(res, b[0]);
            if (r) {
                var aplicado = testeFoiAplicado(r);
                if (!aplicado) semMedida++;
                var linhas = aplicado ? b[1](r) : blocoSemMedida(b[0], b[2], r);
                linhas.forEach(function (linha, i) { L.push(i === 0 ? linha : '   ' + linha); });
            } else {
                L.push(b[2] + ': NAO REALIZADO');
            }
            L.push('');
        });
        if (semMedida > 0) {
            L.push('ATENCAO: os testes NAO APLICADOS ou INTERROMPIDOS acima nao tem medida valida. Nao os interprete como desempenho baixo e nao os use nos indices das redes nem em hipoteses diagnosticas.');
            L.push('');
        }

        // Sem nenhum teste aplicado o observador nada mediu: nenhuma probabilidade vai adiante.
        if (iaObs && algumTesteAplicado(res, ORDEM_TESTES_RELATORIO)) {
            var prob = iaObs.probabilidades || {};
            L.push('IA OBSERVADORA (bayesiana):');
            L.push('TDAH: ' + campoRelatorio(prob.TDAH) + '% | Normal: ' + campoRelatorio(prob.Normal) + '% | TDI: ' + campoRelatorio(prob.TDI) + '% | Ansiedade: ' + campoRelatorio(prob.Ansiedade) + '%');
            L.push('Diagnostico sugerido: ' + txt(iaObs.diagnosticoSugerido) + ' (' + campoRelatorio(iaObs.confianca) + '% confianca)');
            L.push('');
        }

        L.push('INDICES DAS REDES ATENCIONAIS (' + CITACAO_MODELO_REDES + ', 1990):');
        // Ao lado de cada índice, só os testes cujas taxas o fazem.
        [['Rede de Orientacao', CHAVES_REDE_ORIENTACAO], ['Rede Executiva', CHAVES_REDE_EXECUTIVA],
            ['Rede de Vigilancia', CHAVES_REDE_VIGILANCIA]].forEach(function (r) {
            var rede = redeAtencionalRelatorio(res, r[1]);
            if (rede.indice !== null) L.push(r[0] + ': ' + textoArredondado(rede.indice, 1) + '% (' + rede.chaves.join(' + ') + ')');
        });
        L.push('');

        L.push('INSTRUCOES PARA O PARECER:');
        L.push('1. PARECER CLINICO (3-5 paragrafos): analise integrada baseada no modelo de tres redes atencionais de ' + CITACAO_MODELO_REDES + ' (1990):');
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
            // A análise da observadora sobre os registros deste pedido (ou a simulada instalada).
            var iaObs = typeof window.obterRelatorioIA === 'function' ? window.obterRelatorioIA(paciente, resultados) : null;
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
