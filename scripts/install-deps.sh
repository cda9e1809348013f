#!/usr/bin/env bash
# Installs what the build and the tests need and is not on the machine yet:
# Debian packages (Qt 6 WebEngine, brotli, gperf, Chromium, poppler, the fonts
# the page asks for: Arial-compatible Liberation and colour emoji; the PDF's
# fallback fonts: Noto Sans, Noto Sans Arabic and Hebrew, WenQuanYi Micro Hei
# for Chinese, Japanese and Korean; MinGW-w64 and
# Wine for the Windows build of the core) and the
# npm packages pinned in package-lock.json. Safe to run again: it only
# installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-tools-dev qt6-translations-l10n
  libqt6webenginecore6-bin libgl-dev
  libbrotli-dev brotli gperf nlohmann-json3-dev
  libgtest-dev googletest
  chromium fontconfig poppler-utils xvfb xauth libx11-dev libxtst6 xdotool
  fonts-liberation2 fonts-noto-color-emoji fonts-noto-core fonts-wqy-microhei
  g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# Node.js may come from another source than Debian's; only ask for it when absent.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages: reinstall only when the lock file changed since the last install.
stamp=node_modules/.lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "Installing npm packages"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
