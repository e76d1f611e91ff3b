#!/usr/bin/env bash
# midi2tsn round trip on a fresh set of scores: the examples, the guide's
# scores, the fuzz seeds and 1500 random pieces (scripts/corpus.py make).
# Every score that tsn2midi converts must come back through midi2tsn and
# tsn2midi with the same notes; files of another program (mido) too.
# Needs build/ from ./build.sh test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
for program in tsn2midi midi2tsn; do
    if [ ! -x "$build/$program" ]; then
        echo "ci_midi2tsn_roundtrip: $build/$program is missing; run ./build.sh test first" >&2
        exit 1
    fi
done
scores=$(mktemp -d)
trap 'rm -rf "$scores"' EXIT
python3 "$root/scripts/corpus.py" make "$scores" --count 1500 --seed 18 --tokens 0 >/dev/null
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
python3 "$root/scripts/midi2tsn_roundtrip.py" "$build" "$scores" --jobs "$jobs"
/usr/bin/python3 "$root/scripts/midi2tsn_other_program_test.py" "$build"
