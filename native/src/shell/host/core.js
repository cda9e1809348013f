// Core part of the host object: the channel to the native side, command calls
// and the Documents folder lookup. Runs inside the shell's wrapper, which
// provides QWebChannel, __aiOrigin and the guard for our origin and main frame.
var pending = {};
var nextId = 0;
function randomToken() {
  var words = new Uint32Array(4);
  crypto.getRandomValues(words);
  return Array.prototype.map.call(words, function (w) { return ('0000000' + w.toString(16)).slice(-8); }).join('');
}
// Names this document to the native side: every call carries it and every
// answer echoes it, so an answer meant for the document before a reload is
// never taken for one of ours that happens to have the same number.
var documentToken = randomToken();
// Taken now, before the page's own scripts could replace them.
var Xhr = window.XMLHttpRequest;
var answerBase = location.protocol + '//' + location.host + '/__nativo/';

// Calls sent and not yet answered, and operations of the page (core.hold) not
// yet settled. Before the program ends the native side asks for this count and
// waits until it is 0, so no write the page has sent, or is still on its way to
// sending, is left behind.
var commandsOpen = 0;
Object.defineProperty(window, '__nativoPendentes', {
  value: function () { return commandsOpen; },
});
function counted(promise) {
  commandsOpen++;
  var done = function () { commandsOpen--; };
  promise.then(done, done);
  return promise;
}

function settle(id, ok, value) {
  var entry = pending[id];
  if (!entry) return;
  delete pending[id];
  if (ok) entry.resolve(value);
  else entry.reject(value);
}

// What a read gives when the page could not take the file's text whole.
var READ_NOT_WHOLE = 'Erro ao ler: the file did not reach the page whole';

// A large answer waits natively under a one-time ticket and comes as plain
// text of `length` UTF-16 units. A text that arrives shorter (a string too long
// for the page comes as an empty one) is never taken for the answer.
function fetchAnswer(id, ok, ticket, length) {
  var lost = pending[id].command === 'ler_arquivo' ? READ_NOT_WHOLE : 'host answer lost';
  var xhr = new Xhr();
  xhr.open('GET', answerBase + ticket);
  // Decoded as it arrives; the native side doubles a leading byte-order mark,
  // since the decoder takes one away.
  xhr.overrideMimeType('text/plain; charset=utf-8');
  xhr.onload = function () {
    var text = xhr.responseText;
    if (text.length === length) settle(id, ok, text);
    else settle(id, false, lost);
  };
  xhr.onerror = function () { settle(id, false, lost); };
  xhr.send();
}

// Large arguments do not go through the channel's JSON: the call names them
// and the native side takes them from here at once, by the call's ticket, as
// UTF-8 bytes (a half of a surrogate pair becomes U+FFFD, as it does on the way
// through JSON). They come in pieces: the transport carries a few megabytes at a
// time many times faster than tens of them in one message, and the page gets
// its thread back between two pieces.
var LARGE_CHARS = 65536;
var PIECE_CHARS = 1 << 21;
var uploads = {};
var utf8Encoder = new TextEncoder();
function isHighSurrogate(unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
// Each call gives the next piece, [index of the text, its next bytes, true
// when it is the last piece of all], or null when nothing is held under the ticket.
Object.defineProperty(window, '__nativoEnvio', {
  value: function (ticket) {
    var upload = uploads[ticket];
    if (!upload) return null;
    var text = upload.texts[upload.at];
    var end = Math.min(text.length, upload.from + PIECE_CHARS);
    // A surrogate pair stays in one piece: cut in two, each half would become U+FFFD.
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end--;
    // Three bytes at most for each UTF-16 unit.
    if (!upload.buffer) upload.buffer = new Uint8Array(3 * PIECE_CHARS);
    var written = utf8Encoder.encodeInto(text.slice(upload.from, end), upload.buffer).written;
    var piece = [upload.at, upload.buffer.slice(0, written), false];
    upload.from = end;
    while (upload.at < upload.texts.length && upload.from >= upload.texts[upload.at].length) {
      upload.at++;
      upload.from = 0;
    }
    if (upload.at === upload.texts.length) {
      delete uploads[ticket];
      piece[2] = true;
    }
    return piece;
  },
});

// The arguments as JSON, with their large text members kept apart so they are
// neither escaped here nor read back natively. Only for a plain object, whose
// JSON is exactly its own enumerable members.
function splitArguments(args) {
  var proto = args !== null && typeof args === 'object' ? Object.getPrototypeOf(args) : undefined;
  if ((proto !== Object.prototype && proto !== null) || 'toJSON' in args) return null;
  var keys = Object.keys(args);
  var rest = Object.create(null);  // so a member named __proto__ stays a member
  var texts = [];
  for (var i = 0; i < keys.length; i++) {
    var value = args[keys[i]];
    if (typeof value === 'string' && value.length >= LARGE_CHARS) texts.push(keys[i], value);
    else rest[keys[i]] = value;
  }
  return texts.length ? { rest: rest, texts: texts } : null;
}

// The program's end, and downloads taken natively, as the native side tells them.
var leavingNow = false;
var leavingWaiters = [];
function heardLeaving() {
  if (leavingNow) return;
  leavingNow = true;
  leavingWaiters.splice(0).forEach(function (resolve) { resolve(); });
}
var downloadWaiters = [];

var bridgeObject = null;  // once the channel is up, so a message can leave at once
var bridgeReady = new Promise(function (resolve) {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.host;
    bridgeObject = bridge;
    if (bridge.leaving) heardLeaving();
    bridge.leaving_changed.connect(function () { if (bridge.leaving) heardLeaving(); });
    // Each download taken ends the oldest wait for one: the page starts them in turn.
    bridge.download_taken.connect(function () {
      var next = downloadWaiters.shift();
      if (next) next(true);
    });
    bridge.replied.connect(function (token, id, ok, valueJson) {
      if (token !== documentToken || !pending[id]) return;
      settle(id, ok, JSON.parse(valueJson)[0]);
    });
    bridge.answered.connect(function (token, id, ok, text, ticket, length) {
      if (token !== documentToken || !pending[id]) return;
      if (ticket) fetchAnswer(id, ok, ticket, length);
      else settle(id, ok, text);
    });
    resolve(bridge);
  });
});

// `command`: the page command's name, or null for a call of a shell facility.
function track(send, command) {
  return bridgeReady.then(function (bridge) {
    return new Promise(function (resolve, reject) {
      var id = ++nextId;
      pending[id] = { resolve: resolve, reject: reject, command: command };
      send(bridge, id);
    });
  });
}

// Calls one native operation; the promise settles with the native answer.
function hostCall(facility, operation, args) {
  var argsJson;
  try {
    argsJson = JSON.stringify(args === undefined ? null : args);
  } catch (err) {
    return Promise.reject(String(err && err.message ? err.message : err));
  }
  return counted(track(function (bridge, id) {
    bridge.call(documentToken, id, facility, operation, argsJson === undefined ? 'null' : argsJson);
  }, null));
}

// Sends at once when the channel is up: a message still waiting for it could
// be lost with the page, and one about an operation must be known natively.
function toBridge(send) {
  if (bridgeObject) send(bridgeObject);
  else bridgeReady.then(send);
}

// How long a wait for the native side to take a download lasts at most.
var DOWNLOAD_WAIT_MS = 10000;
var nextOperation = 0;

function isRawBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

var host = {
  config: Object.freeze({ aiOrigin: __aiOrigin }),
  core: {
    invoke: function (cmd, args) {
      var name = String(cmd);
      if (isRawBytes(args)) {
        return counted(track(function (bridge, id) { bridge.invoke(documentToken, id, name, '', true, '', []); }, name));
      }
      var json;
      var split = null;
      try {
        split = splitArguments(args);
        json = JSON.stringify(split ? split.rest : args === undefined ? {} : args);
      } catch (err) {
        return Promise.reject(String(err && err.message ? err.message : err));
      }
      if (json === undefined) json = 'null';
      if (!split && json.length < LARGE_CHARS) {
        return counted(track(function (bridge, id) { bridge.invoke(documentToken, id, name, json, false, '', []); }, name));
      }
      // The small members travel in the call, so the native side knows what a
      // lost command would have written; the JSON itself is taken when large.
      var callJson = json.length < LARGE_CHARS ? json : '';
      var names = [];
      var texts = callJson ? [] : [json];
      for (var i = 0; split && i < split.texts.length; i += 2) {
        names.push(split.texts[i]);
        texts.push(split.texts[i + 1]);
      }
      return counted(track(function (bridge, id) {
        var ticket = randomToken();
        uploads[ticket] = { texts: texts, at: 0, from: 0, buffer: null };
        bridge.invoke(documentToken, id, name, callJson, false, ticket, names);
      }, name));
    },
    // Counts `operation` (a promise) as pending until it settles, so the
    // program's end waits for a flow of the page between its calls too.
    // `what` ({ kind, patient }) names it natively from its start: should the
    // page go before it settles, the program says which was not completed.
    hold: function (operation, what) {
      var id = ++nextOperation;
      var kind = what && what.kind ? String(what.kind) : '';
      var patient = what && what.patient ? String(what.patient) : '';
      toBridge(function (bridge) { bridge.begin_operation(documentToken, id, kind, patient); });
      var end = function () { toBridge(function (bridge) { bridge.end_operation(documentToken, id); }); };
      counted(Promise.resolve(operation)).then(end, end);
      return operation;
    },
    // Resolves once the program is on its way out.
    whenLeaving: function () {
      return new Promise(function (resolve) {
        if (leavingNow) resolve();
        else leavingWaiters.push(resolve);
      });
    },
    // Call before starting a download: resolves with true once the native side
    // has taken it (the program's end then waits for it), or false after a while.
    expectDownload: function () {
      return new Promise(function (resolve) {
        var settle = function (taken) {
          var at = downloadWaiters.indexOf(settle);
          if (at >= 0) downloadWaiters.splice(at, 1);
          resolve(taken);
        };
        downloadWaiters.push(settle);
        setTimeout(function () { settle(false); }, DOWNLOAD_WAIT_MS);
      });
    },
    // The operations that the page before this one left open when it went
    // (a crash, its renderer killed, a reload), each { kind, patient }; given once.
    interrupted: function () {
      return bridgeReady.then(function (bridge) {
        return new Promise(function (resolve) {
          bridge.take_interrupted(documentToken, function (json) {
            try { resolve(JSON.parse(json)); } catch (e) { resolve([]); }
          });
        });
      });
    },
  },
  path: {
    documentDir: function () {
      return hostCall('path', 'documentDir', null);
    },
  },
};
window.__NATIVO__ = host;
