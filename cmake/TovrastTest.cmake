# tovrast_add_test(NAME SOURCES... [LABELS LABEL] [SLOW PATTERN]) builds one GoogleTest
# executable against the core and registers every test in it with CTest, on Linux and in a
# Windows cross-build alike, so that a test and its Windows twin are added the same way.
# LABEL goes on all its tests. SLOW is a GoogleTest filter (names as --gtest_list_tests gives
# them, ':' between patterns) for the tests that take long: those alone get the "slow" label, so
# that `ctest -LE slow` is a quick loop over everything else.
#
# In a Windows cross-build the program runs under wine (the toolchain's emulator) inside the
# CTest fixture "wine", and may include tests/windows/WinTestSupport.h; where the machine cannot
# run this build's programs (TOVRAST_WINE_RUNS off, cmake/WineTests.cmake), the program is not
# built by default and its run is one test that is skipped with TOVRAST_WINE_SKIP_REASON, since
# listing its tests would run it too.
function(tovrast_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABELS;SLOW" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE tovrast_core tovrast_version_resource GTest::gtest
                                        GTest::gtest_main tovrast_test_warnings)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  add_dependencies(${name} tovrast-convert)
  set(labels)
  if(arg_LABELS)
    set(labels LABELS ${arg_LABELS})
  endif()

  if(WIN32)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/windows")
    target_compile_definitions(${name} PRIVATE UNICODE _UNICODE
      TOVRAST_CONVERT_EXE="$<TARGET_FILE_NAME:tovrast-convert>")
    if(NOT TOVRAST_WINE_RUNS)
      # Not built by default either: a test program that cannot run here would only cost time.
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      add_test(NAME ${name} COMMAND sh -c "echo \"$1\"; exit 77" skip "${TOVRAST_WINE_SKIP_REASON}")
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
      return()
    endif()
    set(discovery DISCOVERY_TIMEOUT 120)
    set(properties FIXTURES_REQUIRED wine)
  else()
    target_compile_definitions(${name} PRIVATE
      TOVRAST_TEST_TMP="${TOVRAST_TEST_TMP}"
      TOVRAST_CONVERT_EXE="$<TARGET_FILE:tovrast-convert>")
    set(discovery DISCOVERY_TIMEOUT 60)
    set(properties ENVIRONMENT "TOVRAST_TEST_TMP=${TOVRAST_TEST_TMP}")
  endif()

  if(arg_SLOW)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "-${arg_SLOW}"
                         PROPERTIES ${properties} ${labels})
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${arg_SLOW}"
                         PROPERTIES ${properties} LABELS slow)
  else()
    gtest_discover_tests(${name} ${discovery} PROPERTIES ${properties} ${labels})
  endif()
endfunction()

# tovrast_add_qtest(NAME SOURCES... [LABELS LABEL] [SLOW FUNCTION...]) builds one QtTest
# executable against the Qt window (Linux build) and runs it on the offscreen platform, so no display is needed.
# LABEL goes on its test. The SLOW test functions run as a test of their own, NAME_slow,
# labelled "slow"; NAME then runs all the others.
function(tovrast_add_qtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABELS" "SLOW")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE tovrast_window tovrast_version_resource Qt6::Test
                                        tovrast_test_warnings)
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE TOVRAST_TEST_TMP="${TOVRAST_TEST_TMP}")
  set(tests ${name})
  if(arg_SLOW)
    list(JOIN arg_SLOW ":" except)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DEXCEPT=${except}
                     -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RunQtTestExcept.cmake")
    add_test(NAME ${name}_slow COMMAND ${name} ${arg_SLOW})
    set_tests_properties(${name}_slow PROPERTIES LABELS slow)
    list(APPEND tests ${name}_slow)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;TOVRAST_TEST_TMP=${TOVRAST_TEST_TMP}")
  if(arg_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS ${arg_LABELS})
  endif()
endfunction()
