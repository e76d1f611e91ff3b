#!/usr/bin/env bash
# CI stage: the clang and libc++ build (the toolchain family of macOS) builds
# without a warning and passes every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./build.sh clang
