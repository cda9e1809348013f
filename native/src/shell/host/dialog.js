// Dialog part: the save-file dialog and the native two-button boxes.
function dialogOptions(options) {
  if (typeof options === 'string') return { title: options };
  return options && typeof options === 'object' ? options : {};
}
host.dialog = {
  save: function (options) {
    return hostCall('dialog', 'save', dialogOptions(options));
  },
  message: function (message, options) {
    return hostCall('dialog', 'message', { message: String(message), options: dialogOptions(options) });
  },
  confirm: function (message, options) {
    return hostCall('dialog', 'confirm', { message: String(message), options: dialogOptions(options) });
  },
  ask: function (message, options) {
    return hostCall('dialog', 'ask', { message: String(message), options: dialogOptions(options) });
  },
};
