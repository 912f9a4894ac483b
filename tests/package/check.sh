#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and checks it as a user gets it:
# unpacked into a scratch root (dpkg -x), its converter converts a generated file exactly, its
# window starts on the offscreen platform and ends on SIGTERM, its desktop entry, AppStream
# metainfo and file type pass their validators, its manual pages list the options that --help
# lists, and lintian finds no error or warning in it.
#
# Usage: tests/package/check.sh BUILD_DIR
# Needs what cmake/deps.sh lists as TOVRAST_PACKAGE_DEPS. Exit status 0 when every check passed.
set -euo pipefail
export LC_ALL=C.UTF-8

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
app_id=io.github.tovrast.Tovrast
mime_type=application/x-chc-hcn

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrast-package.XXXXXX")
window_pid=""
cleanup() {
  [ -z "$window_pid" ] || kill -KILL "$window_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

checks=0
pass() {
  checks=$((checks + 1))
  echo "ok: $*"
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# --- the package ------------------------------------------------------------------------------

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)
deb=$build/tovrast_${version}_${arch}.deb
rm -f "$build"/tovrast_*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$build"/*.deb 2>/dev/null)"
pass "cpack made $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tovrast ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# The dependencies come from dpkg-shlibdeps: the libraries both programs link.
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
  [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib: $depends"
done
# tovrast-convert --rinex runs RTKLIB's convbin, which the package suggests.
[ "$(field Suggests)" = rtklib ] || fail "Suggests: $(field Suggests), not rtklib"
pass "control: tovrast $version $arch, Depends: $depends, Suggests: rtklib"

root=$scratch/root
dpkg -x "$deb" "$root"
expected=(
  usr/bin/tovrast
  usr/bin/tovrast-convert
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/mime/packages/$app_id.xml"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  usr/share/man/man1/tovrast.1.gz
  usr/share/man/man1/tovrast-convert.1.gz
  usr/share/doc/tovrast/copyright
  usr/share/doc/tovrast/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  icon=usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  expected+=("$icon")
  [ -f "$root/$icon" ] || fail "missing $icon"
  file -b "$root/$icon" | grep -q "PNG image data, $size x $size," || fail "$icon: $(file -b "$root/$icon")"
done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "missing /$f"
done
pass "unpacked: both programs, desktop entry, metainfo, file type, icons at 7 sizes and SVG, manual pages, copyright, changelog"

# The hardening Debian's own packages get: position-independent, RELRO with immediate binding,
# the stack protector and fortified libc calls, read from each program's ELF headers and symbols.
for prog in tovrast tovrast-convert; do
  elf=$root/usr/bin/$prog
  dynamic=$(readelf -W --dynamic "$elf")
  grep -Eq 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || fail "$prog is not a position-independent executable"
  grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*\bNOW\b' <<<"$dynamic" || fail "$prog is not linked with -z now"
  readelf -W --program-headers "$elf" | grep -q GNU_RELRO || fail "$prog has no RELRO segment"
  symbols=$(readelf -W --dyn-syms "$elf")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$prog is not built with the stack protector"
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$prog calls no fortified libc function"
done
pass "hardened: both programs PIE, RELRO with BIND_NOW, stack protector, fortified calls"

# --- the converter ----------------------------------------------------------------------------

convert=$root/usr/bin/tovrast-convert
licence='Copyright (C) 2026 The Tovrast authors.
License: MIT <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.'
got=$("$convert" --version)
[ "$got" = "tovrast-convert $version
$licence" ] || fail "tovrast-convert --version printed:
$got"
pass "tovrast-convert --version: name, version and licence"

# A generated input: a text header padded with NUL bytes to 512, then every byte value in turn
# over three blocks of the conversion and a part of a fourth.
input=$scratch/files/base.hcn
mkdir -p "$scratch/files"
for i in $(seq 0 255); do printf '%b' "\\$(printf '%03o' "$i")"; done >"$scratch/bytes"
printf 'Package check\r\nGenerated file\r\n' >"$input"
truncate -s 512 "$input"
for i in $(seq 300); do cat "$scratch/bytes"; done >>"$input"
head -c 77 "$scratch/bytes" >>"$input"
"$convert" "$input" 2>"$scratch/convert.err" || { cat "$scratch/convert.err" >&2; fail "tovrast-convert $input"; }
capture=$scratch/files/base.cap
tail -c +513 "$input" | cmp - "$capture" || fail "$capture is not the input after its header"
# The last-write time is carried in the two-second steps of a DOS time stamp.
age=$(($(stat -c %Y "$input") - $(stat -c %Y "$capture")))
if [ "$age" -lt 0 ] || [ "$age" -ge 2 ]; then fail "$capture lacks the input's last-write time"; fi
grep -q "^ Converted $input (77,389)  to $capture (76,877); " "$scratch/convert.err" ||
  fail "completion text: $(cat "$scratch/convert.err")"
pass "tovrast-convert converted a $(stat -c %s "$input")-byte file byte for byte"

# --- the window -------------------------------------------------------------------------------

# On the offscreen platform with a home of its own, so no real settings are read or written. It
# is sent SIGTERM once it handles the signal (its SigCgt mask holds SIGTERM), and must then
# close, save its settings and exit 0.
export QT_QPA_PLATFORM=offscreen HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$root/usr/bin/tovrast" "$input" >"$scratch/window.log" 2>&1 &
window_pid=$!
handles_term() {
  local mask
  mask=$(sed -n 's/^SigCgt:\s*//p' "/proc/$window_pid/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (((16#$mask >> 14) & 1))
}
deadline=$((SECONDS + 60))
until handles_term; do
  kill -0 "$window_pid" 2>/dev/null || { cat "$scratch/window.log" >&2; fail "tovrast ended by itself"; }
  [ "$SECONDS" -lt "$deadline" ] || fail "tovrast did not come up within 60 s"
  sleep 0.05
done
kill -TERM "$window_pid"
status=0
wait "$window_pid" || status=$?
window_pid=""
[ "$status" -eq 0 ] || { cat "$scratch/window.log" >&2; fail "tovrast exited $status on SIGTERM"; }
settings=$XDG_CONFIG_HOME/Korvane/Velmora/tovrast.ini
[ -f "$settings" ] || fail "tovrast saved no settings on SIGTERM"
grep -qxF "LastFN=$input" "$settings" || fail "the window did not take $input: $(cat "$settings")"
pass "tovrast started offscreen with a file, ended on SIGTERM and kept the file as its last"

# --- manual pages -----------------------------------------------------------------------------

# options TEXT: the long options in an OPTIONS section, sorted.
options() { sed -n '/^Options:$\|^OPTIONS$/,/^[A-Z]/p' | grep -o -- '--[a-z][a-z-]*' | sort -u; }
man_options() { MANWIDTH=100 man -l "$1" 2>/dev/null | col -b | options; }
[ -n "$("$convert" --help | options)" ] || fail "no options found in tovrast-convert --help"
diff <("$convert" --help | options) <(man_options "$root/usr/share/man/man1/tovrast-convert.1.gz") ||
  fail "tovrast-convert(1) and tovrast-convert --help list different options"
diff <(QT_QPA_PLATFORM=offscreen "$root/usr/bin/tovrast" --help | options) \
  <(man_options "$root/usr/share/man/man1/tovrast.1.gz") ||
  fail "tovrast(1) and tovrast --help list different options"
for page in tovrast tovrast-convert; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page(1): $warnings"
done
pass "manual pages: no formatter warnings, the options of --help"

# --- desktop files ----------------------------------------------------------------------------

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
grep -qx "MimeType=$mime_type;" "$root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not open $mime_type"
grep -qx 'Exec=tovrast %F' "$root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not pass every file"
pass "desktop-file-validate"

appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo has no release entry for $version"
pass "appstreamcli validate --no-net"

# The file type as a desktop sees it: the MIME database built from the definition alone maps
# *.hcn to the type the desktop entry opens.
mkdir -p "$scratch/mime/packages"
cp "$root/usr/share/mime/packages/$app_id.xml" "$scratch/mime/packages/"
update-mime-database "$scratch/mime" >"$scratch/mime.log" 2>&1 || { cat "$scratch/mime.log" >&2; fail "update-mime-database"; }
grep -qx "50:$mime_type:\*.hcn" "$scratch/mime/globs2" || fail "globs2: $(cat "$scratch/mime/globs2")"
pass "update-mime-database: *.hcn is $mime_type"

# --- lintian ----------------------------------------------------------------------------------

lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log" >&2; fail "lintian"; }
cat "$scratch/lintian.log"
# Its hardening tags are only informational, so they are looked for here.
! grep -E 'hardening-no-' "$scratch/lintian.log" || fail "lintian reports missing hardening"
pass "lintian: no error or warning, no hardening tag"

echo "package: $checks checks passed"
