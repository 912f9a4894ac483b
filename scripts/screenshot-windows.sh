#!/usr/bin/env bash
# Takes the Windows window's batch pictures under wine: docs/windows-batch-before.png,
# docs/windows-batch-during.png and docs/windows-batch.png. The real tovrast.exe is started in a
# private wine prefix on a virtual X display with a project's day of logs (three good ones and
# one of 100 bytes), as Explorer's Open starts it with several files selected; then one click on
# "2. Convert". The good logs are large and sparse, so that the run lasts long enough for the
# picture during it and takes no room on disk. Then docs/batch-warnings-windows.png: the window
# started again with a good log (a real receiver stream), one of random bytes and one of zeros,
# converted, so that the list shows the tick beside the two warning marks and the summary that
# counts them.
#
# Usage: scripts/screenshot-windows.sh [path/to/tovrast.exe]  (default: build-win64/app/tovrast.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

. cmake/deps.sh
tovrast_install_deps xvfb x11-utils imagemagick xdotool

exe=${1:-build-win64/app/tovrast.exe}
if [ ! -f "$exe" ]; then
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 --target tovrast -j 2
  exe=build-win64/app/tovrast.exe
fi
exe=$(readlink -f "$exe")

work=$(mktemp -d /tmp/XXXX)
xvfb_pid=""
cleanup() {
  "$root/cmake/wine-run.sh" --root "$work/wine" --stop >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 800x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do
  xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done

day="$work/Project Harbour Bridge 2024/Day 3 - control network/raw receiver logs"
mkdir -p "$day"
for log in BASE_0712 ROVER1_0712 ROVER2_0712; do
  { printf 'HCN example header\r\nReceiver: %s\r\nInterval: 1 s\r\n' "$log"; head -c 512 /dev/zero; } |
    head -c 512 >"$day/$log.hcn"
  if [ "$log" = BASE_0712 ]; then
    # A real receiver stream (tests/data/trimble, 33 minutes of GPS data), so that the list shows
    # what a log of one holds.
    cat tests/data/trimble/rt17-concise-20140706.bin >>"$day/$log.hcn"
  else
    head -c 65536 /dev/urandom >>"$day/$log.hcn"
    truncate -s "${TOVRAST_SHOT_LOG_BYTES:-300000000}" "$day/$log.hcn"
  fi
done
head -c 100 "$day/BASE_0712.hcn" >"$day/ROVER3_0712.hcn"
# wine's drive Z: is the Unix root.
wine_args() {
  local f
  args=()
  for f in "$@"; do args+=("Z:${f//\//\\}"); done
}

# Starts the window with the files given, as Explorer's Open does, and puts it at the screen's
# top left; its id in win.
open_window() {
  wine_args "$@"
  "$root/cmake/wine-run.sh" --root "$work/wine" "$exe" "${args[@]}" >"$work/app.log" 2>&1 &
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Tovrast \(Build' >/dev/null 2>&1 && break
    sleep 0.1
  done
  win=$(xdotool search --onlyvisible --name '^Tovrast \(Build' | head -n 1)
  [ -n "$win" ] || { echo "no window" >&2; cat "$work/app.log" >&2; exit 1; }
  xdotool windowmove "$win" 0 0
  sleep 1.5
}

# Clicks "2. Convert", at the window's bottom right: its client area is the design's 635 x 546,
# with wine's frame around it.
click_convert() {
  local w h
  read -r w h < <(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  xdotool mousemove --window "$win" $((w - 51)) $((h - 40)) click 1
  xdotool mousemove 790 630
}

# Waits for a capture, then lets the window settle and takes its picture.
picture_after() {
  for _ in $(seq 1200); do
    [ -e "$1" ] && break
    sleep 0.1
  done
  sleep 1.5
  import -display "$DISPLAY" -window "$win" +repage "$2"
  echo "wrote $2"
}

"$root/cmake/wine-run.sh" --root "$work/wine" --start >/dev/null
open_window "$day"/*.hcn
mkdir -p docs
import -display "$DISPLAY" -window "$win" +repage docs/windows-batch-before.png
echo "wrote docs/windows-batch-before.png"
click_convert
for _ in $(seq 600); do
  [ -e "$day/BASE_0712.cap" ] && break
  sleep 0.05
done
sleep "${TOVRAST_SHOT_DURING_DELAY:-0.5}"
import -display "$DISPLAY" -window "$win" +repage docs/windows-batch-during.png
echo "wrote docs/windows-batch-during.png"
picture_after "$day/ROVER2_0712.cap" docs/windows-batch.png

# The window closed (a run has ended: it closes at once), then the batch with warnings.
xdotool key --window "$win" alt+F4
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Tovrast \(Build' >/dev/null 2>&1 || break
  sleep 0.1
done
day="$work/Project Harbour Bridge 2024/Day 3 - control network/checked logs"
mkdir -p "$day"
header() { { printf 'HCN example header\r\nReceiver: %s\r\nInterval: 1 s\r\n' "$1"; head -c 512 /dev/zero; } | head -c 512; }
{ header BASE_0712; cat tests/data/trimble/rt17-concise-20140706.bin; } >"$day/BASE_0712.hcn"
# Bytes that are no receiver's stream, and a log the receiver filled with zeros.
{ header ROVER1_0712; head -c 6144 /dev/urandom; } >"$day/ROVER1_0712.hcn"
{ header ROVER2_0712; head -c 8192 /dev/zero; } >"$day/ROVER2_0712.hcn"
open_window "$day"/*.hcn
click_convert
picture_after "$day/ROVER2_0712.cap" docs/batch-warnings-windows.png
