// QOA 2.3 — ia-observadora.js
// IA observadora baseada em regras: classifica o padrão de resposta de cada
// resultado salvo, atualiza as probabilidades de quatro perfis com fatores
// fixos e levanta alertas progressivos. Não altera testes nem resultados e não
// mostra nada na tela. O relatório em PDF e o laudo da IA não leem o estado da
// página: aplicam as mesmas regras aos registros que imprimem
// (obterRelatorioIA(paciente, registros)).

// Ordem fixa: é a ordem de atualização, do desempate e do relatório.
var PERFIS_IA = ['TDAH', 'TDI', 'Normal', 'Ansiedade'];

var PROBABILIDADES_INICIAIS_IA = { TDAH: 0.15, TDI: 0.05, Normal: 0.70, Ansiedade: 0.10 };

// Teto aplicado a cada perfil antes de normalizar.
var TETO_PROBABILIDADE_IA = 0.95;

// Limites de velocidade (ms) por faixa: crianças e idosos processam mais devagar.
var LIMITES_VELOCIDADE_IA = {
    crianca: [500, 750, 1000, 1500],
    adulto: [400, 600, 800, 1200],
    idoso: [500, 700, 950, 1400]
};
var CLASSES_VELOCIDADE_IA = ['MUITO_RAPIDA', 'RAPIDA', 'NORMAL', 'LENTA'];

var TEXTOS_ALERTA_IA = {
    TDAH: {
        INICIAL: 'Padrão inicial sugere possível TDAH (${percentual}% confiança). Observar impulsividade e desatenção nos próximos testes.',
        PROVAVEL: 'Os testes executados revelam padrão compatível com TDAH (${percentual}% confiança). Recomenda-se continuar para confirmação.',
        CONFIRMADO: 'Padrão consistente altamente compatível com TDAH (${percentual}% confiança). Sugestão: avaliação clínica complementar.'
    },
    TDI: {
        INICIAL: 'Detectada lentificação cognitiva (${percentual}% confiança). Investigar possível Transtorno do Desenvolvimento Intelectual.',
        PROVAVEL: 'Os testes executados até aqui revelam padrão de lentidão de reação compatível com hipótese diagnóstica de TDI (${percentual}% confiança). Contudo, há necessidade de maior esclarecimento.',
        CONFIRMADO: 'Padrão consistente de déficits cognitivos (${percentual}% confiança). Recomenda-se avaliação de QI e funcionamento adaptativo.'
    },
    Normal: {
        INICIAL: 'Performance dentro da normalidade (${percentual}% confiança). Continuar monitoramento.',
        PROVAVEL: 'Funcionamento atencional adequado (${percentual}% confiança). Perfil compatível com desenvolvimento típico.',
        CONFIRMADO: 'Funcionamento cognitivo dentro da normalidade (${percentual}% confiança). Capacidades atencionais preservadas.'
    },
    Ansiedade: {
        INICIAL: 'Sinais de ansiedade interferindo na performance (${percentual}% confiança). Observar fadiga e inconsistência.',
        PROVAVEL: 'Padrão sugestivo de interferência ansiosa (${percentual}% confiança). Considerar manejo de ansiedade antes da reabilitação.',
        CONFIRMADO: 'Ansiedade significativamente impactando performance (${percentual}% confiança). Intervenção psicológica recomendada.'
    }
};

function criarPerfilIA() {
    var probabilidades = {};
    PERFIS_IA.forEach(function (chave) { probabilidades[chave] = PROBABILIDADES_INICIAIS_IA[chave]; });
    return {
        // Aplicações analisadas (testes que correram até o fim), não chamadas do salvamento.
        testesRealizados: 0,
        padroes: {},
        probabilidades: probabilidades,
        alertas: [],
        confianca: 0,
        diagnosticoSugerido: null
    };
}

var iaObservadora = { perfil: criarPerfilIA() };

// Campo numérico do resultado; ausente (ou não numérico) conta como 0.
function valorNumericoIA(dados, campo) {
    if (!dados || typeof dados !== 'object') return 0;
    var valor = dados[campo];
    if (valor === undefined || valor === null || valor === '' || typeof valor === 'boolean') return 0;
    var numero = Number(valor);
    return isFinite(numero) ? numero : 0;
}

// Percentual inteiro, metades para cima. O produto por 100 é limpo em 12
// algarismos antes de arredondar, para 0,575 dar 58 e não 57 (57,49999...).
function percentualIA(fracao) {
    var valor = Number(fracao) * 100;
    if (!isFinite(valor)) return 0;
    return Math.round(parseFloat(valor.toPrecision(12)));
}

// Faixa etária própria da observadora: abaixo de 13 anos já é "crianca".
function faixaPorIdadeIA(idade) {
    var anos = idade ? Number(idade.years) : NaN;
    if (typeof anos !== 'number' || !isFinite(anos)) return 'adulto';
    if (anos < 13) return 'crianca';
    if (anos >= 60) return 'idoso';
    return 'adulto';
}

// A faixa da avaliação em curso: a data de nascimento que o formulário guardou.
function obterFaixaEtariaIA() {
    var dataNascimento = null;
    try {
        dataNascimento = window.localStorage.getItem('dataNascimento');
    } catch (e) {
        dataNascimento = null;
    }
    if (!dataNascimento) return 'adulto';
    if (typeof calcularIdade !== 'function') return 'adulto';
    return faixaPorIdadeIA(calcularIdade(dataNascimento));
}

// "dd/mm/aaaa" (a data de aplicação do registro) como dia; null quando ilegível.
function diaDaAplicacaoIA(texto) {
    var m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(typeof texto === 'string' ? texto.trim() : '');
    return m ? { ano: Number(m[3]), mes: Number(m[2]), dia: Number(m[1]) } : null;
}

// A faixa do paciente de um registro impresso: a sua data de nascimento, com a idade
// no dia da aplicação (uma reimpressão anos depois classifica a mesma criança como a
// primeira impressão); sem data de nascimento legível, "adulto".
function faixaEtariaDoPacienteIA(paciente) {
    var nascimento = paciente && typeof paciente === 'object' ? paciente.dataNascimento : null;
    if (typeof nascimento !== 'string' || !nascimento || typeof idadeNoDia !== 'function') return 'adulto';
    var dia = diaDaAplicacaoIA(paciente.dataAplicacao);
    if (!dia) {
        var hoje = new Date();
        dia = { ano: hoje.getFullYear(), mes: hoje.getMonth() + 1, dia: hoje.getDate() };
    }
    return faixaPorIdadeIA(idadeNoDia(nascimento, dia));
}

function classificarVelocidadeNaFaixa(tempoMedio, faixa) {
    var t = Number(tempoMedio);
    if (!isFinite(t)) t = 0;
    var limites = LIMITES_VELOCIDADE_IA[faixa];
    for (var i = 0; i < limites.length; i++) {
        if (t < limites[i]) return CLASSES_VELOCIDADE_IA[i];
    }
    return 'MUITO_LENTA';
}

// Na faixa da avaliação em curso, lida a cada classificação.
function classificarVelocidade(tempoMedio) {
    return classificarVelocidadeNaFaixa(tempoMedio, obterFaixaEtariaIA());
}

function classificarPrecisao(taxaAcerto) {
    var r = Number(taxaAcerto);
    if (!isFinite(r)) r = 0;
    if (r >= 90) return 'EXCELENTE';
    if (r >= 80) return 'BOA';
    if (r >= 70) return 'ADEQUADA';
    if (r >= 60) return 'BAIXA';
    return 'MUITO_BAIXA';
}

function calcularConsistencia(dados) {
    var erros = valorNumericoIA(dados, 'erros');
    var acertos = valorNumericoIA(dados, 'acertos');
    if (erros === 0 && acertos > 10) return 'ALTA';
    if (erros < 0.1 * acertos) return 'BOA';
    if (erros < 0.2 * acertos) return 'MODERADA';
    return 'BAIXA';
}

// Sem totalAlvos o limite é 0: qualquer omissão já indica fadiga.
function detectarFadiga(dados) {
    return valorNumericoIA(dados, 'omissoes') > 0.3 * valorNumericoIA(dados, 'totalAlvos');
}

function detectarImpulsividadeNaFaixa(dados, faixa) {
    var limite = faixa === 'adulto' ? 400 : 500;
    return valorNumericoIA(dados, 'tempoMedio') < limite && valorNumericoIA(dados, 'erros') > 5;
}

function detectarImpulsividade(dados) {
    return detectarImpulsividadeNaFaixa(dados, obterFaixaEtariaIA());
}

function detectarNegligencia(dados) {
    return valorNumericoIA(dados, 'negligencias') > 3;
}

// `faixa` omitida: a da avaliação em curso.
function analisarPadraoTeste(nomeTeste, dados, faixa) {
    var tempoMedio = valorNumericoIA(dados, 'tempoMedio');
    return {
        velocidade: faixa ? classificarVelocidadeNaFaixa(tempoMedio, faixa) : classificarVelocidade(tempoMedio),
        precisao: classificarPrecisao(valorNumericoIA(dados, 'taxaAcerto')),
        consistencia: calcularConsistencia(dados),
        fadiga: detectarFadiga(dados),
        impulsividade: faixa ? detectarImpulsividadeNaFaixa(dados, faixa) : detectarImpulsividade(dados),
        negligencia: detectarNegligencia(dados),
        modoEntrada: 'teclado',
        alternanciasModo: 0
    };
}

function calcularFatoresLikelihood(padrao) {
    var f = { TDAH: 1.0, TDI: 1.0, Normal: 1.0, Ansiedade: 1.0 };
    var v = padrao.velocidade;
    var p = padrao.precisao;

    if (v === 'MUITO_RAPIDA') {
        f.TDAH *= 2.5; f.Normal *= 0.3;
    } else if (v === 'MUITO_LENTA' && (p === 'MUITO_BAIXA' || p === 'BAIXA')) {
        f.TDI *= 2.5; f.Normal *= 0.4;
    } else if (v === 'MUITO_LENTA') {
        f.TDI *= 1.2; f.Normal *= 0.4;
    } else if (v === 'LENTA') {
        f.Normal *= 0.7;
    }

    // A tríade lento + impreciso + inconsistente é o que mais pesa para TDI.
    if (p === 'MUITO_BAIXA' && v === 'MUITO_LENTA' && padrao.consistencia === 'BAIXA') {
        f.TDAH *= 1.8; f.TDI *= 2.5; f.Normal *= 0.1;
    } else if (p === 'MUITO_BAIXA') {
        f.TDAH *= 1.8; f.TDI *= 1.5; f.Normal *= 0.1;
    } else if (p === 'BAIXA') {
        f.TDAH *= 1.5; f.TDI *= 1.3; f.Normal *= 0.3;
    } else if (p === 'EXCELENTE') {
        f.TDAH *= 0.5; f.TDI *= 0.3; f.Normal *= 2.0;
    } else if (p === 'BOA') {
        f.TDI *= 0.5; f.Normal *= 1.5;
    }

    if (padrao.impulsividade) {
        f.TDAH *= 3.0; f.TDI *= 0.7; f.Normal *= 0.3;
    }
    if (padrao.fadiga) {
        f.TDAH *= 1.8; f.Normal *= 0.4; f.Ansiedade *= 2.0;
    }
    if (padrao.negligencia) {
        f.TDI *= 1.5; f.Normal *= 0.3;
    }
    return f;
}

// `perfil` omitido: o da página.
function atualizarProbabilidades(padrao, perfil) {
    perfil = perfil || iaObservadora.perfil;
    var probs = perfil.probabilidades;
    var fatores = calcularFatoresLikelihood(padrao);

    var soma = 0;
    PERFIS_IA.forEach(function (chave) {
        probs[chave] = Math.min(TETO_PROBABILIDADE_IA, probs[chave] * fatores[chave]);
        soma += probs[chave];
    });
    if (soma > 0) {
        PERFIS_IA.forEach(function (chave) { probs[chave] = probs[chave] / soma; });
    }

    // Em empate vence a chave posterior.
    var escolhido = PERFIS_IA[0];
    for (var i = 1; i < PERFIS_IA.length; i++) {
        if (!(probs[escolhido] > probs[PERFIS_IA[i]])) escolhido = PERFIS_IA[i];
    }
    perfil.diagnosticoSugerido = escolhido;
    perfil.confianca = probs[escolhido];
}

function gerarTextoAlerta(diagnostico, confianca, nivel) {
    var textos = TEXTOS_ALERTA_IA[diagnostico];
    var modelo = textos ? textos[nivel] : undefined;
    if (!modelo) return '';
    return modelo.replace('${percentual}', String(percentualIA(confianca)));
}

// O alerta que o perfil pede depois da sua última observação, ainda sem o momento;
// null quando nenhum é devido.
function alertaDevidoIA(perfil) {
    var n = perfil.testesRealizados;
    var c = perfil.confianca;
    var nivel = null;
    if (n === 2 && c > 0.6) nivel = 'INICIAL';
    else if (n === 3 && c > 0.75) nivel = 'PROVAVEL';
    else if (n >= 4 && c > 0.85) nivel = 'CONFIRMADO';
    if (!nivel) return null;
    return {
        teste: n,
        confianca: percentualIA(c),
        diagnostico: perfil.diagnosticoSugerido,
        texto: gerarTextoAlerta(perfil.diagnosticoSugerido, c, nivel)
    };
}

function gerarAlertaProgressivo() {
    var alerta = alertaDevidoIA(iaObservadora.perfil);
    if (!alerta) return;
    alerta.timestamp = new Date().toLocaleString('pt-BR');
    iaObservadora.perfil.alertas.push(alerta);
    console.log('🚨 ALERTA IA (' + alerta.confianca + '%):', alerta.texto);
}

// Uma observação sobre `perfil`: conta o teste, classifica o padrão e atualiza as
// probabilidades. O alerta fica a cargo de quem observa.
function aplicarRegrasIA(perfil, nomeTeste, dados, faixa) {
    perfil.testesRealizados += 1;
    var padrao = analisarPadraoTeste(nomeTeste, dados, faixa);
    perfil.padroes[nomeTeste] = padrao;
    atualizarProbabilidades(padrao, perfil);
    return padrao;
}

// Registros já analisados, por teste: o mesmo registro salvo de novo sob o mesmo
// teste é a mesma aplicação, e contá-la outra vez pesaria em dobro nas
// probabilidades.
var _registrosAnalisadosIA = new Map();

function jaAnalisadoIA(nomeTeste, dados) {
    var vistos = _registrosAnalisadosIA.get(nomeTeste);
    return !!vistos && vistos.has(dados);
}

function marcarAnalisadoIA(nomeTeste, dados) {
    if (!_registrosAnalisadosIA.has(nomeTeste)) _registrosAnalisadosIA.set(nomeTeste, new WeakSet());
    _registrosAnalisadosIA.get(nomeTeste).add(dados);
}

// Só um teste aplicado até o fim natural é medida. Uma marca "BYPASSADO", um
// parcial "PARADO"/"ABANDONADO" ou um registro marcado como interrompido
// deixa a observadora como estava: os seus zeros não são padrão de resposta.
function iaObservarTeste(nomeTeste, dados) {
    var perfil = iaObservadora.perfil;
    if (!testeFoiAplicado(dados)) {
        console.log('🤖 IA observadora: ' + nomeTeste + ' ' + rotuloSituacao(dados) + ', fora da análise');
        return perfil;
    }
    if (jaAnalisadoIA(nomeTeste, dados)) {
        console.log('🤖 IA observadora: ' + nomeTeste + ' já analisado');
        return perfil;
    }
    marcarAnalisadoIA(nomeTeste, dados);
    console.log('🤖 IA observando resultado do teste: ' + nomeTeste);
    var padrao = aplicarRegrasIA(perfil, nomeTeste, dados);
    gerarAlertaProgressivo();
    console.log('📊 Padrão detectado:', padrao);
    console.log('📈 Probabilidades atualizadas:', perfil.probabilidades);
    return perfil;
}

// Sem nenhum teste aplicado não há perfil sugerido nem probabilidades: as
// iniciais são só o ponto de partida, não um achado sobre o paciente.
function relatorioDoPerfilIA(perfil) {
    var analisou = perfil.testesRealizados > 0;
    var probabilidades = {};
    if (analisou) {
        PERFIS_IA.forEach(function (chave) { probabilidades[chave] = percentualIA(perfil.probabilidades[chave]); });
    }
    return {
        testesAnalisados: perfil.testesRealizados,
        diagnosticoSugerido: analisou ? perfil.diagnosticoSugerido : null,
        confianca: analisou ? percentualIA(perfil.confianca) : 0,
        probabilidades: probabilidades,
        alertas: perfil.alertas,
        padroes: perfil.padroes
    };
}

// O relatório da observadora sobre os registros que um relatório imprime: as regras
// aplicadas, na ordem da bateria, a cada teste aplicado, com a faixa do paciente
// impresso. Não depende do que a página observou: uma reimpressão do histórico dá o
// que a primeira impressão deu, e um teste refeito conta uma vez, pelo registro que
// ficou. Os alertas não têm momento (timestamp): não foram levantados durante a aplicação.
function relatorioIADosRegistros(paciente, registros) {
    var perfil = criarPerfilIA();
    var faixa = faixaEtariaDoPacienteIA(paciente);
    ORDEM_TESTES_RELATORIO.forEach(function (chave) {
        var dados = registros && typeof registros === 'object' ? registros[chave] : null;
        if (!testeFoiAplicado(dados)) return;
        aplicarRegrasIA(perfil, chave, dados, faixa);
        var alerta = alertaDevidoIA(perfil);
        if (alerta) perfil.alertas.push(alerta);
    });
    return relatorioDoPerfilIA(perfil);
}

// Sem argumentos: o estado que a página observou até aqui. Com o paciente e os
// registros de um relatório: o relatório desses registros. As análises simuladas
// trocam esta função e respondem sempre a mesma análise.
function obterRelatorioIA(paciente, registros) {
    if (arguments.length > 0) return relatorioIADosRegistros(paciente, registros);
    return relatorioDoPerfilIA(iaObservadora.perfil);
}

function resetIA() {
    iaObservadora.perfil = criarPerfilIA();
    _registrosAnalisadosIA = new Map();
    console.log('🤖 IA Observadora resetada');
}

// O armazenamento recusa sobrescrever um teste abandonado; o que ele recusou
// não é o resultado do teste e fica fora da análise.
function registroFoiGuardado(nomeTeste, dados) {
    var armazenamento = window.resultadosQOA;
    return !!armazenamento && typeof armazenamento === 'object' && armazenamento[nomeTeste] === dados;
}

// Envolve o salvamento: o armazenamento decide primeiro (pode recusar) e a
// observadora vem depois, com o registro que ficou guardado.
(function instalarObservadorNoSalvamento() {
    var salvarAnterior = typeof salvarResultadoTeste === 'function' ? salvarResultadoTeste : null;
    var salvarComObservador = function salvarResultadoTeste(nomeTeste, dados) {
        if (salvarAnterior) salvarAnterior(nomeTeste, dados);
        // Uma falha da análise não pode impedir o que vem depois no salvamento.
        try {
            if (salvarAnterior && !registroFoiGuardado(nomeTeste, dados)) {
                console.log('🤖 IA observadora: ' + nomeTeste + ' não guardado, fora da análise');
                return;
            }
            iaObservarTeste(nomeTeste, dados);
        } catch (erro) {
            console.error('❌ IA Observadora: falha ao analisar ' + nomeTeste + ':', erro);
        }
    };
    window.salvarResultadoTeste = salvarComObservador;
})();

window.iaObservadora = iaObservadora;
window.iaObservarTeste = iaObservarTeste;
window.obterRelatorioIA = obterRelatorioIA;
window.resetIA = resetIA;

console.log('🤖 IA Observadora Híbrida carregada - Sistema QOA 2.4.0');
