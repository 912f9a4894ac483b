# What the two mingw-w64 toolchain files share; they set TOVRAST_MINGW_TRIPLET first.
set(CMAKE_SYSTEM_NAME Windows)
# Windows Vista is the oldest system the manifest names.
set(CMAKE_SYSTEM_VERSION 6.0)

# The -posix compilers: std::thread, std::mutex and std::condition_variable work, through
# winpthreads (the -win32 ones have no std::thread in GCC 12).
set(CMAKE_C_COMPILER "${TOVRAST_MINGW_TRIPLET}-gcc-posix")
set(CMAKE_CXX_COMPILER "${TOVRAST_MINGW_TRIPLET}-g++-posix")
set(CMAKE_RC_COMPILER "${TOVRAST_MINGW_TRIPLET}-windres")
set(CMAKE_AR "/usr/bin/${TOVRAST_MINGW_TRIPLET}-ar" CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB "/usr/bin/${TOVRAST_MINGW_TRIPLET}-ranlib" CACHE FILEPATH "Ranlib")
set(CMAKE_OBJDUMP "/usr/bin/${TOVRAST_MINGW_TRIPLET}-objdump" CACHE FILEPATH "Object dumper")
set(CMAKE_OBJCOPY "/usr/bin/${TOVRAST_MINGW_TRIPLET}-objcopy" CACHE FILEPATH "Object copier")

# Libraries and headers come from the target's own tree only, programs from the host's.
set(CMAKE_FIND_ROOT_PATH "/usr/${TOVRAST_MINGW_TRIPLET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthreads linked in, so an executable imports only DLLs that every
# Windows has (KERNEL32, msvcrt, USER32, ...) and runs copied alone from a zip.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests and the GoogleTest discovery run the .exe files under wine, in a private prefix kept in
# the build folder (TOVRAST_WINE_ROOT overrides it, e.g. with a temporary folder).
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh;--root;${CMAKE_BINARY_DIR}/wine")
