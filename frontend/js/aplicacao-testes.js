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

function situacaoAplicacao(registro) {
    if (!registro || typeof registro !== 'object') return SITUACAO_NAO_APLICADO;
    var status = statusDoRegistro(registro);
    if (status === 'BYPASSADO' || registro.semEstimulos === true) return SITUACAO_NAO_APLICADO;
    if (status === 'PARADO' || status === 'ABANDONADO') return SITUACAO_INTERROMPIDO;
    if (registro.interrompido === true) return SITUACAO_INTERROMPIDO;
    return SITUACAO_APLICADO;
}

// Um registro que o próprio fim do teste gravou depois de uma parada ou de um pulo: o
// status guardado não diz que houve interrupção, e quem o mostra precisa dizê-lo.
function interrompidoNoProprioFim(registro) {
    if (situacaoAplicacao(registro) !== SITUACAO_INTERROMPIDO) return false;
    var status = statusDoRegistro(registro);
    return status !== 'PARADO' && status !== 'ABANDONADO';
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

// Índice de uma rede atencional: a média das taxas dos testes da rede que foram aplicados;
// null quando nenhum deles foi (um teste pulado ou interrompido não entra com a sua taxa).
// `lerTaxa(registro)` dá a taxa de um registro como o leitor a entende (número).
function indiceRedeAplicada(resultados, chaves, lerTaxa) {
    var soma = 0;
    var n = 0;
    for (var i = 0; i < chaves.length; i++) {
        var registro = resultados ? resultados[chaves[i]] : null;
        if (!testeFoiAplicado(registro)) continue;
        soma += lerTaxa(registro);
        n++;
    }
    return n > 0 ? soma / n : null;
}

// Há na avaliação ao menos um teste aplicado? Sem nenhum não há perfil nem sugestão diagnóstica.
function algumTesteAplicado(resultados, chaves) {
    for (var i = 0; i < chaves.length; i++) {
        if (testeFoiAplicado(resultados ? resultados[chaves[i]] : null)) return true;
    }
    return false;
}
