#!/usr/bin/env bash
# Builds tsn2midi and runs what is asked:
#   ./build.sh            build (build/)
#   ./build.sh example    build, then convert examples/ode-to-joy.tsn
#   ./build.sh test       build normally and with sanitizers, run every test
#   ./build.sh fuzz [s]   build the fuzz targets and run each for s seconds (60)
#   ./build.sh bench [o]  build, then time tsn2midi beside the peer and a plain
#                         loop (bench/compare.py, options o: --quick, --fresh...)
#   ./build.sh web        build the browser playground into build-web/site/
#   ./build.sh windows    cross-build the Windows programs into build-windows/
#   ./build.sh clang      build with clang and libc++ (build-clang/), run every test
#   ./build.sh s390x      cross build for big-endian s390x (build-s390x/), run every
#                         test under qemu and compare its output with the Linux
#                         build's on a corpus of scores
#   ./build.sh package    make the Debian package and the Windows zip (build-package/)
#   ./build.sh tools K    only install (or name) the tools of kind K, e.g. wine
# Missing tools are installed with apt-get when running as root; otherwise the
# script says what to install.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

need_packages=()
need() { # need <command-or-file> <debian package>
    case "$1" in
        /*) [ -e "$1" ] || need_packages+=("$2") ;;
        *) command -v "$1" >/dev/null 2>&1 || need_packages+=("$2") ;;
    esac
}
need_package() { # need_package <debian package>...
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need_packages+=("$p")
    done
}
ensure_tools() {
    need_packages=()
    need cmake cmake
    need g++ g++
    need make make
    need bison bison
    need python3 python3
    need /usr/lib/python3/dist-packages/mido python3-mido # the midi2tsn tests write files with it
    need /usr/include/gtest/gtest.h libgtest-dev
    need nvim neovim # the language server is tested with Neovim's own client
    if [ "${1:-}" = fuzz ]; then
        need clang clang
        if ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
            need_packages+=(libclang-rt-14-dev)
        fi
    fi
    if [ "${1:-}" = bench ]; then
        need abc2midi abcmidi # the peer, and midi2abc beside midi2tsn
        need midicsv midicsv  # beside mididump's listing
        need /usr/bin/time time # peak memory
    fi
    if [ "${1:-}" = web ]; then
        need em++ emscripten
        need /usr/share/nodejs/acorn node-acorn
        need node nodejs
        need npm npm
        need chromium chromium
    fi
    if [ "${1:-}" = windows ] || [ "${1:-}" = wine ]; then
        need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64
    fi
    if [ "${1:-}" = wine ]; then # running the Windows programs (scripts/ci_windows.sh)
        need wine wine
        need /usr/lib/wine/wine64 wine64
    fi
    if [ "${1:-}" = package ]; then
        need dpkg-shlibdeps dpkg-dev
        need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64
    fi
    if [ "${1:-}" = clang ]; then
        need clang++ clang
        need_package libc++-dev libc++abi-dev googletest
    fi
    if [ "${1:-}" = s390x ]; then
        need s390x-linux-gnu-g++ g++-s390x-linux-gnu
        need s390x-linux-gnu-gcc gcc-s390x-linux-gnu
        need qemu-s390x qemu-user
        need_package googletest
    fi
    if [ "${#need_packages[@]}" -gt 0 ]; then
        if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
            echo "installing: ${need_packages[*]}"
            apt-get update -qq || true
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need_packages[@]}" >/dev/null
        else
            echo "missing tools; please install: sudo apt-get install -y ${need_packages[*]}" >&2
            exit 1
        fi
    fi
}

configure_and_build() { # <dir> [cmake options...]
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

# A build with another compiler or for another machine: GoogleTest compiled
# from Debian's sources by the same compiler, warnings as errors (the code
# builds without any everywhere), then every test.
foreign_build_and_test() { # <dir> <toolchain in cmake/toolchains>
    local dir=$1
    configure_and_build "$dir" -DTSN_TESTS=ON \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$2.cmake" \
        -DTSN_GTEST_SOURCE=/usr/src/googletest -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

mode=${1:-build}
case "$mode" in
    build)
        ensure_tools
        configure_and_build build -DTSN_TESTS=ON
        ;;
    example)
        ensure_tools
        cmake -S "$root" -B build -DTSN_TESTS=ON >/dev/null
        cmake --build build -j "$jobs" --target tsn2midi mididump midi2tsn tsn2xml tsnfmt tsn-ls
        cd examples
        "$root/build/tsn2midi" ode-to-joy
        # The first events of the melody's track (sed reads the whole listing,
        # so mididump is never cut off mid-write).
        "$root/build/mididump" ode-to-joy.mid | sed -n '/^track 1/,+12p'
        ;;
    test)
        ensure_tools
        configure_and_build build -DTSN_TESTS=ON
        rm -rf build/midi-archive
        (cd build && TSN_MIDI_ARCHIVE="$root/build/midi-archive" ctest --output-on-failure -j "$jobs")
        configure_and_build build-sanitize -DTSN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
        (cd build-sanitize && ctest --output-on-failure -j "$jobs")
        ;;
    fuzz)
        ensure_tools fuzz
        seconds=${2:-60}
        configure_and_build build-fuzz -DTSN_FUZZ=ON -DTSN_TESTS=OFF \
            -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "$root/fuzz/run.sh" "$root/build-fuzz" "$seconds"
        ;;
    bench)
        ensure_tools bench
        cmake -S "$root" -B build >/dev/null
        cmake --build build -j "$jobs" --target tsn2midi mididump midi2tsn bench_baseline_loop
        bench/compare.py "${@:2}"
        ;;
    web)
        ensure_tools web
        # The converter compiled to WebAssembly: build-web/wasm/tsn.js and
        # tsn.wasm (Debian's emscripten finds its JavaScript tools there).
        export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
        emcmake cmake -S "$root" -B build-web/cmake -DTSN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
            -DTSN_WASM_DIR="$root/build-web/wasm" >/dev/null
        cmake --build build-web/cmake -j "$jobs" --target tsn
        # The page: the editor and the page's code bundled from the locked
        # npm packages, the examples and the converter copied beside them.
        # No package's install script is run: none is needed (esbuild finds its
        # binary in its platform package), and the engraver's optional native
        # renderer would be compiled for nothing.
        (cd web && npm ci --no-audit --no-fund --loglevel=error --ignore-scripts)
        node web/build.mjs "$root/build-web/site" "$root/build-web/wasm" "$root/examples"
        # The same module as an npm package: build-web/tsn2midi-<version>.tgz.
        scripts/npm_package.sh build-web/wasm build-web
        ;;
    windows)
        ensure_tools windows
        # Linked statically: the programs need no DLL beyond Windows' own.
        programs=(tsn2midi mididump tsnfmt midi2tsn tsn2xml tsn-ls)
        cmake -S "$root" -B build-windows -DTSN_TESTS=OFF \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64.cmake" >/dev/null
        cmake --build build-windows -j "$jobs" --target "${programs[@]}"
        for program in "${programs[@]}"; do
            x86_64-w64-mingw32-objdump -p "build-windows/$program.exe" |
                sed -n 's/^[[:space:]]*DLL Name: //p' | while read -r dll; do
                case "${dll,,}" in
                    kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll) ;;
                    *) echo "build-windows/$program.exe needs $dll" >&2; exit 1 ;;
                esac
            done
        done
        ls build-windows/*.exe
        ;;
    clang)
        ensure_tools clang
        foreign_build_and_test build-clang clang-libc++
        ;;
    s390x)
        ensure_tools s390x
        foreign_build_and_test build-s390x s390x
        # The same bytes from either byte order: every field of every
        # conversion of a corpus subset equals the Linux build's.
        cmake -S "$root" -B build >/dev/null
        cmake --build build -j "$jobs" --target tsn2midi
        corpus=build-s390x/corpus
        rm -rf "$corpus"
        scripts/corpus.py make "$corpus/scores" --count 300 --tokens 150
        scripts/corpus.py run "$corpus/scores" build/tsn2midi "$corpus/native.json" --jobs "$jobs"
        scripts/corpus.py run "$corpus/scores" build-s390x/tsn2midi "$corpus/s390x.json" \
            --jobs "$jobs" --emulator qemu-s390x
        scripts/corpus.py compare "$corpus/native.json" "$corpus/s390x.json"
        ;;
    package)
        # The programs alone (installed under /usr by the Debian package);
        # CPack strips them.
        ensure_tools package
        package_build() { # <dir> [cmake options...]
            local dir=$1
            shift
            cmake -S "$root" -B "$dir" -DTSN_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
                "$@" >/dev/null
            cmake --build "$dir" -j "$jobs" --target tsn2midi mididump midi2tsn tsn2xml tsnfmt tsn-ls
            (cd "$dir" && cpack -B "$root/build-package")
        }
        package_build build-package/linux -DCMAKE_INSTALL_PREFIX=/usr
        package_build build-package/windows \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64.cmake"
        ls build-package/*.deb build-package/*.zip
        ;;
    tools)
        # Only what a CI stage needs, installed or named: ./build.sh tools wine
        ensure_tools "${2:-}"
        ;;
    *)
        echo "usage: $0 [build|example|test|fuzz [seconds]|bench [options]|web|windows|clang|s390x|package|tools <kind>]" >&2
        exit 2
        ;;
esac
