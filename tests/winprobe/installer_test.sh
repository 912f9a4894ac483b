#!/usr/bin/env bash
# Installs the probe's installer silently for all users under wine, runs the installed
# converter, uninstalls silently and checks that the files, the Start-menu entry and the
# uninstall key are gone; then checks the portable zip's contents.
#   installer_test.sh WINE_ROOT SETUP.exe PORTABLE.zip WINE-RUN [WINE-RUN ARGUMENTS...]
set -euo pipefail
root=$1 setup=$2 zip=$3
shift 3
run=("$@")
drive="$root/prefix/drive_c"
dir="$drive/Program Files/Tovrast"
link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Tovrast.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrast'
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"${run[@]}" "$setup" /S /AllUsers || fail "the installer exited with $?"
for f in tovrast.exe tovrast-convert.exe Uninstall.exe; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
[ -f "$link" ] || fail "no Start-menu entry"
"${run[@]}" reg query "$key" /v DisplayVersion | grep -q 'DisplayVersion' || fail "no uninstall key"

# The installed copy works from its new place (the probe's test runs its version checks).
"${run[@]}" 'C:\Program Files\Tovrast\tovrast-convert.exe' --gtest_brief=1 \
  --gtest_filter='VersionResource.*' || fail "the installed program failed"

# _?= runs the uninstaller in place and waits for it; otherwise it copies itself away and
# returns at once. Run in place, it cannot delete itself, so Uninstall.exe and the folder stay.
# NSIS takes the rest of the command line unquoted after '_?=', and wine quotes an argument with
# a space, so the folder is passed as two arguments that wine joins with the space.
"${run[@]}" 'C:\Program Files\Tovrast\Uninstall.exe' /S /AllUsers '_?=C:\Program' 'Files\Tovrast' ||
  fail "the uninstaller exited with $?"
for f in tovrast.exe tovrast-convert.exe; do
  [ ! -e "$dir/$f" ] || fail "left behind: $f"
done
[ ! -e "$link" ] || fail "Start-menu entry left behind"
if "${run[@]}" reg query "$key" >/dev/null 2>&1; then fail "uninstall key left behind"; fi
rm -rf "$dir"

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listing" = "tovrast-convert.exe tovrast.exe " ] || fail "zip holds: $listing"
echo "installed, ran, uninstalled; zip holds $listing"
