# tovrast_windows_package(WINDOW <target> CONVERTER <target>)
# Packs the window and the converter, under their installed names tovrast.exe and
# tovrast-convert.exe, with RTKLIB's convbin.exe and its licence text (convbin-LICENSE.txt) beside
# them, so that the converter and the window write RINEX as on Linux, into
#   <build>/tovrast-<version>-<win64|win32>-portable.zip   the executables and the licence text
#   <build>/tovrast-<version>-win64-setup.exe               NSIS installer (x86_64 builds only)
#   <build>/tovrast-<version>-<win64|win32>-debug.zip      their debug information, not shipped
# all made by the target tovrast_package (part of 'all'). The version, the maker and the icon come
# from res/ (the one version source), passed to res/windows/tovrast.nsi with /D.
# The shipped executables are stripped copies in <build>/package-stage/ (named to the caller in
# TOVRAST_PACKAGE_WINDOW_EXE and TOVRAST_PACKAGE_CONVERTER_EXE): the build's own keep their debug
# information for the tests and the debugger, which also finds it for a shipped one through the
# debug zip's files (each stripped executable names its file in a .gnu_debuglink section).
# convbin.exe is built from Debian's rtklib source package by cmake/convbin-windows.sh into
# <build>/convbin/<x86_64|i686>/, already stripped, so it has no entry in the debug zip; the
# stage's copies are TOVRAST_PACKAGE_CONVBIN_EXE and TOVRAST_PACKAGE_CONVBIN_LICENSE.
function(tovrast_windows_package)
  cmake_parse_arguments(ARG "" "WINDOW;CONVERTER" "" ${ARGN})
  if(NOT ARG_WINDOW OR NOT ARG_CONVERTER)
    message(FATAL_ERROR "tovrast_windows_package needs WINDOW and CONVERTER targets")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch win64)
  else()
    set(arch win32)
  endif()
  set(base "${CMAKE_BINARY_DIR}/tovrast-${PROJECT_VERSION}-${arch}")
  set(res tovrast_windows_resources)

  # convbin.exe for this build's architecture alone (target tovrast_convbin). The fetched source
  # stays in <build>/convbin/src, so a build after the script changed fetches nothing again.
  if(arch STREQUAL "win64")
    set(convbin_arch x86_64)
  else()
    set(convbin_arch i686)
  endif()
  set(convbin_script "${PROJECT_SOURCE_DIR}/cmake/convbin-windows.sh")
  set(convbin_built "${CMAKE_BINARY_DIR}/convbin/${convbin_arch}/convbin.exe")
  set(convbin_license_built "${CMAKE_BINARY_DIR}/convbin/${convbin_arch}/convbin-LICENSE.txt")
  add_custom_command(
    OUTPUT "${convbin_built}" "${convbin_license_built}"
    COMMAND "${convbin_script}" "${CMAKE_BINARY_DIR}/convbin" ${convbin_arch}
    DEPENDS "${convbin_script}"
    COMMENT "Fetching Debian's rtklib source and building convbin.exe (${convbin_arch})" VERBATIM)
  add_custom_target(tovrast_convbin ALL DEPENDS "${convbin_built}" "${convbin_license_built}")

  # The zip holds the executables at its top, so they run from wherever it is unpacked.
  set(stage "${CMAKE_BINARY_DIR}/package-stage")
  set(debug_stage "${CMAKE_BINARY_DIR}/package-debug")
  file(MAKE_DIRECTORY "${stage}" "${debug_stage}")
  set(window_exe "${stage}/tovrast.exe")
  set(converter_exe "${stage}/tovrast-convert.exe")
  set(convbin_exe "${stage}/convbin.exe")
  set(convbin_license "${stage}/convbin-LICENSE.txt")
  set(strip_commands)
  foreach(pair IN ITEMS "${ARG_WINDOW}|tovrast.exe" "${ARG_CONVERTER}|tovrast-convert.exe")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 exe)
    list(APPEND strip_commands
         COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>"
                 "${debug_stage}/${exe}.debug"
         COMMAND "${CMAKE_OBJCOPY}" --strip-all "--add-gnu-debuglink=${exe}.debug"
                 "$<TARGET_FILE:${target}>" "${stage}/${exe}")
  endforeach()
  # --add-gnu-debuglink reads the debug file by the name it records, so it runs beside it.
  add_custom_command(
    OUTPUT "${window_exe}" "${converter_exe}" "${base}-debug.zip"
    ${strip_commands}
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${base}-debug.zip"
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${base}-debug.zip" --format=zip tovrast.exe.debug
            tovrast-convert.exe.debug
    WORKING_DIRECTORY "${debug_stage}"
    DEPENDS ${ARG_WINDOW} ${ARG_CONVERTER}
    COMMENT "Stripping the shipped executables of tovrast-${PROJECT_VERSION}-${arch}" VERBATIM)
  add_custom_command(
    OUTPUT "${convbin_exe}" "${convbin_license}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${convbin_built}" "${convbin_license_built}" "${stage}"
    DEPENDS "${convbin_built}" "${convbin_license_built}"
    COMMENT "Staging convbin.exe for tovrast-${PROJECT_VERSION}-${arch}" VERBATIM)
  add_custom_command(
    OUTPUT "${base}-portable.zip"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${base}-portable.zip"
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${base}-portable.zip" --format=zip tovrast.exe
            tovrast-convert.exe convbin.exe convbin-LICENSE.txt
    WORKING_DIRECTORY "${stage}"
    DEPENDS "${window_exe}" "${converter_exe}" "${convbin_exe}" "${convbin_license}"
    COMMENT "Packing tovrast-${PROJECT_VERSION}-${arch}-portable.zip" VERBATIM)
  set(outputs "${base}-portable.zip" "${base}-debug.zip")

  if(arch STREQUAL "win64")
    find_program(TOVRAST_MAKENSIS makensis REQUIRED)
    add_custom_command(
      OUTPUT "${base}-setup.exe"
      COMMAND "${TOVRAST_MAKENSIS}" -V2 "-DVERSION=${PROJECT_VERSION}"
              "-DPRODUCT_VERSION=$<TARGET_PROPERTY:${res},TOVRAST_PRODUCT_VERSION>"
              "-DCOMPANY=$<TARGET_PROPERTY:${res},TOVRAST_COMPANY_NAME>"
              "-DICON=$<TARGET_PROPERTY:${res},TOVRAST_ICON_FILE>"
              "-DTOVRAST_EXE=${window_exe}" "-DCONVERT_EXE=${converter_exe}"
              "-DCONVBIN_EXE=${convbin_exe}" "-DCONVBIN_LICENSE=${convbin_license}"
              "-DOUTFILE=${base}-setup.exe"
              "${PROJECT_SOURCE_DIR}/res/windows/tovrast.nsi"
      DEPENDS "${window_exe}" "${converter_exe}" "${convbin_exe}" "${convbin_license}" ${res}
              "${PROJECT_SOURCE_DIR}/res/windows/tovrast.nsi"
      COMMENT "Making tovrast-${PROJECT_VERSION}-${arch}-setup.exe" VERBATIM)
    list(APPEND outputs "${base}-setup.exe")
  endif()
  add_custom_target(tovrast_package ALL DEPENDS ${outputs})
  set(TOVRAST_PACKAGE_BASE "${base}" PARENT_SCOPE)
  set(TOVRAST_PACKAGE_WINDOW_EXE "${window_exe}" PARENT_SCOPE)
  set(TOVRAST_PACKAGE_CONVERTER_EXE "${converter_exe}" PARENT_SCOPE)
  set(TOVRAST_PACKAGE_CONVBIN_EXE "${convbin_exe}" PARENT_SCOPE)
  set(TOVRAST_PACKAGE_CONVBIN_LICENSE "${convbin_license}" PARENT_SCOPE)
endfunction()
