#!/usr/bin/env bash
# The Qt window driven as a user drives it, on its own X server with a window manager, where a
# test through the controller cannot show what the real dialogs, menus and desktop launcher do:
#   1  "1. Select Input", Ctrl+A in the open dialog's file list, Open, then one click on
#      "2. Convert" must write the three captures.
#   2  The three files opened through the desktop entry (gio launch, as a file manager's Open
#      does with several selected) fill one window, whose Convert writes all three.
#   3  The batch list's menu, by mouse and keys: "Captures into a folder..." through the real
#      folder dialog and "Skip captures already up to date", then Convert: the window writes and
#      skips exactly what tovrast-convert -o DIR -u does on the same files.
#   4  Escape during a batch of large files stops it after the file being converted.
#
# Usage: real_window_dialog.sh path/to/tovrast path/to/tovrast-convert path/to/desktop-entry
#        (needs xvfb-run, openbox, xdotool, gio)
set -euo pipefail
exe=$(readlink -f "$1")
converter=$(readlink -f "$2")
desktop=$(readlink -f "$3")
if [ -z "${TOVRAST_IN_XVFB-}" ]; then
  TOVRAST_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 800x640x24" "$0" "$exe" "$converter" "$desktop"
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

# The window's own process, whoever started it.
stop_app() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  app=""
}
the_window() {
  wait_for xdotool search --onlyvisible --name '^Tovrast'
  sleep 0.5
  win=$(xdotool search --onlyvisible --name '^Tovrast' | head -1)
  app=$(xdotool getwindowpid "$win")
  xdotool windowactivate --sync "$win"
}

# --- 2: the desktop entry with three files -----------------------------------------------------
stop_app
rm -f "$work"/logs/*.cap
PATH="$(dirname "$exe"):$PATH" gio launch "$desktop" "$work/logs/a.hcn" "$work/logs/b.hcn" \
  "$work/logs/c.hcn" >"$work/app.log" 2>&1
the_window
sleep 1
windows=$(xdotool search --onlyvisible --name '^Tovrast' | wc -l)
[ "$windows" = 1 ] || { echo "the desktop entry opened $windows windows for three files"; exit 1; }
xdotool mousemove --window "$win" 588 512 click 1
for n in a b c; do
  wait_for cmp -s <(tail -c +513 "$work/logs/$n.hcn") "$work/logs/$n.cap" ||
    { echo "$n.cap not written after the desktop entry's launch"; ls -la "$work/logs"; exit 1; }
done
echo "three files through the desktop entry: one window, three captures from one Convert"

# --- 3: where captures go, and skipping those up to date, through the list's menu ---------------
stop_app
# Two sets of the same logs, one for the window and one for the converter. In each output folder
# a's capture is already up to date (the one written above, with its time), b's is stale.
for side in win cli; do
  mkdir -p "$work/$side/in" "$work/$side/out"
  cp -p "$work/logs/"{a,b,c}.hcn "$work/$side/in/"
  cp -p "$work/logs/a.cap" "$work/$side/out/a.cap"
  printf 'stale' >"$work/$side/out/b.cap"
done
kept=$(stat -c %i.%Y "$work/win/out/a.cap")
"$exe" "$work/win/in/a.hcn" "$work/win/in/b.hcn" "$work/win/in/c.hcn" >"$work/app.log" 2>&1 &
app=$!
the_window
# The list lies below the header view, which takes its least three lines for these logs'
# one-line headers; a right-click on its first row selects it and opens the list's menu: Copy,
# Remove, Open folder, Save list..., then the options, then the stop. Keys walk over the
# separators.
menu_item() { # the number of Down presses from the menu's top to the item
  xdotool mousemove --window "$win" 200 154 click 3
  sleep 0.7
  xdotool key --clearmodifiers $(printf 'Down %.0s' $(seq "$1")) Return
  sleep 0.7
}
menu_item 7 # Skip captures already up to date
menu_item 6 # Captures into a folder...
wait_for xdotool search --onlyvisible --name '^Captures into a folder$'
dialog=$(xdotool search --onlyvisible --name '^Captures into a folder$' | head -1)
xdotool windowactivate --sync "$dialog"
sleep 0.5
xdotool type --delay 5 "$work/win/out"
# The first Return goes into the folder typed, the second chooses it.
xdotool key --clearmodifiers Return
sleep 0.7
xdotool search --onlyvisible --name '^Captures into a folder$' >/dev/null 2>&1 &&
  xdotool key --clearmodifiers Return
wait_for sh -c "! xdotool search --onlyvisible --name '^Captures into a folder$'"
sleep 0.5
xdotool windowactivate --sync "$win"
xdotool mousemove --window "$win" 588 512 click 1
wait_for test -e "$work/win/out/c.cap"
sleep 1
cli_said=$(cd "$work/cli/in" && "$converter" -o "$work/cli/out" -u a.hcn b.hcn c.hcn 2>&1)
for n in a b c; do
  cmp -s "$work/win/out/$n.cap" "$work/cli/out/$n.cap" ||
    { echo "the window's $n.cap differs from tovrast-convert -o DIR -u's"; exit 1; }
done
[ "$(stat -c %i.%Y "$work/win/out/a.cap")" = "$kept" ] ||
  { echo "the window rewrote a capture up to date"; exit 1; }
grep -q "3 files: 2 converted (2 with a warning), 0 failed, 1 up to date" <<<"$cli_said" ||
  { echo "tovrast-convert skipped no file: $cli_said"; exit 1; }
ls "$work/win/in" | grep -q '\.cap$' && { echo "the window wrote a capture beside its input"; exit 1; }
settings="$XDG_CONFIG_HOME/Korvane/Velmora/tovrast.ini"
grep -q "^OutputFolder=$work/win/out\$" "$settings" ||
  { echo "the output folder is not in the settings"; cat "$settings"; exit 1; }
echo "captures into a folder and skip up to date, from the list's menu: as tovrast-convert -o DIR -u"

# --- 4: Escape stops a batch after the file being converted --------------------------------------
stop_app
# Back to captures beside their inputs, so that the next window starts as a new user's.
rm -f "$settings"
mkdir -p "$work/big"
for n in 1 2 3; do
  { head -c 512 /dev/zero | tr '\0' 'H'; head -c 65536 /dev/urandom; } >"$work/big/$n.hcn"
  truncate -s 400000000 "$work/big/$n.hcn"
done
"$exe" "$work/big/1.hcn" "$work/big/2.hcn" "$work/big/3.hcn" >"$work/app.log" 2>&1 &
app=$!
the_window
xdotool mousemove --window "$win" 588 512 click 1
sleep 0.3
xdotool key --clearmodifiers Escape
wait_for test -e "$work/big/1.cap"
sleep 2
[ ! -e "$work/big/2.cap" ] && [ ! -e "$work/big/3.cap" ] ||
  { echo "Escape did not stop the batch after its first file"; ls -la "$work/big"; exit 1; }
[ "$(stat -c %s "$work/big/1.cap")" = $((400000000 - 512)) ] ||
  { echo "the file being converted when Escape came was not finished"; exit 1; }
echo "Escape during a batch: the file being converted finished, the others not converted"
