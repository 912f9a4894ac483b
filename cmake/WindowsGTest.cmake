# GoogleTest for the Windows target, built from Debian's sources (package googletest, in
# /usr/src/googletest) with the cross compiler, since Debian's libgtest-dev holds Linux
# libraries only. Gives the same GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main targets as find_package(GTest), so test lists need no Windows branch.
set(TOVRAST_GTEST_SOURCE_DIR "/usr/src/googletest"
    CACHE PATH "GoogleTest sources to build for the cross target")
if(NOT EXISTS "${TOVRAST_GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${TOVRAST_GTEST_SOURCE_DIR}: "
                      "install Debian's package googletest")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# SYSTEM: the project's warning flags and -Werror never apply to GoogleTest's own sources, nor
# to its headers as the tests include them.
add_subdirectory("${TOVRAST_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL
                 SYSTEM)
foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
