# The tests of a Windows cross-build run under wine (cmake/wine-run.sh) through the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR; tests/CMakeLists.txt includes this before it adds any, since
# tovrast_add_test (TovrastTest.cmake) reads TOVRAST_WINE_RUNS and TOVRAST_WINE_SKIP_REASON and
# puts each test in the fixture "wine" made here.

# wine runs a 32-bit program through its 32-bit loader, which only a kernel that executes 32-bit
# x86 code can start; some kernels (virtual machines among them) cannot. Whether this one can is
# decided at each configure by starting that loader, not by reading the kernel's configuration.
# TOVRAST_WINE32 (environment or cache) names another loader: a program that fails tries the
# skip on a machine that runs 32-bit code, one that succeeds the runs on a machine that does not.
# Where it cannot, the i686 test programs are still built and the checks that need no wine run
# (imports, resources, zip), while each test program's run is one CTest test that is skipped,
# giving the reason, so that the summary lists them as not run.
set(TOVRAST_WINE_RUNS ON)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  if(DEFINED ENV{TOVRAST_WINE32})
    set(TOVRAST_WINE32 "$ENV{TOVRAST_WINE32}")
  elseif(NOT TOVRAST_WINE32)
    set(TOVRAST_WINE32 /usr/lib/wine/wine)
  endif()
  # Through bash, which names why the kernel refused the program ("Exec format error"), where a
  # direct start would fall back to reading it as a shell script.
  execute_process(COMMAND bash -c "exec \"$1\" --version" bash "${TOVRAST_WINE32}"
                  RESULT_VARIABLE loader_status OUTPUT_QUIET ERROR_VARIABLE loader_error)
  if(NOT loader_status STREQUAL "0")
    set(TOVRAST_WINE_RUNS OFF)
    # bash's first line says it: "bash: line 1: PROGRAM: cannot execute binary file: ...".
    string(REGEX REPLACE "\n.*" "" loader_error "${loader_error}")
    string(REGEX REPLACE "^bash: line [0-9]+: " "" loader_error "${loader_error}")
    string(STRIP "${loader_error}" loader_error)
    if(loader_error STREQUAL "")
      set(loader_error "${TOVRAST_WINE32} --version exited with ${loader_status}")
    endif()
    set(TOVRAST_WINE_SKIP_REASON
        "skipped: the i686 test programs' build and every i686 run under wine, since this machine does not run 32-bit programs (${loader_error})")
    message(STATUS "${TOVRAST_WINE_SKIP_REASON}")
  endif()
endif()

if(TOVRAST_WINE_RUNS)
  # One wineserver, with its services and an Xvfb display, held for all the runs below; CTest
  # adds these two to any subset of tests that needs them.
  add_test(NAME wine_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
  add_test(NAME wine_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()
