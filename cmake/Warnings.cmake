# Every target links tovrast_warnings; TOVRAST_WERROR makes the warnings fatal. The sanitizers
# have a target of their own (Sanitizers.cmake), so that a target can take one without the other.
add_library(tovrast_warnings INTERFACE)
target_compile_options(tovrast_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                  -Wno-sign-conversion)
if(TOVRAST_WERROR)
  target_compile_options(tovrast_warnings INTERFACE -Werror)
endif()
