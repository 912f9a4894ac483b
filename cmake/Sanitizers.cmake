# TOVRAST_SANITIZE adds the address and undefined-behaviour checks to every target that links
# tovrast_sanitizers: the libraries pass it on, so the programs, tests and benchmarks built on
# them get it too. The fault shim stays without it (see tests/faults).
add_library(tovrast_sanitizers INTERFACE)
if(TOVRAST_SANITIZE)
  target_compile_options(tovrast_sanitizers INTERFACE -fsanitize=address,undefined
                                                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tovrast_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
