#!/usr/bin/env bash
# The browser playground: build it and drive it in headless Chromium,
# comparing what it shows, plays and downloads with the command line's output.
set -euo pipefail
cd "$(dirname "$0")/.."
./build.sh web
cmake -S . -B build -DTSN_TESTS=ON >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target tsn2midi mididump midi2tsn
# The converter module on its own, then the page around it.
node --test tests/wasm/
cd web
node --test --test-concurrency=1 test/
