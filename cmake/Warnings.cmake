# Every target links tovrast_warnings; TOVRAST_WERROR makes the warnings fatal. The sanitizers
# have a target of their own (Sanitizers.cmake), so that a target can take one without the other.
add_library(tovrast_warnings INTERFACE)
target_compile_options(tovrast_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                  -Wno-sign-conversion)
if(TOVRAST_WERROR)
  target_compile_options(tovrast_warnings INTERFACE -Werror)
endif()

# The tests link tovrast_test_warnings instead. GCC 12 at -O3 (the Release build) reports
# std::string code it inlined from its own headers as maybe uninitialised or overlapping where it
# is neither, known false positives that the tests' tables of strings set off; the tests alone
# go without these two, so the programs keep them.
add_library(tovrast_test_warnings INTERFACE)
target_link_libraries(tovrast_test_warnings INTERFACE tovrast_warnings)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tovrast_test_warnings INTERFACE -Wno-maybe-uninitialized -Wno-restrict)
endif()
