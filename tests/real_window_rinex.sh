#!/usr/bin/env bash
# The RINEX header in the real window, on an X server of its own with a window manager, driven
# with xdotool as a user drives it: the batch list's menu, "RINEX header...", values typed into
# the real dialog (an antenna delta it cannot take first: the dialog stays open with the field's
# text selected, and the values are not kept), OK, then "Write RINEX" from the same menu. The
# observation and navigation files equal the converter's with the same values, but for the line
# saying when they were written and the comment naming the capture read.
#
# Usage: real_window_rinex.sh path/to/tovrast path/to/tovrast-convert
#        (needs Xvfb, openbox, xdotool and RTKLIB's convbin; skipped, status 77, without convbin)
set -euo pipefail
exe=$(readlink -f "$1")
cli=$(readlink -f "$2")
stream="$(cd "$(dirname "$0")" && pwd)/data/trimble/rt17-concise-20140706.bin"
command -v convbin >/dev/null || {
  echo "skipped: convbin not installed (Debian package rtklib)"
  exit 77
}

work=$(mktemp -d)
xvfb=""
wm=""
app=""
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/real_window_x.sh"


start_desktop
settings="$XDG_CONFIG_HOME/Korvane/Velmora/$(basename "$exe").ini"

# A log: a text header padded to 512 bytes, then the stream given.
make_log() {
  local log=$1 name
  name=$(basename "$log" .hcn)
  { printf 'HCN test header\r\nReceiver: %s\r\n' "$name"; head -c 512 /dev/zero; } |
    head -c 512 >"$log"
  cat >>"$log"
}

# The values, as typed into the dialog and as given to the converter.
marker_number="12345M001"
observer="J. Surveyor"
agency="Korvane Survey Ltd"
receiver_number="5432K12345"
receiver_type="TRIMBLE NETR9"
receiver_version="4.85"
antenna_number="1441012345"
antenna_type="TRM57971.00 NONE"
antenna_delta="1.523,0.002,-0.004"

mkdir -p "$work/win" "$work/cli"
make_log "$work/win/ROVER1.hcn" <"$stream"
head -c 65536 /dev/zero | make_log "$work/win/ZEROS.hcn"
cp "$work/win/ROVER1.hcn" "$work/cli/ROVER1.hcn"

"$exe" "$work/win/ROVER1.hcn" "$work/win/ZEROS.hcn" >"$work/app.log" 2>&1 &
app=$!
within 10 xdotool search --onlyvisible --name '^Tovrast \(' || fail "no window"
win=$(xdotool search --onlyvisible --name '^Tovrast \(' | head -1)
xdotool windowactivate --sync "$win"
sleep 0.5
# "2. Convert" at its design place: the captures, no RINEX yet.
xdotool mousemove --window "$win" 588 512 click 1
within 10 test -e "$work/win/ZEROS.cap" || fail "the batch wrote no captures"
within 10 sh -c "xdotool search --onlyvisible --name '^Tovrast \(' >/dev/null"
[ ! -e "$work/win/ROVER1.obs" ] || fail "RINEX written without being asked for"

windows_of_app() { [ "$(xdotool search --onlyvisible --pid "$app" | wc -l)" -ge "$1" ]; }
# The list's menu on its first row (below the header view, which takes its least three lines for
# these logs' two-line headers), and the item Downs keys down it:
# Copy, Remove, Open folder, Save list..., Write RINEX, Captures beside each file, Captures
# into a folder..., Skip captures already up to date, Write RINEX with each capture, RINEX
# header... (the keys pass over the separators).
menu_item() {
  local downs=$1 keys=()
  xdotool windowactivate --sync "$win"
  xdotool mousemove --window "$win" 200 141 click 3
  within 5 windows_of_app 2 || fail "the list's menu did not open"
  for ((i = 0; i < downs; i++)); do keys+=(Down); done
  xdotool key --clearmodifiers "${keys[@]}" Return
}
dialog_open() { xdotool search --onlyvisible --name '^RINEX header$'; }

menu_item 10
within 10 dialog_open || fail "no RINEX header dialog"
dialog=$(dialog_open | head -1)
xdotool windowactivate --sync "$dialog"
sleep 0.3
# The focus starts in the marker's name, left empty: each log's own name stands there.
for value in "$marker_number" "$observer" "$agency" "$receiver_number" "$receiver_type" \
  "$receiver_version" "$antenna_number" "$antenna_type" "1.5m"; do
  xdotool key --clearmodifiers Tab
  xdotool type --delay 5 "$value"
done
xdotool key --clearmodifiers Return
sleep 1
dialog_open >/dev/null || fail "the dialog closed on an antenna delta of '1.5m'"
grep -q '^\[RINEX\]' "$settings" 2>/dev/null && fail "values kept from a refused dialog"
# The delta's text is selected in its field: typing replaces it.
xdotool type --delay 5 "$antenna_delta"
xdotool key --clearmodifiers Return
within 10 sh -c "! xdotool search --onlyvisible --name '^RINEX header$'" ||
  fail "the dialog stayed open on good values"
within 5 grep -q "^Observer=$observer\$" "$settings" || fail "the values were not kept: $(cat "$settings")"
echo "ok 1: the dialog kept open on a delta it cannot take, then closed and kept the values"

menu_item 5
within 30 test -e "$work/win/ROVER1.nav" || fail "Write RINEX wrote no files"
within 30 test -e "$work/win/ROVER1.obs" || fail "Write RINEX wrote no observation file"

"$cli" --rinex --marker-number "$marker_number" --observer "$observer" --agency "$agency" \
  --receiver "$receiver_number/$receiver_type/$receiver_version" \
  --antenna-number "$antenna_number" --antenna "$antenna_type" \
  --antenna-delta "$antenna_delta" "$work/cli/ROVER1.hcn" >"$work/cli.log" 2>&1 ||
  fail "the converter failed: $(cat "$work/cli.log")"
undated() { grep -v 'PGM / RUN BY / DATE' "$1" | grep -v '^log: '; }
for ext in obs nav; do
  cmp -s <(undated "$work/win/ROVER1.$ext") <(undated "$work/cli/ROVER1.$ext") ||
    fail "ROVER1.$ext differs from the converter's: $(diff <(undated "$work/win/ROVER1.$ext") \
      <(undated "$work/cli/ROVER1.$ext") | head -20)"
done
grep -q "^J. Surveyor         Korvane Survey Ltd                      OBSERVER / AGENCY" \
  "$work/win/ROVER1.obs" || fail "no observer and agency in their columns"
echo "ok 2: Write RINEX after the dialog wrote the converter's header with the same values"
