# tovrast_windows_package(WINDOW <target> CONVERTER <target>)
# Packs the window and the converter, under their installed names tovrast.exe and
# tovrast-convert.exe, into
#   <build>/tovrast-<version>-<win64|win32>-portable.zip   both executables, nothing else
#   <build>/tovrast-<version>-win64-setup.exe               NSIS installer (x86_64 builds only)
#   <build>/tovrast-<version>-<win64|win32>-debug.zip      their debug information, not shipped
# all made by the target tovrast_package (part of 'all'). The version, the maker and the icon come
# from res/ (the one version source), passed to res/windows/tovrast.nsi with /D.
# The shipped executables are stripped copies in <build>/package-stage/ (named to the caller in
# TOVRAST_PACKAGE_WINDOW_EXE and TOVRAST_PACKAGE_CONVERTER_EXE): the build's own keep their debug
# information for the tests and the debugger, which also finds it for a shipped one through the
# debug zip's files (each stripped executable names its file in a .gnu_debuglink section).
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

  # The zip holds the executables at its top, so they run from wherever it is unpacked.
  set(stage "${CMAKE_BINARY_DIR}/package-stage")
  set(debug_stage "${CMAKE_BINARY_DIR}/package-debug")
  file(MAKE_DIRECTORY "${stage}" "${debug_stage}")
  set(window_exe "${stage}/tovrast.exe")
  set(converter_exe "${stage}/tovrast-convert.exe")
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
    OUTPUT "${base}-portable.zip"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${base}-portable.zip"
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${base}-portable.zip" --format=zip tovrast.exe
            tovrast-convert.exe
    WORKING_DIRECTORY "${stage}"
    DEPENDS "${window_exe}" "${converter_exe}"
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
              "-DOUTFILE=${base}-setup.exe"
              "${PROJECT_SOURCE_DIR}/res/windows/tovrast.nsi"
      DEPENDS "${window_exe}" "${converter_exe}" ${res}
              "${PROJECT_SOURCE_DIR}/res/windows/tovrast.nsi"
      COMMENT "Making tovrast-${PROJECT_VERSION}-${arch}-setup.exe" VERBATIM)
    list(APPEND outputs "${base}-setup.exe")
  endif()
  add_custom_target(tovrast_package ALL DEPENDS ${outputs})
  set(TOVRAST_PACKAGE_BASE "${base}" PARENT_SCOPE)
  set(TOVRAST_PACKAGE_WINDOW_EXE "${window_exe}" PARENT_SCOPE)
  set(TOVRAST_PACKAGE_CONVERTER_EXE "${converter_exe}" PARENT_SCOPE)
endfunction()
