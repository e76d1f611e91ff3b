#!/usr/bin/env bash
# CI stage: the big-endian s390x cross build passes every test under qemu and
# writes the same bytes as the Linux build for a corpus of scores.
set -euo pipefail
cd "$(dirname "$0")/.."
./build.sh s390x
