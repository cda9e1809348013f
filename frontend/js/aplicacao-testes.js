// QOA 2.3 — como cada teste foi aplicado
//
// Um registro de resultado só é medida quando o teste correu até o seu fim natural,
// sem que o operador o parasse, pulasse ou voltasse. Todo lugar que apresenta ou
// combina resultados (relatório, observador, pedido à IA, painel, planilha) lê o
// registro por aqui, para que um teste não aplicado nunca vire "0%" nem entre num
// índice ou numa sugestão diagnóstica.
//
//   'aplicado'      correu até o fim natural: as taxas e os tempos são medidas
//   'interrompido'  o operador parou, pulou ou voltou durante o teste: "PARADO",
//                   "ABANDONADO", ou um registro do próprio fim do teste marcado com
//                   `interrompido` (gravado depois de uma parada ou de um pulo);
//                   valem só as contagens brutas, marcadas como interrompidas
//   'nao_aplicado'  nada foi medido: sem registro, a marca "BYPASSADO", ou um registro
//                   marcado `semEstimulos` (deixado nas instruções ou na contagem)

var SITUACAO_APLICADO = 'aplicado';
var SITUACAO_INTERROMPIDO = 'interrompido';
var SITUACAO_NAO_APLICADO = 'nao_aplicado';

var ROTULO_NAO_APLICADO = 'NÃO APLICADO';
var ROTULO_INTERROMPIDO = 'INTERROMPIDO';

function statusDoRegistro(registro) {
    // Entradas antigas do histórico podem trazer o status em `status`.
    return registro.statusTeste || registro.status || '';
}

// Os status (e motivos do histórico de execuções) que por si só dizem que não houve
// medida: a tela pulada e as paradas do operador.
var STATUS_SEM_MEDIDA = { BYPASSADO: SITUACAO_NAO_APLICADO, PARADO: SITUACAO_INTERROMPIDO, ABANDONADO: SITUACAO_INTERROMPIDO };

// A situação que um status guardado dá; null para um status que não a diz ("CONCLUÍDO").
function situacaoDoStatus(status) {
    return Object.prototype.hasOwnProperty.call(STATUS_SEM_MEDIDA, status) ? STATUS_SEM_MEDIDA[status] : null;
}

function situacaoAplicacao(registro) {
    if (!registro || typeof registro !== 'object') return SITUACAO_NAO_APLICADO;
    // Deixado nas instruções ou na contagem: nenhum estímulo chegou à tela.
    if (registro.semEstimulos === true) return SITUACAO_NAO_APLICADO;
    var pelaMarca = situacaoDoStatus(statusDoRegistro(registro));
    if (pelaMarca !== null) return pelaMarca;
    if (registro.interrompido === true) return SITUACAO_INTERROMPIDO;
    return SITUACAO_APLICADO;
}

// Um registro que o próprio fim do teste gravou depois de uma parada ou de um pulo: o
// status guardado não diz que houve interrupção, e quem o mostra precisa dizê-lo.
function interrompidoNoProprioFim(registro) {
    return situacaoAplicacao(registro) === SITUACAO_INTERROMPIDO && situacaoDoStatus(statusDoRegistro(registro)) === null;
}

function testeFoiAplicado(registro) {
    return situacaoAplicacao(registro) === SITUACAO_APLICADO;
}

// O rótulo que acompanha um resultado que não é medida; vazio para um teste aplicado.
function rotuloSituacao(registro) {
    var situacao = situacaoAplicacao(registro);
    if (situacao === SITUACAO_NAO_APLICADO) return ROTULO_NAO_APLICADO;
    if (situacao === SITUACAO_INTERROMPIDO) return ROTULO_INTERROMPIDO;
    return '';
}

var NOMES_TESTES = {
    concentrada: 'Concentrada', seletiva: 'Seletiva', dividida: 'Dividida',
    alternada: 'Alternada', sustentada: 'Sustentada'
};

// Os testes de cada rede atencional, na ordem em que se nomeiam.
var CHAVES_REDE_ORIENTACAO = ['concentrada', 'seletiva'];
var CHAVES_REDE_EXECUTIVA = ['dividida', 'alternada'];
var CHAVES_REDE_VIGILANCIA = ['sustentada'];

// Uma rede atencional como os testes aplicados a formam: `chaves`, os testes da rede que
// foram aplicados, na ordem da rede (são os que se nomeiam ao lado do índice), e `indice`,
// a média das taxas deles; null quando nenhum foi (um teste pulado ou interrompido não
// entra com a sua taxa). `lerTaxa(registro)` dá a taxa de um registro como o leitor a
// entende (número).
function redeAplicada(resultados, chaves, lerTaxa) {
    var aplicadas = chaves.filter(function (chave) {
        return testeFoiAplicado(resultados ? resultados[chave] : null);
    });
    var soma = 0;
    for (var i = 0; i < aplicadas.length; i++) soma += lerTaxa(resultados[aplicadas[i]]);
    return { chaves: aplicadas, indice: aplicadas.length > 0 ? soma / aplicadas.length : null };
}

// Há na avaliação ao menos um teste aplicado? Sem nenhum não há perfil nem sugestão diagnóstica.
function algumTesteAplicado(resultados, chaves) {
    for (var i = 0; i < chaves.length; i++) {
        if (testeFoiAplicado(resultados ? resultados[chaves[i]] : null)) return true;
    }
    return false;
}

// ----- Contagens brutas de um teste interrompido -----
//
// Um teste interrompido mostra só as contagens brutas que o registro traz, nada de taxa,
// tempo médio ou índice derivado. Uma contagem: o rótulo, o campo do registro, a unidade
// e, numa contagem por canal (a dividida), o total a que ela soma (`somaEm`).

function contagemBruta(rotulo, campo, unidade, somaEm) {
    return { rotulo: rotulo, campo: campo, unidade: unidade || '', somaEm: somaEm || null };
}

// As contagens de cada teste, uma linha por grupo. A sustentada não mostra omissões nem
// total de alvos: o fim dela os conta sobre todos os alvos planejados, inclusive os que
// não chegaram a aparecer.
var CONTAGENS_BRUTAS = (function () {
    var c = contagemBruta;
    var acertosErrosOmissoes = [c('Acertos', 'acertos'), c('Erros', 'erros'), c('Omissões', 'omissoes')];
    var duracao = c('Duração', 'duracaoTeste', 's');
    return {
        concentrada: [acertosErrosOmissoes, [c('Tentativas feitas', 'totalTentativas')]],
        seletiva: [acertosErrosOmissoes, [c('Leões apresentados', 'totalLeoes'), duracao]],
        dividida: [
            [c('Acertos Visuais', 'acertosVisuais', '', 'acertos'), c('Erros Visuais', 'errosVisuais', '', 'erros'),
                c('Omissões Visuais', 'omissoesVisuais', '', 'omissoes')],
            [c('Acertos Auditivos', 'acertosAuditivos', '', 'acertos'), c('Erros Auditivos', 'errosAuditivos', '', 'erros'),
                c('Omissões Auditivas', 'omissoesAuditivas', '', 'omissoes')],
            [duracao]],
        alternada: [acertosErrosOmissoes],
        sustentada: [[c('Acertos', 'acertos'), c('Erros', 'erros')], [duracao],
            [c('Negligências', 'negligencias'), c('Impulsividade', 'impulsividade')]]
    };
})();

function valorGuardado(valor) {
    return valor !== undefined && valor !== null && valor !== '';
}

// As linhas de contagens brutas do teste `chave`, um grupo por linha; `formatarRotulo` e
// `formatarValor` escrevem um rótulo e um valor como o leitor os mostra (o PDF, o pedido à IA).
function linhasContagensBrutas(chave, registro, formatarRotulo, formatarValor) {
    var linhas = [];
    (CONTAGENS_BRUTAS[chave] || []).forEach(function (grupo) {
        var partes = grupo.filter(function (c) { return valorGuardado(registro[c.campo]); }).map(function (c) {
            return formatarRotulo(c.rotulo) + ': ' + formatarValor(registro[c.campo]) + c.unidade;
        });
        if (partes.length) linhas.push(partes.join(' | '));
    });
    return linhas;
}

// Os totais de acertos, erros e omissões de um registro de qualquer teste: o campo do
// próprio total, ou a soma das contagens por canal que o registro traz. [rótulo, total]
// só dos que o registro tem.
var TOTAIS_BRUTOS = [['Acertos', 'acertos'], ['Erros', 'erros'], ['Omissões', 'omissoes']];

function totaisContagensBrutas(registro) {
    function numero(valor) { return typeof valor === 'number' && isFinite(valor); }
    var totais = [];
    TOTAIS_BRUTOS.forEach(function (t) {
        if (numero(registro[t[1]])) {
            totais.push([t[0], registro[t[1]]]);
            return;
        }
        var soma = null;
        Object.keys(CONTAGENS_BRUTAS).forEach(function (chave) {
            CONTAGENS_BRUTAS[chave].forEach(function (grupo) {
                grupo.forEach(function (c) {
                    if (c.somaEm === t[1] && numero(registro[c.campo])) soma = (soma || 0) + registro[c.campo];
                });
            });
        });
        if (soma !== null) totais.push([t[0], soma]);
    });
    return totais;
}
