#!/usr/bin/env bash
# CI stage: tsn2xml's sheet music read by programs that are not ours. Every
# example, every guide score and 300 random scores must validate against the
# MusicXML 4.0 schema (xmllint); LilyPond (musicxml2ly, lilypond) must
# engrave every example; MuseScore 3 (headless) must import the examples,
# the guide's scores and 200 random pieces and play the notes tsn2midi plays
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
        echo "ci-musicxml: please install $package" >&2
        exit 1
    fi
}
need xmllint libxml2-utils
need lilypond lilypond
need musicxml2ly lilypond
need mscore3 musescore3
if ! /usr/bin/python3 -c "import mido" 2>/dev/null; then
    if [ "$(id -u)" = 0 ]; then apt-get install -y -qq python3-mido >/dev/null; else echo "ci-musicxml: please install python3-mido" >&2; exit 1; fi
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B build -DTSN_TESTS=ON >/dev/null
cmake --build build -j "$jobs" --target tsn2midi tsn2xml
scores=$(mktemp -d)
trap 'rm -rf "$scores"' EXIT
python3 scripts/corpus.py make "$scores/all" --count 600 --seed 27 --tokens 0 >/dev/null
mkdir "$scores/rand"
# MuseScore's own playback rules (ornaments, cue notes, stretched time,
# bends) are compared loosely on the examples and the guide's scores; the
# random pieces are those without them, compared note for note.
grep -L -E '\\(trill|mord|turn|grace|trem|cue|accel|rit|accelBegin|ritBegin|fermata|alter|swing|chords)\b' \
    "$scores"/all/rand-*.tsn | head -200 | xargs -r cp -t "$scores/rand"
python3 scripts/musicxml_check.py build examples "$scores/all" --guide docs/tsn.md --jobs "$jobs"
python3 scripts/musicxml_check.py build examples --lilypond --jobs "$jobs"
/usr/bin/python3 scripts/musicxml_check.py build examples "$scores/rand" --guide docs/tsn.md \
    --mscore --jobs "$jobs"
