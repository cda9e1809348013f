// Updater part: configured natively (endpoint and public key); the page is
// offered nothing, so nothing ever starts an update check.
host.updater = Object.freeze({});
