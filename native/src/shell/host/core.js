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

function settle(id, ok, value) {
  var entry = pending[id];
  if (!entry) return;
  delete pending[id];
  if (ok) entry.resolve(value);
  else entry.reject(value);
}

// A large answer waits natively under a one-time ticket and comes as plain text.
function fetchAnswer(id, ok, ticket) {
  var xhr = new Xhr();
  xhr.open('GET', answerBase + ticket);
  // Decoded as it arrives; the native side doubles a leading byte-order mark,
  // since the decoder takes one away.
  xhr.overrideMimeType('text/plain; charset=utf-8');
  xhr.onload = function () { settle(id, ok, xhr.responseText); };
  xhr.onerror = function () { settle(id, false, 'host answer lost'); };
  xhr.send();
}

// Large arguments do not go through the channel's JSON: the native side takes
// them from here, once, by their ticket, as UTF-8 bytes (a half of a surrogate
// pair becomes U+FFFD, as it does on the way through JSON).
var LARGE_CHARS = 65536;
var uploads = {};
var utf8Encoder = new TextEncoder();
Object.defineProperty(window, '__nativoEnvio', {
  value: function (ticket) {
    var upload = uploads[ticket];
    delete uploads[ticket];
    if (!upload) return null;
    var parts = [utf8Encoder.encode(upload.json)];
    for (var i = 0; i < upload.texts.length; i += 2) parts.push(upload.texts[i], utf8Encoder.encode(upload.texts[i + 1]));
    return parts;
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

var bridgeReady = new Promise(function (resolve) {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.host;
    bridge.replied.connect(function (token, id, ok, valueJson) {
      if (token !== documentToken || !pending[id]) return;
      settle(id, ok, JSON.parse(valueJson)[0]);
    });
    bridge.answered.connect(function (token, id, ok, text, ticket) {
      if (token !== documentToken || !pending[id]) return;
      if (ticket) fetchAnswer(id, ok, ticket);
      else settle(id, ok, text);
    });
    resolve(bridge);
  });
});

function track(send) {
  return bridgeReady.then(function (bridge) {
    return new Promise(function (resolve, reject) {
      var id = ++nextId;
      pending[id] = { resolve: resolve, reject: reject };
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
  return track(function (bridge, id) {
    bridge.call(documentToken, id, facility, operation, argsJson === undefined ? 'null' : argsJson);
  });
}

function isRawBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

var host = {
  config: Object.freeze({ aiOrigin: __aiOrigin }),
  core: {
    invoke: function (cmd, args) {
      var name = String(cmd);
      if (isRawBytes(args)) {
        return track(function (bridge, id) { bridge.invoke(documentToken, id, name, '', true, ''); });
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
      var upload = split || json.length >= LARGE_CHARS ? { json: json, texts: split ? split.texts : [] } : null;
      return track(function (bridge, id) {
        if (!upload) return bridge.invoke(documentToken, id, name, json, false, '');
        var ticket = randomToken();
        uploads[ticket] = upload;
        bridge.invoke(documentToken, id, name, '', false, ticket);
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
