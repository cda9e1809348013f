// File-system part: whole-file reads and writes inside the Desktop scope.
host.fs = {
  readTextFile: function (path) {
    return hostCall('fs', 'readTextFile', { path: String(path) });
  },
  writeTextFile: function (path, contents) {
    return hostCall('fs', 'writeTextFile', { path: String(path), contents: String(contents) });
  },
  exists: function (path) {
    return hostCall('fs', 'exists', { path: String(path) });
  },
};
