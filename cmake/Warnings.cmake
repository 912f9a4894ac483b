# Every target links tovrast_warnings; TOVRAST_WERROR makes the warnings fatal and
# TOVRAST_SANITIZE adds the address and undefined-behaviour checks to the same targets.
add_library(tovrast_warnings INTERFACE)
target_compile_options(tovrast_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                  -Wno-sign-conversion)
if(TOVRAST_WERROR)
  target_compile_options(tovrast_warnings INTERFACE -Werror)
endif()
if(TOVRAST_SANITIZE)
  target_compile_options(tovrast_warnings INTERFACE -fsanitize=address,undefined
                                                    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tovrast_warnings INTERFACE -fsanitize=address,undefined)
endif()
