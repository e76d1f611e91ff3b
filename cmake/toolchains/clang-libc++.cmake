# clang with LLVM's C++ standard library (libc++), the toolchain family of
# macOS, on Linux:  cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/clang-libc++.cmake
# Needs Debian's clang, libc++-dev and libc++abi-dev. GoogleTest must be built
# with the same library: add -DTSN_GTEST_SOURCE=/usr/src/googletest.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
