#!/usr/bin/env bash
# Takes docs/batch-warnings-windows.png: the Windows window's batch list after one Convert of a
# good log (a real receiver stream), one of random bytes and one of zeros, so that the picture
# shows the tick beside the two warning marks and the summary that counts them. The real
# tovrast.exe runs in a private wine prefix on a virtual X display, started with the three logs
# as Explorer's Open starts it.
#
# Usage: scripts/screenshot-windows-warnings.sh [path/to/tovrast.exe]
#        (default: build-win64/app/tovrast.exe)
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
header() { { printf 'HCN example header\r\nReceiver: %s\r\nInterval: 1 s\r\n' "$1"; head -c 512 /dev/zero; } | head -c 512; }
{ header BASE_0712; cat tests/data/trimble/rt17-concise-20140706.bin; } >"$day/BASE_0712.hcn"
# Bytes that are no receiver's stream, and a log the receiver filled with zeros.
{ header ROVER1_0712; head -c 6144 /dev/urandom; } >"$day/ROVER1_0712.hcn"
{ header ROVER2_0712; head -c 8192 /dev/zero; } >"$day/ROVER2_0712.hcn"
# wine's drive Z: is the Unix root.
args=()
for f in "$day"/*.hcn; do args+=("Z:${f//\//\\}"); done

"$root/cmake/wine-run.sh" --root "$work/wine" --start >/dev/null
"$root/cmake/wine-run.sh" --root "$work/wine" "$exe" "${args[@]}" >"$work/app.log" 2>&1 &
for _ in $(seq 300); do
  xdotool search --onlyvisible --name '^Tovrast \(Build' >/dev/null 2>&1 && break
  sleep 0.1
done
win=$(xdotool search --onlyvisible --name '^Tovrast \(Build' | head -n 1)
[ -n "$win" ] || { echo "no window" >&2; cat "$work/app.log" >&2; exit 1; }
xdotool windowmove "$win" 0 0
sleep 1.5
# "2. Convert", at the window's bottom right: its client area is the design's 635 x 546, with
# wine's frame around it.
read -r w h < <(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
xdotool mousemove --window "$win" $((w - 51)) $((h - 40)) click 1
xdotool mousemove 790 630
for _ in $(seq 600); do
  [ -e "$day/ROVER2_0712.cap" ] && break
  sleep 0.1
done
sleep 1.5
mkdir -p docs
import -display "$DISPLAY" -window "$win" +repage docs/batch-warnings-windows.png
echo "wrote docs/batch-warnings-windows.png"
