# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake
# The programs are linked statically, so they need no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tsn_mingw_prefix x86_64-w64-mingw32)
# The POSIX thread model: its libstdc++ has the whole C++17 library.
set(CMAKE_C_COMPILER ${tsn_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tsn_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${tsn_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tsn_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
