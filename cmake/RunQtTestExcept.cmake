# cmake -DEXE=<QtTest executable> -DEXCEPT=<f1:f2...> -P RunQtTestExcept.cmake
# Runs every test function the executable lists except the ones named in EXCEPT, so that its
# slow functions can run as a CTest test of their own. QtTest itself can only be told which
# functions to run, not which to leave out.
execute_process(COMMAND "${EXE}" -functions OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions: ${rc}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*\\(\\)" functions "${listed}")
list(TRANSFORM functions REPLACE "\\(\\)$" "")
string(REPLACE ":" ";" except "${EXCEPT}")
list(REMOVE_ITEM functions ${except})
if(NOT functions)
  message(FATAL_ERROR "${EXE} lists no test function besides ${EXCEPT}")
endif()
execute_process(COMMAND "${EXE}" ${functions} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE}: ${rc}")
endif()
