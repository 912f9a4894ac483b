# The hardening a Debian package gets from dpkg-buildflags (with DEB_BUILD_MAINT_OPTIONS
# hardening=+all on Debian 12): fortified libc calls, the strong stack protector, format-string
# checks, position-independent executables and RELRO with immediate binding. Written out here
# rather than read from dpkg-buildflags at configure time, so that run.sh's build, which installs
# no dpkg-dev, gets the same flags as the package build.
#
# Only where the compiler optimises (every release build type): _FORTIFY_SOURCE needs the
# optimiser, and the Debug build is the sanitizer build, whose checks cover the same ground.
# Linux only: the Windows programs are linked statically with mingw-w64, whose stack protector
# and fortified calls would need libssp.
add_library(tovrast_hardening INTERFACE)
if(NOT WIN32)
  set(tovrast_release_config "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  target_compile_definitions(tovrast_hardening INTERFACE "$<${tovrast_release_config}:_FORTIFY_SOURCE=2>")
  target_compile_options(tovrast_hardening INTERFACE
    "$<${tovrast_release_config}:-fstack-protector-strong;-Wformat;-Werror=format-security>")
  target_link_options(tovrast_hardening INTERFACE "$<${tovrast_release_config}:LINKER:-z,relro;LINKER:-z,now>")
  # PIE needs no flag: Debian's GCC makes position-independent executables by default, and
  # tests/package/check.sh checks that each packaged program is one.
endif()
