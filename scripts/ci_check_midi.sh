#!/usr/bin/env bash
# Checks every MIDI file that the tests and the examples wrote with a reader
# that is not ours (mido), and with our own lint (mididump --check). Fails
# when any file is rejected, and when the check cannot run.
set -euo pipefail
cd "$(dirname "$0")/.."
archive=${1:-build/midi-archive}
py=/usr/bin/python3
if ! "$py" -c 'import mido' 2>/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y -qq python3-mido >/dev/null || { apt-get update -qq && apt-get install -y -qq python3-mido >/dev/null; }
    else
        echo "please install: sudo apt-get install -y python3-mido" >&2
        exit 1
    fi
fi
mkdir -p "$archive"
# The examples, converted afresh.
for score in examples/*.tsn; do
    [ -e "$score" ] || continue
    name=$(basename "$score" .tsn)
    tmp=$(mktemp -d)
    cp "$score" "$tmp/"
    (cd "$tmp" && "$OLDPWD/build/tsn2midi" "$name" >/dev/null)
    cp "$tmp/$name.mid" "$archive/example-$name.mid"
    rm -rf "$tmp"
done
count=$(find "$archive" -name '*.mid' | wc -l)
if [ "$count" -eq 0 ]; then
    echo "ci_check_midi: no MIDI files to check" >&2
    exit 1
fi
"$py" scripts/check_midi.py "$archive"
failed=0
for f in "$archive"/*.mid; do
    if ! build/mididump --check "$f" >/dev/null; then
        echo "mididump --check rejects $f" >&2
        build/mididump --check "$f" >&2 || true
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 1
echo "mididump --check: $count files clean"
