// QOA 2.3 — painel de controle, histórico de pacientes e exportação para Excel
//
// O histórico é uma lista de registros, do mais antigo ao mais novo. Com o host
// nativo ele vive em um arquivo JSON (indentado com dois espaços) e uma cópia
// compacta vai para o localStorage; no navegador comum só existe a cópia local.

var STORAGE_KEY = 'qoa_historico';
var HISTORICO_ARQUIVO = 'qoa_historico.json';

// Função de relatório original, guardada antes de ser envolvida.
var _gerarRelatorioPDFOriginal = null;

var TESTES_HISTORICO = ['concentrada', 'seletiva', 'dividida', 'alternada', 'sustentada'];

// Gravações do histórico passam por esta fila: duas gravações sobrepostas
// leriam o mesmo arquivo e a última apagaria a outra.
var _filaHistorico = Promise.resolve();
// Reimpressões também entram em fila: cada uma troca o resultadosQOA e o devolve
// ao terminar; duas ao mesmo tempo deixariam o armazenamento com dados antigos.
var _filaReimpressao = Promise.resolve();
// Só a chamada mais recente desenha o painel / o aviso de reteste.
var _geracaoPainel = 0;
var _geracaoReteste = 0;

function _temHostNativo() {
    return typeof window.__NATIVO__ !== 'undefined' && window.__NATIVO__ !== null &&
        !!window.__NATIVO__.core && typeof window.__NATIVO__.core.invoke === 'function';
}

function _invocar(comando, args) {
    return window.__NATIVO__.core.invoke(comando, args);
}

function _textoErro(erro) {
    if (erro === undefined || erro === null) return '';
    if (typeof erro === 'string') return erro;
    if (erro && typeof erro.message === 'string') return erro.message;
    return String(erro);
}

async function obterCaminhoHistorico() {
    try {
        var nativo = window.__NATIVO__;
        if (!nativo || !nativo.path || typeof nativo.path.documentDir !== 'function') {
            return HISTORICO_ARQUIVO;
        }
        var documentos = await nativo.path.documentDir();
        if (typeof documentos !== 'string' || documentos === '') return HISTORICO_ARQUIVO;
        // Sem separador entre a pasta Documentos e "QOA": é onde o histórico
        // sempre esteve, e instalações existentes dependem desse caminho.
        return documentos + 'QOA\\' + HISTORICO_ARQUIVO;
    } catch (e) {
        return HISTORICO_ARQUIVO;
    }
}

// O comando nativo responde a um arquivo (ou pasta) inexistente com o erro do
// sistema 2 ou 3; só isso é um histórico vazio de verdade.
function _erroDeArquivoAusente(texto) {
    return /\(os error [23]\)\s*$/.test(texto);
}

function _interpretarHistorico(texto) {
    if (texto.charCodeAt(0) === 0xFEFF) texto = texto.slice(1);
    if (!/\S/.test(texto)) return { estado: 'ok', lista: [] };
    var valor;
    try {
        valor = JSON.parse(texto);
    } catch (e) {
        return { estado: 'corrompido', lista: [], erro: 'conteúdo não é JSON válido' };
    }
    if (!Array.isArray(valor)) {
        return { estado: 'corrompido', lista: [], erro: 'conteúdo não é uma lista de registros' };
    }
    return { estado: 'ok', lista: valor };
}

// Lê o texto do histórico como está agora: estado 'lido' com `texto`, ou
// 'ausente' (nunca gravado) / 'ilegivel' (erro de leitura) com o motivo.
async function _lerTextoHistorico() {
    if (_temHostNativo()) {
        var caminho = await obterCaminhoHistorico();
        var texto;
        try {
            texto = await _invocar('ler_arquivo', { caminho: caminho });
        } catch (erro) {
            var msg = _textoErro(erro);
            if (_erroDeArquivoAusente(msg)) return { estado: 'ausente', caminho: caminho };
            return { estado: 'ilegivel', caminho: caminho, erro: msg };
        }
        if (typeof texto !== 'string') texto = texto === undefined || texto === null ? '' : String(texto);
        return { estado: 'lido', texto: texto, caminho: caminho };
    }
    var bruto;
    try {
        bruto = localStorage.getItem(STORAGE_KEY);
    } catch (e) {
        return { estado: 'ilegivel', erro: _textoErro(e) };
    }
    if (bruto === null) return { estado: 'ausente' };
    return { estado: 'lido', texto: bruto };
}

// Leitura com o motivo: estado 'ok', 'ausente', 'ilegivel' ou 'corrompido'
// (não é uma lista JSON). `texto` é o conteúdo lido ('ok' e 'corrompido'): o
// danificado é preservado, e de qualquer um se tira a marca que a gravação leva.
async function _lerHistoricoDetalhado() {
    var bruto = await _lerTextoHistorico();
    if (bruto.estado !== 'lido') {
        return { estado: bruto.estado, lista: [], caminho: bruto.caminho, erro: bruto.erro };
    }
    var lido = _interpretarHistorico(bruto.texto);
    lido.caminho = bruto.caminho;
    lido.texto = bruto.texto;
    return lido;
}

// ----- Histórico em repouso -----
//
// Outro programa (um cliente de sincronização, uma cópia pela rede) pode estar
// gravando o arquivo no lugar, em partes: lida no meio, a metade parece um
// histórico danificado, ou até uma lista com um paciente a menos. Antes de
// gravar por cima do histórico ou de dá-lo por danificado, o arquivo precisa ter
// ficado parado (mesma identidade, tamanho e datas de modificação e de
// alteração) por QUIETO_MS, e é lido de novo ao fim disso. A última gravação do
// próprio programa não conta como mudança, e um arquivo parado há tempo não
// custa espera nenhuma. Enquanto ele muda, o registro espera, com um aviso ao
// operador depois de AVISO_ESPERA_MS, até ESPERA_MAXIMA_MS (bem dentro dos 30 s
// que a saída do programa espera pelas operações); então desiste sem gravar nada.
var QUIETO_MS = 3000;
var AVISO_ESPERA_MS = 4000;
var ESPERA_MAXIMA_MS = 15000;
// Enquanto o aviso está na tela, o estado é olhado a cada passo: o aviso some
// logo quando um teste começa.
var PASSO_AVISO_MS = 500;

function _pausa(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
}

// { existe, identidade, tamanho, modificado, alterado, mudouHaMs, propria },
// ou { erro } quando o lado nativo não sabe dizer.
async function _estadoArquivo(caminho) {
    try {
        return JSON.parse(await _invocar('estado_arquivo', { caminho: caminho }));
    } catch (erro) {
        return { erro: _textoErro(erro) };
    }
}

function _mesmoEstado(a, b) {
    return !a.erro && !b.erro && a.existe === b.existe && a.identidade === b.identidade &&
        a.tamanho === b.tamanho && a.modificado === b.modificado && a.alterado === b.alterado;
}

function _testeEmExecucao() {
    var comum = window.TestesComum;
    if (!comum || !Array.isArray(comum.TESTES)) return false;
    return comum.TESTES.some(function (t) { return window[t.flag] === true; });
}

// A espera de um registro, somada entre as suas tentativas: quando começou e o
// aviso que ela mostra (sem bloquear a página; nunca por cima de um teste).
function _novaEspera() {
    return { inicio: _relogio(), aviso: null };
}

// O tempo da própria espera, num relógio que não volta quando o do sistema é acertado.
function _relogio() {
    return performance.now();
}

function _mostrarAvisoEspera(espera) {
    if (!espera.aviso) {
        console.warn('⏳ O histórico está sendo alterado por outro programa; o registro aguarda.');
        var aviso = document.createElement('div');
        aviso.id = 'avisoHistoricoOcupado';
        aviso.setAttribute('role', 'status');
        aviso.textContent = '⏳ O histórico de pacientes está sendo alterado por outro programa. ' +
            'O registro do paciente aguarda o arquivo parar de mudar.';
        aviso.style.cssText = 'position:fixed;left:12px;bottom:12px;max-width:360px;padding:8px 12px;' +
            'background:#fff8e1;color:#5d4037;border:1px solid #ffb300;border-radius:4px;font-size:12px;' +
            'z-index:900;pointer-events:none;';
        document.body.appendChild(aviso);
        espera.aviso = aviso;
    }
    espera.aviso.style.display = _testeEmExecucao() ? 'none' : 'block';
}

function _encerrarEspera(espera) {
    if (espera && espera.aviso) espera.aviso.remove();
    if (espera) espera.aviso = null;
}

// Lê o histórico quando ele está parado. Devolve a leitura (como
// _lerHistoricoDetalhado) ou, passado o limite da espera, o estado 'mudando'.
// Um texto danificado só é dado como tal lido igual duas vezes, o arquivo parado.
//
// A idade que o lado nativo dá (pelo relógio do sistema) vale só até a página
// ver o arquivo mudar: daí em diante conta o tempo que ela mesma o viu parado.
// Assim um arquivo com data no futuro (o relógio de outra máquina) ou datas
// grossas demais para mostrar cada gravação (um compartilhamento) também é
// esperado, e nunca lido em ciclo sem pausa.
async function _lerHistoricoEstavel(espera) {
    // A cópia local só muda inteira.
    if (!_temHostNativo()) return _lerHistoricoDetalhado();
    espera = espera || _novaEspera();
    var caminho = await obterCaminhoHistorico();
    var visto = null;
    var vistoDesde = 0;
    var viuMudar = false;
    var danificado = null;
    function mudou(estado) {
        viuMudar = true;
        visto = estado;
        vistoDesde = _relogio();
    }
    for (;;) {
        var estado = await _estadoArquivo(caminho);
        // Sem o estado (um host antigo, um link recusado), fica a leitura de sempre.
        if (estado.erro) return _lerHistoricoDetalhado();
        if (!visto) {
            visto = estado;
            vistoDesde = _relogio();
        } else if (!_mesmoEstado(visto, estado)) {
            mudou(estado);
        }
        var agora = _relogio();
        var idadeNativa = viuMudar ? 0 : Number(estado.mudouHaMs) || 0;
        var paradoHa = estado.existe ? Math.max(idadeNativa, agora - vistoDesde) : Infinity;
        if (estado.propria === true || paradoHa >= QUIETO_MS) {
            var lido = await _lerHistoricoDetalhado();
            var depois = await _estadoArquivo(caminho);
            if (!_mesmoEstado(estado, depois)) {
                mudou(depois);  // mudou durante a leitura
            } else if (lido.estado !== 'corrompido') {
                return lido;
            } else if (!danificado) {
                danificado = { estado: depois, texto: lido.texto };
                continue;  // lido de novo já: só um texto igual o dá por danificado
            } else if (_mesmoEstado(danificado.estado, depois) && await _textosIguais(danificado.texto, lido.texto)) {
                return lido;
            } else {
                // Outro texto sob as mesmas datas: o arquivo mudou sem que elas mostrassem.
                danificado = { estado: depois, texto: lido.texto };
                mudou(depois);
            }
            agora = _relogio();
            paradoHa = 0;
        }
        var esperado = agora - espera.inicio;
        if (esperado >= ESPERA_MAXIMA_MS) {
            return { estado: 'mudando', lista: [], caminho: caminho,
                erro: 'o arquivo não parou de mudar (outro programa o está gravando)' };
        }
        var pausa = Math.min(QUIETO_MS - paradoHa, ESPERA_MAXIMA_MS - esperado);
        if (esperado >= AVISO_ESPERA_MS) {
            _mostrarAvisoEspera(espera);
            pausa = Math.min(pausa, PASSO_AVISO_MS);
        } else {
            pausa = Math.min(pausa, AVISO_ESPERA_MS - esperado);
        }
        await _pausa(Math.max(1, pausa));
    }
}

// A marca do texto lido, que a gravação leva para recusar um arquivo que outro
// programa gravou depois da leitura: o número de unidades UTF-16, ":" e dois
// hashes de 32 bits em hexadecimal. O lado nativo faz a mesma conta sobre o
// arquivo (text_fingerprint.cpp); um arquivo que não existia tem a marca 'ausente'.
var MARCA_AUSENTE = 'ausente';
var FATIA_MARCA = 1 << 20;

function _misturarMarca(h) {
    h ^= h >>> 16;
    h = Math.imul(h, 0x85EBCA6B);
    h ^= h >>> 13;
    h = Math.imul(h, 0xC2B2AE35);
    h ^= h >>> 16;
    return ('0000000' + (h >>> 0).toString(16)).slice(-8);
}

async function _marcaDoTexto(texto) {
    var a = 0x811C9DC5 | 0;
    var b = 0x9747B28C | 0;
    for (var inicio = 0; inicio < texto.length; inicio += FATIA_MARCA) {
        // Um histórico de dezenas de MB não prende a página de uma vez.
        if (inicio > 0) await _cederVez();
        var fim = Math.min(texto.length, inicio + FATIA_MARCA);
        for (var i = inicio; i < fim; i++) {
            var u = texto.charCodeAt(i);
            a = Math.imul(a ^ u, 0x01000193);
            b = Math.imul((b + u) | 0, 0x5BD1E995);
            b ^= b >>> 13;
        }
    }
    return texto.length + ':' + _misturarMarca(a) + _misturarMarca(b);
}

async function _versaoLida(lido) {
    if (lido.estado === 'ausente') return MARCA_AUSENTE;
    return typeof lido.texto === 'string' ? _marcaDoTexto(lido.texto) : null;
}

// ----- Resumo do histórico para o painel e o aviso de reteste -----
//
// Os dois precisam de pouco: o total, as 20 últimas entradas e quantas vezes
// cada id aparece. O resumo é tirado do texto lido agora; só o trabalho de
// interpretar fica guardado, e só para o mesmo texto: qualquer mudança no
// arquivo (gravada pela página ou por fora) dá outro texto e outro resumo.

function _resumirHistorico(texto) {
    var lido = _interpretarHistorico(texto);
    if (lido.estado !== 'ok') return { estado: lido.estado, erro: lido.erro };
    var hist = lido.lista;
    var contagem = new Map(); // pelo texto do id: a marca ⟲ do painel
    var reteste = new Map();  // só ids de texto: { n, ultima } para o aviso
    for (var i = 0; i < hist.length; i++) {
        var e = hist[i];
        if (!_eRegistro(e)) continue;
        var chave = _texto(e.id);
        contagem.set(chave, (contagem.get(chave) || 0) + 1);
        if (typeof e.id === 'string') {
            var r = reteste.get(e.id);
            if (r) {
                r.n++;
                r.ultima = e.data;
            } else {
                reteste.set(e.id, { n: 1, ultima: e.data });
            }
        }
    }
    var ultimas = [];
    for (var n = 0; n < Math.min(20, hist.length); n++) {
        var posicao = hist.length - 1 - n;
        ultimas.push(_eRegistro(hist[posicao]) ? hist[posicao] : {});
    }
    return { estado: 'ok', total: hist.length, ultimas: ultimas, contagem: contagem, reteste: reteste };
}

// Acima deste tamanho o JSON.parse prende a página por dezenas de ms ou mais:
// vai para um worker, e a digitação no formulário segue.
var LIMITE_TRABALHADOR = 1024 * 1024;
var _trabalhador = null; // Worker; false quando não há como criá-lo
var _tarefasTrabalhador = new Map();
var _numeroTarefa = 0;
var ESPERA_MAXIMA_TRABALHADOR_MS = 60000;

function _fonteTrabalhador() {
    return [_interpretarHistorico, _eRegistro, _texto, _resumirHistorico].map(String).join('\n') +
        '\nself.onmessage = function (ev) {\n' +
        '    var r;\n' +
        '    try { r = _resumirHistorico(ev.data.texto); } catch (e) { r = { estado: "falha" }; }\n' +
        '    self.postMessage({ n: ev.data.n, resumo: r });\n' +
        '};\n';
}

// Sem worker, ou se ele falhar, o resumo é feito aqui mesmo.
function _abandonarTrabalhador() {
    if (_trabalhador) {
        try { _trabalhador.terminate(); } catch (e) { /* já encerrado */ }
    }
    _trabalhador = false;
    var pendentes = Array.from(_tarefasTrabalhador.values());
    _tarefasTrabalhador.clear();
    for (var i = 0; i < pendentes.length; i++) pendentes[i].resolve(_resumirHistorico(pendentes[i].texto));
}

function _iniciarTrabalhador() {
    var url = URL.createObjectURL(new Blob([_fonteTrabalhador()], { type: 'text/javascript' }));
    var w = new Worker(url);
    w.onmessage = function (ev) {
        var tarefa = _tarefasTrabalhador.get(ev.data.n);
        if (!tarefa) return;
        _tarefasTrabalhador.delete(ev.data.n);
        var r = ev.data.resumo;
        tarefa.resolve(r && r.estado !== 'falha' ? r : _resumirHistorico(tarefa.texto));
    };
    w.onerror = function (ev) {
        if (ev && typeof ev.preventDefault === 'function') ev.preventDefault();
        console.warn('⚠️ Worker do histórico indisponível; o resumo segue na página.');
        _abandonarTrabalhador();
    };
    return w;
}

function _resumirForaDaPagina(texto) {
    if (texto.length < LIMITE_TRABALHADOR || _trabalhador === false || typeof Worker !== 'function') {
        return Promise.resolve(_resumirHistorico(texto));
    }
    if (!_trabalhador) {
        try {
            _trabalhador = _iniciarTrabalhador();
        } catch (e) {
            _trabalhador = false;
            return Promise.resolve(_resumirHistorico(texto));
        }
    }
    var n = ++_numeroTarefa;
    return new Promise(function (resolve) {
        _tarefasTrabalhador.set(n, { resolve: resolve, texto: texto });
        try {
            _trabalhador.postMessage({ n: n, texto: texto });
        } catch (e) {
            _abandonarTrabalhador();
            return;
        }
        // Um worker que morreu sem avisar (memória, por exemplo) não pode
        // deixar o painel e o aviso de reteste esperando para sempre.
        setTimeout(function () {
            if (_tarefasTrabalhador.has(n)) _abandonarTrabalhador();
        }, ESPERA_MAXIMA_TRABALHADOR_MS);
    });
}

var _resumoGuardado = null; // { texto, promessa } do último texto resumido
// O texto guardado pode ter dezenas de MB: sem uso por este tempo, é solto.
var TEMPO_GUARDA_RESUMO_MS = 120000;
var _soltarResumo = null;

function _renovarGuarda() {
    if (_soltarResumo !== null) clearTimeout(_soltarResumo);
    _soltarResumo = setTimeout(function () {
        _soltarResumo = null;
        _resumoGuardado = null;
    }, TEMPO_GUARDA_RESUMO_MS);
}

// Comparar dois textos de dezenas de MB de uma vez prende a página por
// centenas de ms; em fatias, com uma volta ao laço de eventos entre elas, as
// teclas seguem sendo atendidas.
var FATIA_COMPARACAO = 512 * 1024;

function _cederVez() {
    return new Promise(function (resolve) {
        if (typeof MessageChannel !== 'function') {
            setTimeout(resolve, 0);
            return;
        }
        var canal = new MessageChannel();
        canal.port1.onmessage = function () { canal.port1.close(); resolve(); };
        canal.port2.postMessage(null);
    });
}

async function _textosIguais(a, b) {
    if (a.length !== b.length) return false;
    if (a.length <= FATIA_COMPARACAO) return a === b;
    for (var i = 0; i < a.length; i += FATIA_COMPARACAO) {
        if (a.slice(i, i + FATIA_COMPARACAO) !== b.slice(i, i + FATIA_COMPARACAO)) return false;
        await _cederVez();
    }
    return true;
}

async function _resumoDoTexto(texto) {
    _renovarGuarda();
    var guardado = _resumoGuardado;
    if (guardado !== null && await _textosIguais(guardado.texto, texto)) return guardado.promessa;
    var promessa = _resumirForaDaPagina(texto);
    _resumoGuardado = { texto: texto, promessa: promessa };
    return promessa;
}

async function _lerResumoHistorico() {
    var bruto = await _lerTextoHistorico();
    if (bruto.estado !== 'lido') return { estado: bruto.estado, erro: bruto.erro };
    return _resumoDoTexto(bruto.texto);
}

// Verificações de reteste chegam a cada tecla. Uma leitura por vez: quem chega
// com uma leitura em curso espera a próxima, que começa quando ela termina e
// serve a todos que esperaram, e cada um recebe o arquivo como estava depois
// da sua tecla.
var _leituraReteste = null;
var _proximaLeituraReteste = null;
var PAUSA_DIGITACAO_MS = 200;

function _resumoParaReteste() {
    if (_leituraReteste === null) {
        var atual = _lerResumoHistorico();
        var soltar = function () { if (_leituraReteste === atual) _leituraReteste = null; };
        _leituraReteste = atual;
        atual.then(soltar, soltar);
        return atual;
    }
    if (_proximaLeituraReteste === null) {
        var nada = function () {};
        _proximaLeituraReteste = _leituraReteste.then(nada, nada).then(function () {
            _proximaLeituraReteste = null;
            return _resumoParaReteste();
        });
    }
    return _proximaLeituraReteste;
}

// Como carregarHistorico, mas com o motivo quando o histórico não pôde ser lido.
async function _lerHistoricoLeitor() {
    try {
        return await _lerHistoricoDetalhado();
    } catch (e) {
        return { estado: 'ilegivel', lista: [], erro: _textoErro(e) };
    }
}

// A lista do histórico para quem vai usá-la agora; null (o operador já avisado)
// quando o arquivo não pôde ser lido.
async function _lerHistoricoOuAvisar() {
    var lido = await _lerHistoricoLeitor();
    if (_historicoIlegivel(lido.estado)) {
        alert(_PREFIXO_ILEGIVEL + lido.erro);
        return null;
    }
    return lido.lista;
}

async function carregarHistorico() {
    try {
        var lido = await _lerHistoricoDetalhado();
        return lido.estado === 'ok' ? lido.lista : [];
    } catch (e) {
        return [];
    }
}

// Grava a cópia compacta; uma cota cheia não pode derrubar quem chamou.
function _gravarCopiaLocal(hist, hospedado) {
    try {
        localStorage.setItem(STORAGE_KEY, JSON.stringify(hist));
        return true;
    } catch (e) {
        console.warn('⚠️ Cópia local do histórico não gravada:', _textoErro(e));
        if (hospedado) {
            // Com o host a cópia nunca é lida; uma cópia velha só ocuparia o
            // espaço de que as outras chaves da página precisam.
            try { localStorage.removeItem(STORAGE_KEY); } catch (e2) { /* nada a fazer */ }
        }
        return false;
    }
}

// O lado nativo recusa assim a gravação de um arquivo que mudou desde a leitura.
var ERRO_ALTERADO_DEPOIS_DE_LIDO = 'Erro ao salvar: o arquivo foi alterado por outro programa depois de lido';

// Devolve { ok, erro, alterado }: ok quando o histórico ficou gravado onde ele é
// lido; alterado quando nada foi gravado porque o arquivo já não guarda o que
// foi lido (`versaoLida`, a marca da leitura; sem ela, grava-se de todo jeito).
async function _gravarHistorico(hist, versaoLida) {
    if (_temHostNativo()) {
        var resultado = { ok: true, erro: '', alterado: false };
        try {
            var caminho = await obterCaminhoHistorico();
            var args = { caminho: caminho, conteudo: JSON.stringify(hist, null, 2) };
            if (typeof versaoLida === 'string') args.versaoLida = versaoLida;
            await _invocar('salvar_historico_json', args);
        } catch (erro) {
            var texto = _textoErro(erro);
            if (texto === ERRO_ALTERADO_DEPOIS_DE_LIDO) return { ok: false, erro: texto, alterado: true };
            console.error('Erro ao salvar histórico:', erro);
            resultado = { ok: false, erro: texto, alterado: false };
        }
        _gravarCopiaLocal(hist, true);
        return resultado;
    }
    if (_gravarCopiaLocal(hist, false)) return { ok: true, erro: '', alterado: false };
    return { ok: false, erro: 'armazenamento local cheio ou indisponível', alterado: false };
}

async function salvarHistoricoAsync(hist) {
    var resultado = await _gravarHistorico(hist);
    return resultado.ok;
}

function _doisDigitos(n) {
    return (n < 10 ? '0' : '') + n;
}

function _carimboArquivo(d) {
    return '' + d.getFullYear() + _doisDigitos(d.getMonth() + 1) + _doisDigitos(d.getDate()) +
        '-' + _doisDigitos(d.getHours()) + _doisDigitos(d.getMinutes()) + _doisDigitos(d.getSeconds());
}

async function _arquivoExiste(caminho) {
    try {
        await _invocar('ler_arquivo', { caminho: caminho });
        return true;
    } catch (erro) {
        // Só "não existe" libera o nome; qualquer outro erro pode esconder um arquivo.
        return !_erroDeArquivoAusente(_textoErro(erro));
    }
}

var MAX_COPIAS_MESMO_SEGUNDO = 100;

// Guarda o conteúdo danificado ao lado do histórico antes que um novo o
// substitua, sem nunca passar por cima de uma cópia anterior (duas no mesmo
// segundo ganham -2, -3...). Devolve onde ficou a cópia; lança quando não
// conseguiu guardar.
async function _guardarHistoricoDanificado(lido) {
    var carimbo = _carimboArquivo(new Date());
    var existe;
    var base;
    var sufixo = '';
    if (_temHostNativo()) {
        base = lido.caminho.replace(/\.json$/i, '') + '.corrompido-' + carimbo;
        sufixo = '.json';
        existe = _arquivoExiste;
    } else {
        base = STORAGE_KEY + '.corrompido-' + carimbo;
        existe = async function (chave) { return localStorage.getItem(chave) !== null; };
    }
    var destino = base + sufixo;
    for (var n = 2; await existe(destino); n++) {
        if (n > MAX_COPIAS_MESMO_SEGUNDO) throw 'não há nome livre para a cópia (' + base + ')';
        destino = base + '-' + n + sufixo;
    }
    if (_temHostNativo()) {
        // Só o dono lê a cópia, e ela nunca toma o lugar de um nome que já existe.
        await _invocar('guardar_copia_historico', { caminho: destino, conteudo: lido.texto });
    } else {
        localStorage.setItem(destino, lido.texto);
    }
    return destino;
}

// O caminho do histórico junta "QOA" e o arquivo com uma barra invertida, que o
// lado nativo aceita como separador; ao operador ele é mostrado com o
// separador do sistema.
function _caminhoExibido(caminho) {
    var texto = _texto(caminho);
    return texto.charAt(0) === '/' ? texto.replace(/\\/g, '/') : texto;
}

function _copiaProfunda(valor) {
    if (valor === undefined || valor === null) return null;
    var texto = JSON.stringify(valor);
    return texto === undefined ? null : JSON.parse(texto);
}

function _textoOuVazio(valor) {
    return valor === undefined || valor === null ? '' : valor;
}

function _montarRegistro(agora) {
    var store = window.resultadosQOA || {};
    var paciente = store.paciente || {};
    var registro = {
        id: _textoOuVazio(paciente.idTeste),
        nome: paciente.nome,
        idade: _textoOuVazio(paciente.idade),
        sexo: _textoOuVazio(paciente.sexo),
        data: agora.toLocaleDateString('pt-BR'),
        hora: agora.toLocaleTimeString('pt-BR'),
        paciente: _copiaProfunda(paciente) || {},
    };
    for (var i = 0; i < TESTES_HISTORICO.length; i++) {
        registro[TESTES_HISTORICO[i]] = _copiaProfunda(store[TESTES_HISTORICO[i]]);
    }
    // Por último, o registro de execuções da avaliação: a reimpressão mostra as
    // marcas de refeito e o histórico de execuções que a primeira impressão mostrou.
    registro.historicoExecucoes = _copiaProfunda(window.historicoExecucoes) || {};
    return registro;
}

// Cada tarefa da fila (ler, acrescentar, gravar) é uma operação só, da espera
// na fila à última gravação: a saída do programa espera por ela inteira.
function _emFilaHistorico(tarefa, descricao) {
    var execucao = emOperacaoNativa(function () { return _filaHistorico.then(tarefa, tarefa); }, descricao);
    _filaHistorico = execucao.catch(function () {});
    return execucao;
}

// Leituras e gravações de um registro quando outro programa grava o histórico
// ao mesmo tempo, antes de desistir sem passar por cima do que ele gravou.
var MAX_TENTATIVAS_REGISTRO = 5;

async function registrarPacienteHistorico() {
    var store = window.resultadosQOA || {};
    var paciente = store.paciente || {};
    if (!paciente.nome || paciente.nome === 'Não informado') return;

    // O registro é tirado agora, do armazenamento como está neste momento;
    // ler, acrescentar e gravar esperam a vez na fila.
    var registro;
    var marca = marcaDosResultados(store);
    try {
        registro = _montarRegistro(new Date());
    } catch (e) {
        console.error('❌ Erro ao montar o registro do histórico:', e);
        return;
    }

    await _emFilaHistorico(async function () {
        var espera = _novaEspera();
        try {
            await _registrar(registro, marca, espera);
        } finally {
            _encerrarEspera(espera);
        }
    }, { kind: 'registration', patient: String(paciente.nome) });
}

// Lê o histórico parado, acrescenta o registro e grava só sobre o que foi lido.
async function _registrar(registro, marca, espera) {
    for (var tentativa = 1; ; tentativa++) {
        var lido = await _lerHistoricoEstavel(espera);
        var hist;
        var copia = null;
        if (lido.estado === 'ok') {
            hist = lido.lista;
        } else if (lido.estado === 'ausente') {
            hist = [];
        } else if (lido.estado === 'corrompido') {
            try {
                copia = await _guardarHistoricoDanificado(lido);
            } catch (erro) {
                console.error('❌ Histórico danificado não pôde ser copiado:', erro);
                alert('⚠️ O histórico de pacientes está danificado e não pôde ser copiado; ' +
                    'o paciente não foi registrado, para não apagar o arquivo.\n\n' + _textoErro(erro));
                return;
            }
            console.warn('⚠️ Histórico danificado guardado em: ' + _caminhoExibido(copia));
            hist = [];
        } else if (lido.estado === 'mudando') {
            console.error('❌ Histórico não parou de mudar:', lido.erro);
            _encerrarEspera(espera);
            alert('⚠️ O histórico de pacientes está sendo alterado por outro programa e não parou de mudar; ' +
                'o paciente não foi registrado e nada foi gravado.\n\n' +
                'Gere o relatório de novo (botão 📄) para registrar o paciente.');
            return;
        } else {
            console.error('❌ Histórico não pôde ser lido:', lido.erro);
            alert('⚠️ Não foi possível ler o histórico de pacientes; o paciente não foi registrado, ' +
                'para não sobrescrever o arquivo existente.\n\n' + lido.erro);
            return;
        }

        hist.push(registro);
        var gravado = await _gravarHistorico(hist, _temHostNativo() ? await _versaoLida(lido) : null);
        // Outro programa gravou o arquivo entre a leitura e a gravação: o
        // registro vai para o texto novo, lido de novo, em vez de apagá-lo.
        if (gravado.alterado && tentativa < MAX_TENTATIVAS_REGISTRO) {
            console.warn('⚠️ O histórico mudou desde a leitura; lendo de novo.');
            continue;
        }
        if (copia !== null && !gravado.alterado) {
            alert('⚠️ O histórico de pacientes estava danificado (' + lido.erro + ').\n\n' +
                'O conteúdo antigo foi guardado em:\n' + _caminhoExibido(copia) + '\n\nUm novo histórico foi iniciado.');
        }
        if (!gravado.ok) {
            alert('❌ Não foi possível gravar o histórico de pacientes; o paciente não foi registrado.\n\n' +
                gravado.erro);
            return;
        }
        anotarGravacao('historico', marca);
        console.log('📊 Paciente registrado no histórico: ' + registro.nome);
        return;
    }
}

// ----- Leitura dos registros de teste dentro de uma entrada -----

function _taxaBruta(teste) {
    return teste.taxaAcerto || teste.taxa || 0;
}

function _statusDe(teste) {
    return statusDoRegistro(teste);
}

function _tempoBruto(teste) {
    return teste.tempoMedio || teste.rt || 0;
}

function _comoNumero(valor) {
    if (typeof valor === 'number') return isFinite(valor) ? valor : 0;
    if (typeof valor === 'string') {
        var n = parseFloat(valor);
        return isFinite(n) ? n : 0;
    }
    return 0;
}

function _corDaTaxa(taxa) {
    if (taxa >= 70) return '#2e7d32';
    if (taxa >= 50) return '#ff9800';
    return '#dc3545';
}

function _eRegistro(valor) {
    return valor !== null && typeof valor === 'object';
}

function _texto(valor) {
    return valor === undefined || valor === null ? '' : String(valor);
}

function _prefixo(texto, n) {
    if (texto.length <= n) return texto;
    // Corta por caractere, sem partir pares substitutos.
    return Array.from(texto).slice(0, n).join('');
}

// As redes de atenção de uma entrada, só com os testes aplicados até o fim: uma
// marca "BYPASSADO" ou um teste interrompido não é medida e não entra na média.
// Cada rede dá o seu índice (null sem nenhum teste aplicado) e os testes que o
// fazem (`chaves`).
function _redesDaEntrada(entrada) {
    function rede(chaves) {
        return redeAplicada(entrada, chaves, function (t) { return _comoNumero(_taxaBruta(t)); });
    }
    return {
        orientacao: rede(CHAVES_REDE_ORIENTACAO),
        executiva: rede(CHAVES_REDE_EXECUTIVA),
        vigilancia: rede(CHAVES_REDE_VIGILANCIA),
    };
}

// Contagens brutas de um teste interrompido: os totais de acertos, erros e omissões.
function _textoContagensBrutas(teste) {
    return totaisContagensBrutas(teste).map(function (t) { return t[0] + ': ' + t[1]; }).join(' | ');
}

function formatarStatus(teste) {
    var celula = document.createElement('span');
    if (!_eRegistro(teste)) {
        celula.textContent = '—';
        celula.style.color = '#999';
        return celula;
    }
    var status = _texto(_statusDe(teste));
    // Sem medida não há taxa a mostrar: a célula diz o que houve, em cinza.
    var situacao = situacaoAplicacao(teste);
    if (situacao === SITUACAO_NAO_APLICADO) {
        celula.textContent = ROTULO_NAO_APLICADO + '⏭️';
        celula.style.color = '#999';
        celula.title = status;
        return celula;
    }
    if (situacao === SITUACAO_INTERROMPIDO) {
        var contagens = _textoContagensBrutas(teste);
        celula.textContent = ROTULO_INTERROMPIDO + '🛑';
        celula.style.color = '#999';
        celula.title = status + (contagens ? ' - ' + contagens : '');
        return celula;
    }
    var taxa = _comoNumero(_taxaBruta(teste));
    var icone = status === 'CONCLUÍDO' ? '✅' : '🛑';
    var tempo = _tempoBruto(teste);
    var tempoTexto = typeof tempo === 'number' ? String(Math.round(tempo)) : _texto(tempo);
    celula.textContent = Math.round(taxa) + '%' + icone;
    celula.style.color = _corDaTaxa(taxa);
    celula.title = status + ' - RT:' + tempoTexto + 'ms';
    return celula;
}

// [rede, rótulo, nome da rede na dica]; a dica nomeia os testes que fazem o índice.
var _ROTULOS_REDE = [
    ['orientacao', 'Ori:', 'Orientação'],
    ['executiva', 'Exe:', 'Executiva'],
    ['vigilancia', 'Vig:', 'Vigilância'],
];

function _celulaPerfil(entrada) {
    var td = document.createElement('td');
    td.className = 'painel-perfil';
    var redes = _redesDaEntrada(entrada);
    var algum = false;
    for (var i = 0; i < _ROTULOS_REDE.length; i++) {
        var rede = redes[_ROTULOS_REDE[i][0]];
        var valor = rede.indice;
        if (valor === null) continue;
        if (algum) td.appendChild(document.createTextNode(' '));
        var span = document.createElement('span');
        span.textContent = _ROTULOS_REDE[i][1] + Math.round(valor) + '%';
        span.style.color = _corDaTaxa(valor);
        span.title = _ROTULOS_REDE[i][2] + ': ' + rede.chaves.map(function (chave) { return NOMES_TESTES[chave]; }).join('+');
        td.appendChild(span);
        algum = true;
    }
    if (!algum) td.textContent = '—';
    return td;
}

function _celula(texto, classe) {
    var td = document.createElement('td');
    if (classe) td.className = classe;
    td.textContent = texto;
    return td;
}

var _CABECALHO_PAINEL = ['ID', 'Nome', 'Data', 'Conc', 'Sel', 'Div', 'Alt', 'Sus', 'Perfil', 'PDF'];

function _linhaPainel(entrada, posicao, repetido) {
    var tr = document.createElement('tr');
    var id = _texto(entrada.id);
    tr.appendChild(_celula(_prefixo(id, 8) + (repetido ? ' ⟲' : ''), 'painel-id'));
    tr.appendChild(_celula(_prefixo(_texto(entrada.nome), 15)));
    tr.appendChild(_celula(_texto(entrada.data)));
    for (var i = 0; i < TESTES_HISTORICO.length; i++) {
        var td = document.createElement('td');
        td.className = 'painel-status';
        td.appendChild(formatarStatus(entrada[TESTES_HISTORICO[i]]));
        tr.appendChild(td);
    }
    tr.appendChild(_celulaPerfil(entrada));
    var tdPdf = document.createElement('td');
    var botao = document.createElement('button');
    botao.type = 'button';
    botao.className = 'botao-reimprimir';
    botao.textContent = '📄';
    botao.title = 'Reimprimir PDF';
    botao.addEventListener('click', function () { reimprimirPDF(posicao); });
    tdPdf.appendChild(botao);
    tr.appendChild(tdPdf);
    return tr;
}

// Um identificador repetido em qualquer ponto do histórico marca reteste
// (`contagem` do resumo conta o histórico inteiro).
function _montarTabelaPainel(resumo) {
    var legenda = document.createElement('div');
    legenda.className = 'painel-legenda';
    legenda.textContent = 'Taxa de acerto por subteste';

    var tabela = document.createElement('table');
    tabela.className = 'painel-historico';
    var thead = document.createElement('thead');
    var cab = document.createElement('tr');
    for (var c = 0; c < _CABECALHO_PAINEL.length; c++) {
        var th = document.createElement('th');
        th.textContent = _CABECALHO_PAINEL[c];
        if (_CABECALHO_PAINEL[c] === 'Perfil') th.title = 'O=Orientação E=Executiva V=Vigilância';
        cab.appendChild(th);
    }
    thead.appendChild(cab);
    tabela.appendChild(thead);

    var tbody = document.createElement('tbody');
    for (var n = 0; n < resumo.ultimas.length; n++) {
        var entrada = resumo.ultimas[n];
        var posicao = resumo.total - 1 - n;
        tbody.appendChild(_linhaPainel(entrada, posicao, resumo.contagem.get(_texto(entrada.id)) > 1));
    }
    tabela.appendChild(tbody);
    return [legenda, tabela];
}

var _PREFIXO_ILEGIVEL = '⚠️ Não foi possível ler o histórico: ';

function _historicoIlegivel(estado) {
    return estado === 'ilegivel' || estado === 'corrompido';
}

async function atualizarPainel() {
    var geracao = ++_geracaoPainel;
    var resumo;
    try {
        resumo = await _lerResumoHistorico();
    } catch (e) {
        resumo = { estado: 'ilegivel', erro: _textoErro(e) };
    }
    if (geracao !== _geracaoPainel) return;
    var contador = document.getElementById('painelContador');
    var caixa = document.getElementById('painelTabela');
    if (!contador || !caixa) return;

    var total = resumo.estado === 'ok' ? resumo.total : 0;
    if (total === 0) {
        if (_historicoIlegivel(resumo.estado)) {
            // Um arquivo que existe mas não pôde ser lido não é "nenhum paciente".
            contador.textContent = _PREFIXO_ILEGIVEL + resumo.erro;
        } else {
            contador.textContent = 'Nenhum paciente testado';
        }
        caixa.replaceChildren();
        _marcarPainel();
        return;
    }
    contador.textContent = total + ' paciente(s) testado(s)';
    var partes = _montarTabelaPainel(resumo);
    caixa.replaceChildren(partes[0], partes[1]);
    _marcarPainel();
}

// Marca na linha do tempo da página quando o painel ficou pronto; a medição
// do tempo de abertura lê essa marca.
function _marcarPainel() {
    try { performance.mark('qoa-painel-pronto'); } catch (e) { /* sem linha do tempo */ }
}

async function verificarReteste() {
    var geracao = ++_geracaoReteste;
    var campoNome = document.getElementById('nome');
    var campoData = document.getElementById('dataNascimento');
    var alerta = document.getElementById('alertaReteste');
    if (!alerta) return;
    var nome = campoNome ? campoNome.value : '';
    var data = campoData ? campoData.value : '';
    if (!nome || !data) {
        alerta.style.display = 'none';
        return;
    }
    var id = typeof gerarIdTeste === 'function' ? gerarIdTeste() : '';
    if (!id) {
        alerta.style.display = 'none';
        return;
    }
    // Enquanto o nome é digitado, cada tecla traria uma leitura do arquivo
    // inteiro; só a verificação da última tecla, depois de uma pausa curta, lê.
    await new Promise(function (resolve) { setTimeout(resolve, PAUSA_DIGITACAO_MS); });
    if (geracao !== _geracaoReteste) return;
    var resumo;
    try {
        resumo = await _resumoParaReteste();
    } catch (e) {
        resumo = { estado: 'ilegivel', erro: _textoErro(e) };
    }
    // Enquanto esta leitura esperava, outra verificação pode ter começado:
    // só a mais recente decide o aviso.
    if (geracao !== _geracaoReteste) return;
    if (_historicoIlegivel(resumo.estado)) {
        // Calar aqui diria ao operador que o paciente é novo.
        alerta.textContent = _PREFIXO_ILEGIVEL + resumo.erro;
        alerta.style.display = 'block';
        return;
    }
    var achado = resumo.estado === 'ok' ? resumo.reteste.get(id) : undefined;
    if (achado) {
        alerta.textContent = '⚠️ Este paciente já realizou o teste ' + achado.n +
            ' vez(es). Última: ' + (achado.ultima ? _texto(achado.ultima) : 'N/I');
        alerta.style.display = 'block';
    } else {
        alerta.style.display = 'none';
    }
}

async function limparHistorico() {
    if (!confirm('Tem certeza que deseja apagar todo o histórico?\n\nEsta ação não pode ser desfeita.')) return;

    var falha = null;
    await _emFilaHistorico(async function () {
        try { localStorage.removeItem(STORAGE_KEY); } catch (e) { /* nada a remover */ }
        if (_temHostNativo()) {
            try {
                var caminho = await obterCaminhoHistorico();
                await _invocar('salvar_resultados', { nomeArquivo: caminho, conteudo: '[]' });
            } catch (erro) {
                falha = _textoErro(erro);
            }
        }
    }, { kind: 'clearing' });

    await atualizarPainel();
    if (falha !== null) {
        console.error('❌ Erro ao limpar histórico:', falha);
        alert('❌ Não foi possível limpar o histórico de pacientes.\n\n' + falha);
        return;
    }
    console.log('🗑️ Histórico limpo');
}

async function reimprimirPDF(indice) {
    var execucao = emOperacaoNativa(function () {
        return _filaReimpressao.then(function () { return _reimprimir(indice); });
    }, { kind: 'reprint' });
    _filaReimpressao = execucao.catch(function () {});
    return execucao;
}

async function _reimprimir(indice) {
    var hist = await _lerHistoricoOuAvisar();
    if (hist === null) return;
    var entrada = typeof indice === 'number' && indice >= 0 && indice < hist.length ? hist[indice] : null;
    if (!_eRegistro(entrada)) {
        alert('Registro não encontrado.');
        return;
    }

    // O próprio objeto volta ao fim, sem passar por JSON, para não alterar nada nele.
    var anterior = window.resultadosQOA;
    // O rodapé do próximo relatório usa _idTeste: ele volta a ser o do
    // paciente atual, não o do reimpresso.
    var idAnterior = window._idTeste;
    var paciente = _eRegistro(entrada.paciente) ? entrada.paciente : {
        nome: entrada.nome,
        idTeste: entrada.id,
        idade: entrada.idade,
        sexo: entrada.sexo,
    };
    var trocado = { paciente: paciente };
    for (var i = 0; i < TESTES_HISTORICO.length; i++) {
        var t = entrada[TESTES_HISTORICO[i]];
        trocado[TESTES_HISTORICO[i]] = t === undefined ? null : t;
    }
    window.resultadosQOA = trocado;
    window._idTeste = entrada.id;
    console.log('📄 Reimprimindo PDF de: ' + entrada.nome + ' (' + entrada.data + ')');
    // Uma entrada antiga, sem o registro de execuções, imprime o da página.
    var execucoes = entrada.historicoExecucoes;
    var opcoes = _eRegistro(execucoes) && !Array.isArray(execucoes) ? { historicoExecucoes: execucoes } : undefined;
    try {
        await _gerarRelatorioPDFOriginal(opcoes);
    } catch (erro) {
        console.error('Erro ao reimprimir:', erro);
    } finally {
        window.resultadosQOA = anterior === undefined || anterior === null ? {} : anterior;
        window._idTeste = idAnterior;
    }
}

function inicializarInterceptadorPDF() {
    if (typeof window.gerarRelatorioPDF !== 'function' || _gerarRelatorioPDFOriginal !== null) return;
    _gerarRelatorioPDFOriginal = window.gerarRelatorioPDF;
    window.gerarRelatorioPDF = async function () {
        // Durante uma reimpressão o armazenamento é o da entrada reimpressa:
        // o relatório espera que o atual volte, para registrar quem o pediu.
        await emOperacaoNativa(async function () {
            await _filaReimpressao;
            await _gerarRelatorioPDFOriginal();
            await registrarPacienteHistorico();
        }, { kind: 'report', patient: pacienteDaOperacao() });
        await atualizarPainel();
    };
}

// ----- Exportação para Excel -----

var _COLUNAS_EXCEL = [
    { header: 'ID', key: 'id', width: 12 },
    { header: 'Nome', key: 'nome', width: 25 },
    { header: 'Idade', key: 'idade', width: 20 },
    { header: 'Sexo', key: 'sexo', width: 12 },
    { header: 'Data', key: 'data', width: 12 },
    { header: 'Hora', key: 'hora', width: 10 },
    { header: 'Conc.Taxa%', key: 'concTaxa', width: 12 },
    { header: 'Conc.RT', key: 'concRT', width: 10 },
    { header: 'Conc.Status', key: 'concStatus', width: 14 },
    { header: 'Sel.Taxa%', key: 'selTaxa', width: 12 },
    { header: 'Sel.RT', key: 'selRT', width: 10 },
    { header: 'Sel.Status', key: 'selStatus', width: 14 },
    { header: 'Div.Taxa%', key: 'divTaxa', width: 12 },
    { header: 'Div.RT', key: 'divRT', width: 10 },
    { header: 'Div.Status', key: 'divStatus', width: 14 },
    { header: 'Alt.Taxa%', key: 'altTaxa', width: 12 },
    { header: 'Alt.RT', key: 'altRT', width: 10 },
    { header: 'Alt.Status', key: 'altStatus', width: 14 },
    { header: 'Sus.Taxa%', key: 'susTaxa', width: 12 },
    { header: 'Sus.RT', key: 'susRT', width: 10 },
    { header: 'Sus.Status', key: 'susStatus', width: 14 },
    { header: 'Idx.Orientação%', key: 'idxOrient', width: 14 },
    { header: 'Idx.Executiva%', key: 'idxExec', width: 14 },
    { header: 'Idx.Vigilância%', key: 'idxVigil', width: 14 },
];

var _PREFIXOS_EXCEL = [
    ['concentrada', 'conc'], ['seletiva', 'sel'], ['dividida', 'div'],
    ['alternada', 'alt'], ['sustentada', 'sus'],
];

// Só texto e número entram como estão. Um objeto vindo do arquivo viraria
// fórmula, link ou data na planilha; vai como o seu texto JSON.
function _valorCelula(valor) {
    if (valor === undefined || valor === null) return undefined;
    if (typeof valor === 'string') return _textoXml(valor);
    if (typeof valor === 'number') return isFinite(valor) ? valor : String(valor);
    if (typeof valor === 'object') {
        try { return _textoXml(JSON.stringify(valor)); } catch (e) { return _textoXml(String(valor)); }
    }
    return _textoXml(String(valor));
}

// Caracteres que o XML não admite (controles, U+FFFE, U+FFFF, substitutos
// soltos) deixariam o sharedStrings.xml malformado e a planilha sem abrir.
var _PROIBIDOS_XML = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

function _textoXml(texto) {
    return texto.replace(_PROIBIDOS_XML, '');
}


// Índices com uma casa, arredondados como no relatório em PDF (83.35 dá 83.4
// nos dois), para que a planilha e o laudo do mesmo paciente não divirjam.
function _umaDecimal(valor) {
    return typeof textoArredondado === 'function' ? textoArredondado(valor, 1) : valor.toFixed(1);
}

// O status como guardado; o de um teste sem medida diz também o que houve, com o rótulo
// do PDF e do painel: "PARADO (INTERROMPIDO)", "BYPASSADO (NÃO APLICADO)", e
// "CONCLUÍDO (INTERROMPIDO)" para o fim que o teste gravou depois de uma parada.
function _celulaStatus(teste) {
    var valor = _valorCelula(_statusDe(teste));
    var rotulo = rotuloSituacao(teste);
    if (rotulo === '') return valor;
    return valor === undefined || valor === '' ? rotulo : valor + ' (' + rotulo + ')';
}

function _linhaExcel(entrada) {
    if (!_eRegistro(entrada)) entrada = {};
    var linha = {
        id: _valorCelula(entrada.id),
        nome: _valorCelula(entrada.nome),
        idade: _valorCelula(entrada.idade),
        sexo: _valorCelula(entrada.sexo),
        data: _valorCelula(entrada.data),
        hora: _valorCelula(entrada.hora),
    };
    for (var i = 0; i < _PREFIXOS_EXCEL.length; i++) {
        var t = entrada[_PREFIXOS_EXCEL[i][0]];
        var p = _PREFIXOS_EXCEL[i][1];
        linha[p + 'Taxa'] = '';
        linha[p + 'RT'] = '';
        linha[p + 'Status'] = '';
        if (!_eRegistro(t)) continue;
        // As regras de leitura do painel; o 0 de uma taxa ou tempo fica como célula vazia,
        // e um teste pulado ou interrompido não tem taxa nem tempo, como no PDF.
        if (testeFoiAplicado(t)) {
            linha[p + 'Taxa'] = _valorCelula(_taxaBruta(t) || '');
            linha[p + 'RT'] = _valorCelula(_tempoBruto(t) || '');
        }
        linha[p + 'Status'] = _celulaStatus(t);
    }
    var redes = _redesDaEntrada(entrada);
    linha.idxOrient = redes.orientacao.indice === null ? '' : _umaDecimal(redes.orientacao.indice);
    linha.idxExec = redes.executiva.indice === null ? '' : _umaDecimal(redes.executiva.indice);
    var sus = entrada.sustentada;
    var taxaSus = _eRegistro(sus) && testeFoiAplicado(sus) ? _taxaBruta(sus) : null;
    linha.idxVigil = typeof taxaSus === 'number' && isFinite(taxaSus) ? _umaDecimal(taxaSus) : '';
    return linha;
}

function _montarPlanilhaHistorico(hist) {
    var livro = new ExcelJS.Workbook();
    var folha = livro.addWorksheet('QOA Resultados');
    folha.columns = _COLUNAS_EXCEL;
    var cabecalho = folha.getRow(1);
    cabecalho.font = { bold: true, color: { argb: 'FFFFFFFF' } };
    cabecalho.fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FF2E7D32' } };
    for (var i = 0; i < hist.length; i++) _formatarNumerosExcel(folha.addRow(_linhaExcel(hist[i])));
    return livro;
}

// As células guardam o valor inteiro; o formato mostra o arredondamento do relatório:
// taxas com uma casa, tempos em milissegundos inteiros.
var _FORMATO_TAXA_EXCEL = '0.0';
var _FORMATO_TEMPO_EXCEL = '0';

function _formatarNumerosExcel(linha) {
    for (var i = 0; i < _PREFIXOS_EXCEL.length; i++) {
        var p = _PREFIXOS_EXCEL[i][1];
        var taxa = linha.getCell(p + 'Taxa');
        var tempo = linha.getCell(p + 'RT');
        if (typeof taxa.value === 'number') taxa.numFmt = _FORMATO_TAXA_EXCEL;
        if (typeof tempo.value === 'number') tempo.numFmt = _FORMATO_TEMPO_EXCEL;
    }
}

var TIPO_PLANILHA = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

// Da leitura até o lado nativo ter o download da planilha, uma operação só.
function exportarExcel() {
    return emOperacaoNativa(_exportarExcel, { kind: 'export' });
}

async function _exportarExcel() {
    var hist = await _lerHistoricoOuAvisar();
    if (hist === null) return;
    if (hist.length === 0) {
        alert('Nenhum dado para exportar.');
        return;
    }
    if (typeof ExcelJS === 'undefined') {
        alert('Biblioteca ExcelJS não carregada.');
        return;
    }
    var livro = _montarPlanilhaHistorico(hist);
    var nomeArquivo = 'QOA_Resultados_' + new Date().toISOString().slice(0, 10) + '.xlsx';
    // Não espera o arquivo: a gravação termina sozinha e vira um download. A
    // operação dura até o lado nativo ter o download, pelo qual a saída do
    // programa passa então a esperar.
    emOperacaoNativa(function () {
        return livro.xlsx.writeBuffer().then(function (buffer) {
            var entregue = aguardarDownloadNativo();
            baixarArquivo(nomeArquivo, buffer, TIPO_PLANILHA);
            console.log('📥 Excel exportado: ' + hist.length + ' registros');
            return entregue;
        }).catch(function (erro) {
            console.error('❌ Erro ao exportar Excel:', erro);
        });
    }, { kind: 'export' });
}

console.log('📊 Painel de Controle QOA carregado');
inicializarInterceptadorPDF();
setTimeout(inicializarInterceptadorPDF, 2000);
document.addEventListener('DOMContentLoaded', function () { atualizarPainel(); });
