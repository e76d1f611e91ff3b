#!/usr/bin/env bash
# Runs every fuzz target built in <build-dir> for <seconds> seconds on its
# seed corpus (fuzz/<target>/seeds, read only) and a working corpus in the
# build directory, with the target's dictionary. A crash, a leak, a
# sanitizer report, an exhausted memory limit or a time-out makes the script
# fail. FUZZ_JOBS=n runs n processes per target (libFuzzer's fork mode).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
jobs=${FUZZ_JOBS:-1}
status=0
found=0
cd "$build" # libFuzzer leaves its worker logs in the working directory
for target in "$build"/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target")
    seeds="$here/$name/seeds"
    work="$build/fuzz-corpus/$name"
    log="$build/fuzz-$name.log"
    mkdir -p "$work" "$build/fuzz-artifacts"
    # A target may ask for longer inputs (the scanner's fatal token length is
    # 16383) in fuzz/<target>/max_len.
    max_len=8192
    [ -f "$here/$name/max_len" ] && max_len=$(cat "$here/$name/max_len")
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len="$max_len"
        -artifact_prefix="$build/fuzz-artifacts/$name-" -print_final_stats=1)
    [ -f "$here/$name/dict" ] && options+=(-dict="$here/$name/dict")
    if [ "$jobs" -gt 1 ]; then
        options+=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
    fi
    echo "fuzzing $name for ${seconds}s"
    if ! "$target" "${options[@]}" "$work" "$seeds" >"$log" 2>&1; then
        echo "fuzz target $name failed; last lines of $log:" >&2
        tail -n 60 "$log" >&2
        status=1
    else
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+[[:space:]]+DONE)' "$log" || true
    fi
done
if [ "$found" = 0 ]; then
    echo "no fuzz targets in $build/fuzz" >&2
    exit 1
fi
exit $status
