#!/usr/bin/env bash
# Builds RTKLIB's convbin.exe for Windows from Debian's rtklib source package, so that the
# Windows packages can write RINEX as the Linux converter does with Debian's convbin.
#
#   convbin-windows.sh OUTDIR [x86_64|i686]...      (both when none is named)
#
# Writes:
#   OUTDIR/apt/                 a private apt state: the deb-src entries and their lists
#   OUTDIR/src/                 the fetched source package, unpacked (kept: a second run reuses it)
#   OUTDIR/ARCH/convbin.exe     built with ARCH-w64-mingw32-gcc-posix, static, stripped
#   OUTDIR/ARCH/convbin-LICENSE.txt  RTKLIB's licence and the package's debian/copyright
#
# The source entries are the machine's own Debian ones with deb-src for deb, written into the
# private state and used through apt's -o options, so the machine's apt configuration and lists
# stay as they were. Needs apt-get, dpkg-source (dpkg-dev) and mingw-w64's -posix compilers.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTDIR [x86_64|i686]..." >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(x86_64 i686)
for arch in "${arches[@]}"; do
  case $arch in
    x86_64 | i686) ;;
    *) echo "$0: unknown architecture '$arch' (x86_64 or i686)" >&2; exit 2 ;;
  esac
done
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

# The unpacked tree, whatever version the package had when it was fetched.
source_tree() {
  local d
  for d in "$out"/src/rtklib-*/; do
    [ -f "$d/app/consapp/convbin/gcc/makefile" ] && { echo "${d%/}"; return 0; }
  done
  return 1
}

# The deb-src entries: every Debian entry of this machine (its suites are the release's own
# codename or codename-something, which leaves out other vendors' repositories that have no
# source index) with deb-src in place of deb, in deb822 files and one-line lists alike.
write_source_entries() {
  local parts=$1 codename f
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "$0: /etc/os-release names no release codename" >&2
    return 1
  fi
  rm -rf "$parts"
  mkdir -p "$parts"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # One stanza a paragraph; kept when it is enabled, has the type deb and only this
    # release's suites; its Types line then says deb-src alone.
    awk -v codename="$codename" '
      function flush(   suites, n, i, ok) {
        if (text != "" && types ~ /(^|[ \t])deb([ \t]|$)/ && enabled !~ /^[ \t]*no/) {
          n = split(suites_value, suites, /[ \t]+/); ok = n > 0
          for (i = 1; i <= n; i++)
            if (suites[i] != "" && suites[i] != codename && index(suites[i], codename "-") != 1) ok = 0
          if (ok) printf "%s\n", text
        }
        text = ""; types = ""; enabled = ""; suites_value = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { types = substr($0, 7); text = text "Types: deb-src\n"; next }
      /^Enabled:/ { enabled = substr($0, 9) }
      /^Suites:/ { suites_value = substr($0, 8); sub(/^[ \t]+/, "", suites_value); sub(/[ \t]+$/, "", suites_value) }
      { text = text $0 "\n" }
      END { flush() }' "$f" >>"$parts/tovrast-deb-src.sources"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [options] URI SUITE COMPONENTS...: the suite is the first field after the URI.
    awk -v codename="$codename" '
      $1 != "deb" { next }
      { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ } suite = $(i + 1) }
      suite == codename || index(suite, codename "-") == 1 { sub(/^deb/, "deb-src"); print }' \
      "$f" >>"$parts/tovrast-deb-src.list"
  done
  if ! grep -qs . "$parts"/tovrast-deb-src.*; then
    echo "$0: no Debian entry for $codename in /etc/apt to make a deb-src entry from" >&2
    return 1
  fi
  find "$parts" -empty -type f -delete
}

fetch_source() {
  source_tree >/dev/null && return 0
  local state="$out/apt" opts
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
  write_source_entries "$state/sources.list.d"
  opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$state/sources.list.d"
        -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache")
  # apt hands downloads to its own user, who may not write into the build folder; as root it then
  # downloads as root anyway, with a warning. Asked for outright, it does so without one.
  [ "$(id -u)" -ne 0 ] || opts+=(-o "APT::Sandbox::User=root")
  echo "convbin: fetching Debian's rtklib source package"
  apt-get -qq "${opts[@]}" update
  rm -rf "$out/src.partial"
  mkdir -p "$out/src.partial"
  # Unpacked (dpkg-source, with Debian's patches) in a folder of its own and moved into place
  # whole, so that an interrupted fetch is never taken for a finished one.
  (cd "$out/src.partial" && apt-get -qq "${opts[@]}" source rtklib >/dev/null)
  rm -rf "$out/src"
  mv "$out/src.partial" "$out/src"
  source_tree >/dev/null || { echo "$0: no convbin makefile in the fetched source" >&2; return 1; }
}

# convbin's own makefile (app/consapp/convbin/gcc/makefile, the one Debian's build runs, with
# its -O3 -ansi -pedantic and -DTRACE -DENAGLO -DENAQZS -DENAGAL -DENACMP -DENAIRN -DNFREQ=5
# -DNEXOBS=3), run in a sibling folder per architecture so its relative paths hold. Its CFLAGS
# go in without -g: the program ships stripped, as Debian's does, and debug information takes a
# quarter of the compile time. Windows
# needs -DWIN32 (the Windows API in place of POSIX's; -ansi hides the compiler's own WIN32),
# winmm and ws2_32 in place of librt; -static takes in libgcc and the threads library, so the
# program needs no DLL beyond Windows' own; -s ships it stripped.
build_arch() {
  local arch=$1 tree=$2 dir exe="$out/$1/convbin.exe" log cflags
  if [ -f "$exe" ] && [ "$exe" -nt "$script" ] && [ "$exe" -nt "$tree/src/rtklib.h" ] &&
     [ -f "$out/$arch/convbin-LICENSE.txt" ]; then
    return 0
  fi
  dir="$tree/app/consapp/convbin/gcc-$arch"
  rm -rf "$dir"
  mkdir -p "$dir" "$out/$arch"
  log="$dir/build.log"
  cflags=$(sed -n 's/^CFLAGS *= *//p' "$tree/app/consapp/convbin/gcc/makefile" | sed -E 's/(^| )-g( |$)/ /')
  echo "convbin: building $arch/convbin.exe"
  if ! make -C "$dir" -f ../gcc/makefile -j "$(nproc)" \
         CC="$arch-w64-mingw32-gcc-posix -DWIN32" CFLAGS="$cflags" \
         LDFLAGS="-static -s" LDLIBS="-lm -lwinmm -lws2_32" convbin >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$0: building convbin.exe for $arch failed; the whole log is $log" >&2
    return 1
  fi
  {
    echo "convbin.exe is RTKLIB's convbin, built for Windows from Debian's rtklib source"
    echo "package $(basename "$tree"). RTKLIB's licence (LICENSE.txt) follows, then the"
    echo "package's copyright file (debian/copyright)."
    echo
    echo "======================================================================"
    echo "LICENSE.txt"
    echo "======================================================================"
    cat "$tree/LICENSE.txt"
    echo
    echo "======================================================================"
    echo "debian/copyright"
    echo "======================================================================"
    cat "$tree/debian/copyright"
  } | sed 's/\r$//; s/$/\r/' >"$out/$arch/convbin-LICENSE.txt"
  # Moved into place last: a failed run leaves no convbin.exe that looks finished.
  mv -f "$dir/convbin.exe" "$exe"
}

fetch_source
tree=$(source_tree)
for arch in "${arches[@]}"; do
  build_arch "$arch" "$tree"
done
