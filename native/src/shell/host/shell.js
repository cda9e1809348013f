// Shell part: hands web, mail and telephone addresses to the system, and turns
// a click on a link that would open a new window into such a call.
host.shell = {
  open: function (address) {
    return hostCall('shell', 'open', { address: String(address) });
  },
};
document.addEventListener('click', function (event) {
  var link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
  if (!link || link.target !== '_blank' || event.defaultPrevented) return;
  event.preventDefault();
  host.shell.open(link.href).catch(function () {});
}, true);
