#!/usr/bin/env bash
# Packs the converter's npm package (packages/tsn2midi) with the
# WebAssembly module of a web build and the page's binding of it:
#   scripts/npm_package.sh [<wasm dir> [<out dir>]]
# (default build-web/wasm, as ./build.sh web makes it, and build-web/);
# prints the path of the .tgz.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
wasm=${1:-build-web/wasm}
out=${2:-build-web}
[ -f "$wasm/tsn.js" ] && [ -f "$wasm/tsn.wasm" ] || {
    echo "npm_package: no $wasm/tsn.js and tsn.wasm: run ./build.sh web first" >&2
    exit 1
}
stage="$out/npm/tsn2midi"
rm -rf "$stage"
mkdir -p "$stage"
cp packages/tsn2midi/package.json packages/tsn2midi/index.js packages/tsn2midi/index.d.ts \
    packages/tsn2midi/README.md web/src/module.js web/src/limits.js "$stage/"
# The module is a CommonJS script; the package is ES modules.
cp "$wasm/tsn.js" "$stage/tsn.cjs"
cp "$wasm/tsn.wasm" "$stage/"
(cd "$stage" && npm pack --silent --pack-destination "$root/$out" >/dev/null)
echo "$root/$out/tsn2midi-$(node -p "require('./packages/tsn2midi/package.json').version").tgz"
