// Debian's Chromium, started the way this closed machine needs it: no sandbox
// as root, and none of the background traffic that a closed network refuses.
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

function chromiumLaunchOptions() {
  return {
    executablePath: CHROMIUM,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--autoplay-policy=no-user-gesture-required',
    ],
  };
}

module.exports = { CHROMIUM, chromiumLaunchOptions };
