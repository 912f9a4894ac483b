#!/usr/bin/env bash
# The Qt window driven as a user drives it, on its own X server with a window manager: "1. Select
# Input", Ctrl+A in the open dialog's file list, Open, then one click on "2. Convert" must write
# the three captures. A test through the controller cannot show that the real dialog hands over
# every file it shows selected.
#
# Usage: dialog_batch_test.sh path/to/tovrast   (needs xvfb-run, openbox, xdotool)
set -euo pipefail
exe=$(readlink -f "$1")
if [ -z "${TOVRAST_IN_XVFB-}" ]; then
  TOVRAST_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 800x640x24" "$0" "$exe"
fi

work=$(mktemp -d)
app=""
wm=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A throwaway home, so that no real settings are read or written.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM
mkdir -p "$HOME" "$work/logs"
for n in a b c; do
  { head -c 512 /dev/zero | tr '\0' 'H'; head -c $((20000 + ${#n} * 7)) /dev/urandom; } \
    >"$work/logs/$n.hcn"
done

# Polls for up to ten seconds until the command succeeds.
wait_for() {
  local i
  for i in $(seq 100); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "timed out: $*" >&2
  return 1
}

openbox >/dev/null 2>&1 & wm=$!
sleep 1
(cd "$work/logs" && exec "$exe" "$work/logs/a.hcn") >"$work/app.log" 2>&1 & app=$!
wait_for xdotool search --onlyvisible --name '^Tovrast'
win=$(xdotool search --onlyvisible --name '^Tovrast' | head -1)
xdotool windowactivate --sync "$win"
# The buttons' centres at the design size: "1. Select Input" at 543,6 90x25 and "2. Convert" at
# 543,500 90x25.
xdotool mousemove --window "$win" 588 18 click 1
wait_for xdotool search --onlyvisible --name '^Open$'
dialog=$(xdotool search --onlyvisible --name '^Open$' | head -1)
xdotool windowactivate --sync "$dialog"
sleep 0.5
# From the file-name field back to the file list, every file selected, and Open.
xdotool key --clearmodifiers shift+Tab
sleep 0.3
xdotool key --clearmodifiers ctrl+a
sleep 0.3
xdotool key --clearmodifiers Return
wait_for sh -c "! xdotool search --onlyvisible --name '^Open$'"
sleep 0.5
xdotool mousemove --window "$win" 588 512 click 1
for n in a b c; do
  wait_for cmp -s <(tail -c +513 "$work/logs/$n.hcn") "$work/logs/$n.cap" ||
    { echo "$n.cap not written from $n.hcn"; ls -la "$work/logs"; cat "$work/app.log"; exit 1; }
done
echo "three files chosen in the dialog, three captures from one Convert"
