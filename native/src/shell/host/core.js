// Core part of the host object: the channel to the native side, command calls
// and the Documents folder lookup. Runs inside the shell's wrapper, which
// provides QWebChannel, __aiOrigin and the guard for our origin and main frame.
var pending = {};
var nextId = 0;
var bridgeReady = new Promise(function (resolve) {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.host;
    bridge.replied.connect(function (id, ok, valueJson) {
      var entry = pending[id];
      if (!entry) return;
      delete pending[id];
      var value = JSON.parse(valueJson)[0];
      if (ok) entry.resolve(value);
      else entry.reject(value);
    });
    resolve(bridge);
  });
});

// Calls one native operation; the promise settles with the native answer.
function hostCall(facility, operation, args) {
  var argsJson;
  try {
    argsJson = JSON.stringify(args === undefined ? null : args);
  } catch (err) {
    return Promise.reject(String(err && err.message ? err.message : err));
  }
  return bridgeReady.then(function (bridge) {
    return new Promise(function (resolve, reject) {
      var id = ++nextId;
      pending[id] = { resolve: resolve, reject: reject };
      bridge.call(id, facility, operation, argsJson === undefined ? 'null' : argsJson);
    });
  });
}

function isRawBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

var host = {
  config: Object.freeze({ aiOrigin: __aiOrigin }),
  core: {
    invoke: function (cmd, args) {
      if (isRawBytes(args)) return hostCall('core', 'invoke', { cmd: String(cmd), bytes: true });
      var json;
      try {
        json = JSON.stringify(args === undefined ? {} : args);
      } catch (err) {
        return Promise.reject(String(err && err.message ? err.message : err));
      }
      return hostCall('core', 'invoke', { cmd: String(cmd), args: json === undefined ? 'null' : json });
    },
  },
  path: {
    documentDir: function () {
      return hostCall('path', 'documentDir', null);
    },
  },
};
window.__NATIVO__ = host;
