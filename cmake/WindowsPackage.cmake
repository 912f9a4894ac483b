# tovrast_windows_package(WINDOW <target> CONVERTER <target>)
# Packs the window and the converter, under their installed names tovrast.exe and
# tovrast-convert.exe, into
#   <build>/tovrast-<version>-<win64|win32>-portable.zip   both executables, nothing else
#   <build>/tovrast-<version>-win64-setup.exe               NSIS installer (x86_64 builds only)
# both made by the target tovrast_package (part of 'all'). The version, the maker and the icon come
# from res/ (the one version source), passed to res/windows/tovrast.nsi with /D.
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
  file(MAKE_DIRECTORY "${stage}")
  add_custom_command(
    OUTPUT "${base}-portable.zip"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:${ARG_WINDOW}>" "${stage}/tovrast.exe"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:${ARG_CONVERTER}>"
            "${stage}/tovrast-convert.exe"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${base}-portable.zip"
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${base}-portable.zip" --format=zip tovrast.exe
            tovrast-convert.exe
    WORKING_DIRECTORY "${stage}"
    DEPENDS ${ARG_WINDOW} ${ARG_CONVERTER}
    COMMENT "Packing tovrast-${PROJECT_VERSION}-${arch}-portable.zip" VERBATIM)
  set(outputs "${base}-portable.zip")

  if(arch STREQUAL "win64")
    find_program(TOVRAST_MAKENSIS makensis REQUIRED)
    add_custom_command(
      OUTPUT "${base}-setup.exe"
      COMMAND "${TOVRAST_MAKENSIS}" -V2 "-DVERSION=${PROJECT_VERSION}"
              "-DPRODUCT_VERSION=$<TARGET_PROPERTY:${res},TOVRAST_PRODUCT_VERSION>"
              "-DCOMPANY=$<TARGET_PROPERTY:${res},TOVRAST_COMPANY_NAME>"
              "-DICON=$<TARGET_PROPERTY:${res},TOVRAST_ICON_FILE>"
              "-DTOVRAST_EXE=$<TARGET_FILE:${ARG_WINDOW}>"
              "-DCONVERT_EXE=$<TARGET_FILE:${ARG_CONVERTER}>" "-DOUTFILE=${base}-setup.exe"
              "${PROJECT_SOURCE_DIR}/res/windows/tovrast.nsi"
      DEPENDS ${ARG_WINDOW} ${ARG_CONVERTER} ${res} "${PROJECT_SOURCE_DIR}/res/windows/tovrast.nsi"
      COMMENT "Making tovrast-${PROJECT_VERSION}-${arch}-setup.exe" VERBATIM)
    list(APPEND outputs "${base}-setup.exe")
  endif()
  add_custom_target(tovrast_package ALL DEPENDS ${outputs})
  set(TOVRAST_PACKAGE_BASE "${base}" PARENT_SCOPE)
endfunction()
