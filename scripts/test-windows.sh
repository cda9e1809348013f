#!/usr/bin/env bash
# Builds the Qt-free native core for 64-bit Windows (MinGW-w64, into build-windows/)
# with its GoogleTest tests and the executable's resource script, then runs the tests
# under Wine in a prefix of their own (build-windows/wineprefix), headless.
#   scripts/test-windows.sh [--xml FILE] [gtest options...]
# --xml also writes GoogleTest's XML report to FILE (./test reads it for its summary).
# JOBS=N limits the build to N parallel jobs (default: one per core).
# The output ends with GoogleTest's own summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

xml=""
if [ "${1:-}" = "--xml" ]; then
  xml=$(realpath -m "$2")
  shift 2
fi

build=build-windows
cmake -S native/cmake/windows -B "$build" -DCMAKE_BUILD_TYPE=Release -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$root/native/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" 2>&1 | grep -vE '^\[ *[0-9]+%\]|^-- ' || true
test "${PIPESTATUS[0]}" -eq 0

# Wine: no display, no debug chatter, no offer to install Mono or Gecko.
export WINEPREFIX="$root/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME
# Wine links the profile's Desktop and Documents into $HOME: a home of its own keeps
# the tests away from the real one.
export HOME="$root/$build/home"
mkdir -p "$HOME"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

if [ ! -f "$WINEPREFIX/.qoa-own-home" ]; then
  rm -rf "$WINEPREFIX"  # one made before its home was its own
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix (once)"
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot --init >"$root/$build/wineboot.log" 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.qoa-own-home"
fi

# A second drive and a network share for the path tests: Wine maps Q: to a folder
# and \\qoa-srv\share to dosdevices/unc/qoa-srv/share.
mkdir -p "$root/$build/drive-q" "$root/$build/unc-share"
ln -sfn "$root/$build/drive-q" "$WINEPREFIX/dosdevices/q:"
rm -rf "$WINEPREFIX/dosdevices/unc/qoa-srv"
mkdir -p "$WINEPREFIX/dosdevices/unc/qoa-srv"
ln -sfn "$root/$build/unc-share" "$WINEPREFIX/dosdevices/unc/qoa-srv/share"

args=()
[ -n "$xml" ] && mkdir -p "$(dirname "$xml")" && args+=("--gtest_output=xml:Z:${xml//\//\\}")
status=0
(cd "$build" && "$wine" qoa_core_tests.exe "${args[@]}" "$@") 2>"$root/$build/wine-stderr.log" \
  | tee "$root/$build/test-output.log" || status=$?
wineserver -k 2>/dev/null || true
# Wine's own messages matter only when the program died before its summary.
if [ $status -ne 0 ] && ! grep -q '^\[==========\] .* ran\.' "$root/$build/test-output.log"; then
  echo "-- the test program ended early; Wine's messages:"
  tail -n 20 "$root/$build/wine-stderr.log"
fi
exit $status
