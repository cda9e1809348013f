#!/usr/bin/env bash
# Configures and builds the native project into build/ (executable: build/qoa).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S native -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -Wno-dev >/dev/null
cmake --build build -j"$(nproc)" 2>&1 | grep -vE '^\[ *[0-9]+%\]|^-- ' || true
test "${PIPESTATUS[0]}" -eq 0
