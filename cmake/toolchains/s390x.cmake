# Cross build for IBM Z (s390x), a big-endian machine whose plain char is
# unsigned: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x.cmake
# Needs Debian's g++-s390x-linux-gnu; the programs and tests run under
# qemu-user (Debian's qemu-user). GoogleTest is built for the target from
# source: add -DTSN_GTEST_SOURCE=/usr/src/googletest.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs run under the emulator without the target's shared
# libraries; CTest, test discovery and the end-to-end tests start every
# target program through it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(TSN_QEMU_S390X qemu-s390x)
if(TSN_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TSN_QEMU_S390X})
endif()
