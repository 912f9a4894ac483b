#!/usr/bin/env bash
# Checks that each executable imports only DLLs that every Windows has, so that it runs copied
# alone from the zip: no libstdc++, libgcc or winpthread DLL, nothing else of the build's.
#   check_imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
# The system DLLs the programs may use, in lower case; the Universal C runtime's api-ms-win-crt-*
# forwarders are part of Windows 10 and later.
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|shlwapi|advapi32|ole32|oleaut32|uxtheme|msvcrt|version|winmm|ws2_32|api-ms-win-crt-[a-z0-9-]+)\.dll$'
failed=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$dlls" ] || { echo "FAIL: $exe: objdump lists no imported DLL"; failed=1; continue; }
  while read -r dll; do
    if grep -Eqi "$allowed" <<<"$dll"; then
      echo "${exe##*/}: $dll"
    else
      echo "FAIL: ${exe##*/} imports $dll, which is not a Windows system DLL"
      failed=1
    fi
  done <<<"$dlls"
done
exit "$failed"
