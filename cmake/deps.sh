# Installs the Debian packages the build and the tests need; sourced by run.sh and test.sh.
# Only missing packages are installed, so a second run does not touch apt at all.
tovrast_install_deps() {
  local wanted=("$@") missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The build: compiler, CMake, Ninja and Qt 6 Widgets (Qt's CMake files look for OpenGL and use
# pkg-config); gzip (essential) compresses the manual pages.
TOVRAST_BUILD_DEPS=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev)
# The tests: GoogleTest; clang, its sanitizer and fuzzer runtimes and clang-tidy; setpriv and
# unshare (util-linux) for the fault tests; the locale sources the separator tests compile; Xvfb
# and openbox for the window tests that need a real X server and window manager, xdotool to drive
# the real window and its dialog there, ImageMagick for its pictures and Tesseract to read the
# status line's text in them; fuse3 and libfuse3-dev for the test file system that refuses the
# in-kernel copy or hands out short reads; rtklib for convbin, which the RINEX tests run and
# compare with. (Where LibreOffice is installed, test_savelist also reads the saved batch list
# back through it; it is not installed here, since its hundreds of megabytes would cost every
# run a minute or more for a check that the reader in that test already makes.)
TOVRAST_TEST_DEPS=(libgtest-dev clang clang-tidy libclang-rt-14-dev util-linux locales xvfb
                   openbox xdotool imagemagick tesseract-ocr tesseract-ocr-eng libglib2.0-bin
                   fuse3 libfuse3-dev rtklib)
# The package and its checks: cpack's DEB generator (dpkg-deb, dpkg-shlibdeps, file), the
# validators of the desktop entry, the AppStream metainfo and the file type, man for the manual
# pages, and lintian.
TOVRAST_PACKAGE_DEPS=(dpkg-dev file desktop-file-utils appstream shared-mime-info man-db lintian)

# scripts/ocr-check.sh: the real window on a virtual X display, its pictures and their words read
# by tesseract (English).
TOVRAST_OCR_DEPS=(xvfb x11-utils openbox imagemagick xdotool tesseract-ocr tesseract-ocr-eng
                  util-linux)

# The Windows cross-build (cmake/toolchains/), its tests under wine and clang-tidy over what it
# compiles. wine32 runs the i686 executables where the kernel runs 32-bit programs; without it
# wine64 starts them in a mode that fails and still exits with 0. It is an i386 package, so
# tovrast_add_i386 must run before tovrast_install_deps. cmake/convbin-windows.sh fetches
# Debian's rtklib source package with apt-get source, which unpacks it with dpkg-source
# (dpkg-dev) from .xz archives (xz-utils); the wine RINEX test compares with Linux's convbin
# (rtklib) run by the Linux converter it builds.
TOVRAST_WINDOWS_DEPS=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest
                      wine64 wine32:i386 fonts-wine nsis unzip imagemagick xvfb xauth openbox
                      clang-tidy dpkg-dev xz-utils rtklib)
tovrast_add_i386() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo dpkg --add-architecture i386
}
