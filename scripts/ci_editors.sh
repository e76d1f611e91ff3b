#!/usr/bin/env bash
# CI stage: the editor packages. The VS Code extension's npm packages come
# from its lockfile; its tests drive the built tsn-ls with the protocol
# library of VS Code's client, and the .vsix it packs must hold the grammar,
# the language configuration, the client and its runtime packages.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target tsn-ls >/dev/null
cd editors/vscode
npm ci --no-audit --no-fund --loglevel=error
TSN_LS="$root/build/tsn-ls" node --test test/
rm -f tsn.vsix
npm run --silent package >/dev/null
listing=$(python3 -m zipfile -l tsn.vsix)
for f in extension/package.json extension/extension.js extension/playground.js \
    extension/language-configuration.json extension/syntaxes/tsn.tmLanguage.json \
    extension/node_modules/vscode-languageclient/node.js; do
    grep -qF "$f" <<<"$listing" || { echo "ci_editors: tsn.vsix lacks $f" >&2; exit 1; }
done
echo "ci_editors: the extension's tests pass and tsn.vsix holds the extension"
