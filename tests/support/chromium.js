// Debian's Chromium, started the way this closed machine needs it: no sandbox
// as root, and none of the background traffic that a closed network refuses.
// The page is served from http://qoa.test while local fakes (the AI service)
// listen on 127.0.0.1: Chromium's private-network checks would refuse that.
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
      '--disable-features=BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights,LocalNetworkAccessChecks',
    ],
  };
}

module.exports = { CHROMIUM, chromiumLaunchOptions };
