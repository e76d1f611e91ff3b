#!/usr/bin/env bash
# CI stage: makes the packages and uses them as a user would. The Debian
# package is unpacked (not installed) and must hold the programs, the man
# pages, the guide and the examples; its tsn2midi converts every example to
# the same bytes as the tested build, and the banner and man pages name the
# guide where the package puts it. The same for the Windows zip under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./build.sh package
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target tsn2midi >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "ci_package: $*" >&2
    exit 1
}
# has <folder> <relative paths...>: every one is in the unpacked package.
has() {
    local dir=$1 f
    shift
    for f in "$@"; do
        [ -e "$dir/$f" ] || fail "the package lacks $f"
    done
}
# same_examples <folder of examples> <command...>: the command converts each
# example in a folder of its own to the bytes build/tsn2midi writes.
same_examples() {
    local examples=$1 score name
    shift
    for score in "$examples"/*.tsn; do
        name=$(basename "$score" .tsn)
        mkdir -p "$work/packaged/$name" "$work/built/$name"
        cp "$score" "$work/packaged/$name/"
        cp "$score" "$work/built/$name/"
        (cd "$work/packaged/$name" && "$@" "$name" >/dev/null) ||
            fail "the packaged program failed on $name"
        (cd "$work/built/$name" && "$root/build/tsn2midi" "$name" >/dev/null)
        cmp "$work/packaged/$name/$name.mid" "$work/built/$name/$name.mid" ||
            fail "the packaged program writes other bytes for $name"
    done
    rm -rf "$work/packaged" "$work/built"
}

deb=$(ls build-package/*.deb)
dpkg-deb -x "$deb" "$work/deb"
has "$work/deb" usr/bin/tsn2midi usr/bin/mididump usr/bin/midi2tsn usr/bin/tsnfmt usr/bin/tsn2xml usr/bin/tsn-ls usr/share/man/man1/tsn2midi.1 \
    usr/share/man/man1/mididump.1 usr/share/man/man1/tsnfmt.1 usr/share/man/man1/tsn-ls.1 usr/share/man/man1/tsn2xml.1 \
    usr/share/doc/tsn2midi/README.md usr/share/doc/tsn2midi/docs/tsn.md usr/share/doc/tsn2midi/docs/tsn2xml.md \
    usr/share/doc/tsn2midi/examples/ode-to-joy.tsn
same_examples "$work/deb/usr/share/doc/tsn2midi/examples" "$work/deb/usr/bin/tsn2midi"
python3 tests/tools/tsn-ls/lsp_e2e_test.py "$work/deb/usr/bin/tsn-ls" >/dev/null 2>&1 ||
    fail "the packaged language server does not answer as it should"
guide=/usr/share/doc/tsn2midi/docs/tsn.md
# Unpacked (not installed), the program names the guide unpacked with it.
"$work/deb/usr/bin/tsn2midi" | grep -qxF "$work/deb$guide" || fail "the packaged banner does not name $work/deb$guide"
grep -qF "$guide" "$work/deb/usr/share/man/man1/tsn2midi.1" || fail "the man page does not name $guide"
echo "ci_package: $deb holds the programs, man pages, guide and examples, and converts them"

zip=$(ls build-package/*.zip)
if ! command -v wine >/dev/null || [ ! -e /usr/lib/wine/wine64 ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wine wine64 >/dev/null
    else
        fail "Wine is needed to try the Windows zip: sudo apt-get install -y wine wine64"
    fi
fi
python3 -m zipfile -e "$zip" "$work/zip"
top="$work/zip/$(basename "$zip" .zip)"
has "$top" tsn2midi.exe mididump.exe midi2tsn.exe tsnfmt.exe tsn2xml.exe tsn-ls.exe man/tsn2midi.1 man/tsn2xml.1 README.md docs/tsn.md \
    examples/ode-to-joy.tsn
export WINEPREFIX="$work/wine" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true
same_examples "$top/examples" wine "$top/tsn2midi.exe"
# Unpacked anywhere, the program names the guide in docs beside it.
wine "$top/tsn2midi.exe" 2>/dev/null | tr -d '\r' | grep -qE '^[A-Za-z]:.*\\docs\\tsn\.md$' ||
    fail "the zip's banner does not name the guide in docs beside the program"
WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
echo "ci_package: $zip holds the programs, man pages, guide and examples, and converts them"
