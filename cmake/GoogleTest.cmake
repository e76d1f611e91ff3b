# GoogleTest for the test programs. The installed one (Debian's libgtest-dev)
# is built with g++ and libstdc++ for this machine; a build with another
# standard library or for another machine compiles GoogleTest from its sources
# inside the build tree instead (Debian's googletest package puts them in
# /usr/src/googletest):  -DTSN_GTEST_SOURCE=/usr/src/googletest
set(TSN_GTEST_SOURCE "" CACHE PATH "Build GoogleTest from this source tree instead of using the installed one")

if(TSN_GTEST_SOURCE)
  if(NOT EXISTS ${TSN_GTEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "TSN_GTEST_SOURCE=${TSN_GTEST_SOURCE} holds no GoogleTest sources")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # The test framework gains nothing from link-time optimisation.
  set(tsn_ipo ${CMAKE_INTERPROCEDURAL_OPTIMIZATION})
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
  add_subdirectory(${TSN_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ${tsn_ipo})
  # Its warnings are not ours to fix.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
