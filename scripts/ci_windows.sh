#!/usr/bin/env bash
# CI stage: the Windows programs, cross-built with mingw-w64, run under Wine
# and must give the same MIDI bytes, printed text and exit status as the
# Linux build (scripts/windows_compare.py says which scores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./build.sh tools wine
./build.sh windows
cmake -S "$root" -B build -DTSN_TESTS=ON >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target tsn2midi mididump tsn2xml

work=$(mktemp -d)
trap 'WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
# A fresh prefix once, so that its set-up messages stay out of the runs.
wineboot -i >/dev/null 2>&1 || wine cmd /c exit >/dev/null 2>&1 || true
scripts/windows_compare.py build build-windows "$work/compare" --count 300
# The language server speaks the protocol's bytes untranslated on Windows too.
python3 tests/tools/tsn-ls/lsp_e2e_test.py "wine build-windows/tsn-ls.exe"
# The sheet music of every example, byte for byte as on Linux.
mkdir -p "$work/xml"
for score in examples/*.tsn; do
    name=$(basename "$score" .tsn)
    cp "$score" "$work/xml/"
    (cd "$work/xml" && "$root/build/tsn2xml" -o "$name.linux.musicxml" "$name" >/dev/null &&
        wine "$root/build-windows/tsn2xml.exe" "$name" >/dev/null 2>&1)
    cmp "$work/xml/$name.musicxml" "$work/xml/$name.linux.musicxml" ||
        { echo "ci_windows: tsn2xml.exe writes other sheet music for $name" >&2; exit 1; }
done
