# The Debian package: "cpack -G DEB" in the build folder (or "cmake --build build --target
# package") makes tovrast_<version>_<arch>.deb from what "cmake --install" puts in place, plus
# the Debian files made here. Its dependencies are worked out from the installed programs by
# dpkg-shlibdeps.

set(TOVRAST_MAINTAINER "The Tovrast authors <tovrast@users.noreply.github.com>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
set(TOVRAST_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/tovrast")
set(TOVRAST_DEB_DIR "${PROJECT_BINARY_DIR}/deb")

# The copyright file in Debian's machine-readable form, its licence text taken from LICENSE.
# Debian calls this licence "Expat", since "MIT" names several.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license_text)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" license_text "${license_text}")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
file(WRITE "${TOVRAST_DEB_DIR}/copyright.new"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Tovrast\n"
     "Source: ${TOVRAST_HOMEPAGE}\n"
     "\n"
     "Files: *\n"
     "Copyright: 2026 The Tovrast authors\n"
     "License: Expat\n"
     " ${license_text}\n")
configure_file("${TOVRAST_DEB_DIR}/copyright.new" "${TOVRAST_DEB_DIR}/copyright" COPYONLY)

# The changelog of this native package: one entry per version, dated by the release date.
execute_process(COMMAND date -u -R -d "${TOVRAST_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE TOVRAST_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file("${PROJECT_SOURCE_DIR}/res/deb/changelog.in" "${TOVRAST_DEB_DIR}/changelog" @ONLY)
add_custom_command(OUTPUT "${TOVRAST_DEB_DIR}/changelog.gz"
                   COMMAND gzip -9nkf changelog
                   DEPENDS "${TOVRAST_DEB_DIR}/changelog"
                   WORKING_DIRECTORY "${TOVRAST_DEB_DIR}"
                   VERBATIM)
add_custom_target(tovrast_changelog ALL DEPENDS "${TOVRAST_DEB_DIR}/changelog.gz")

install(FILES "${TOVRAST_DEB_DIR}/copyright" "${TOVRAST_DEB_DIR}/changelog.gz"
        DESTINATION "${TOVRAST_DOC_DIR}")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tovrast")
# All four parts of the version; CPack would take only the first three.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Tovrast authors")
set(CPACK_PACKAGE_CONTACT "${TOVRAST_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TOVRAST_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert CHC HCN receiver logs into Trimble capture files")
# The extended description, wrapped by hand: CPack prepends the summary and turns the empty
# line into Debian's " .", but does not wrap.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Tovrast turns a CHC GNSS receiver log (an HCN file: a 512-byte text header,\n"
       "then the receiver's raw stream) into a Trimble streamed data capture file\n"
       "(.cap) beside it, byte for byte, ready for Trimble's conversion to RINEX.\n"
       "\n"
       "The package holds the window, tovrast, which shows the file's header and the\n"
       "progress of the conversion, and the command-line converter tovrast-convert.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tovrast-convert --rinex runs RTKLIB's convbin; everything else works without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "rtklib")
# Installed programs carry no debugging information, as Debian's binary packages do.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Packages are made in the build folder, never beside the sources.
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}")
include(CPack)
