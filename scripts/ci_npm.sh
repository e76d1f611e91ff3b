#!/usr/bin/env bash
# CI stage: the converter's npm package, packed from the WebAssembly module
# of the web build (scripts/ci_web.sh builds it first), installed from its
# .tgz into a fresh folder and called from node; its MIDI bytes must be
# those of build/tsn2midi for the same score.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
[ -f build-web/wasm/tsn.wasm ] || ./build.sh web
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target tsn2midi >/dev/null
package=$(scripts/npm_package.sh build-web/wasm build-web)
TSN_PACKAGE="$package" TSN2MIDI="$root/build/tsn2midi" node --test packages/tsn2midi/test/
echo "ci_npm: $package installs and converts as tsn2midi does"
