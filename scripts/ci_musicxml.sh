#!/usr/bin/env bash
# CI stage: tsn2xml's sheet music read by programs that are not ours. Every
# example, every guide score and 300 random scores must validate against the
# MusicXML 4.0 schema (xmllint); LilyPond (musicxml2ly, lilypond) must
# engrave every example; MuseScore 3 (headless) must import the examples,
# the guide's scores and 300 random pieces and play the notes tsn2midi plays
# (scripts/musicxml_check.py says what is compared).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
need() {
    local program=$1 package=$2
    command -v "$program" >/dev/null && return 0
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null ||
            { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null; }
    else
        echo "ci_musicxml: please install $package" >&2
        exit 1
    fi
}
need xmllint libxml2-utils
need lilypond lilypond
need musicxml2ly lilypond
need mscore3 musescore3
if ! /usr/bin/python3 -c "import mido" 2>/dev/null; then
    if [ "$(id -u)" = 0 ]; then apt-get install -y -qq python3-mido >/dev/null; else echo "ci_musicxml: please install python3-mido" >&2; exit 1; fi
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B build -DTSN_TESTS=ON >/dev/null
cmake --build build -j "$jobs" --target tsn2midi tsn2xml
scores=$(mktemp -d)
trap 'rm -rf "$scores"' EXIT
python3 scripts/corpus.py make "$scores/all" --count 300 --seed 27 --tokens 0 >/dev/null
python3 scripts/musicxml_check.py build examples "$scores/all" --guide docs/tsn.md --jobs "$jobs"
python3 scripts/musicxml_check.py build examples --lilypond --jobs "$jobs"
# MuseScore on the examples and the guide's scores (its own playback rules
# compared loosely, see the script) and on 300 random pieces of plain music
# (notes, rests, chords, dots, ties, tuplets, keys, meters, drums), compared
# note for note.
/usr/bin/python3 scripts/musicxml_check.py build examples --guide docs/tsn.md --pieces 300 \
    --mscore --jobs "$jobs"
