#!/usr/bin/env bash
# Takes docs/screenshot.png: starts the real program on a virtual X display with a throwaway
# home folder (so no real settings are read or written), selects and converts a generated
# example input through its buttons, and grabs the window. Then docs/batch.png: the program
# started again with a folder of generated logs (one too short), the batch converted with one
# click on Convert. Last docs/batch-warnings.png: a batch of a good log, one of random bytes and
# one of zeros, converted, with one tick and two warnings.
#
# Usage: scripts/screenshot.sh [path/to/tovrast]   (default: build/app/tovrast, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

. cmake/deps.sh
tovrast_install_deps xvfb x11-utils imagemagick xdotool

exe=${1:-build/app/tovrast}
if [ ! -x "$exe" ]; then
  tovrast_install_deps "${TOVRAST_BUILD_DEPS[@]}"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake --build build --target tovrast -j 2
  exe=build/app/tovrast
fi
exe=$(readlink -f "$exe")

# A short folder name, so that the completion text fits the status line at the design width
# and the picture shows it whole.
work=$(mktemp -d /tmp/XXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A throwaway home whose settings put the window in the top-left corner at its design size and
# name an example input, which the file dialog then proposes.
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME
mkdir -p "$XDG_CONFIG_HOME/Korvane/Velmora"
# The example: a made-up text header padded to 512 bytes with NULs, then 1 MB of stand-in data.
{
  printf 'HCN example header\r\nReceiver: base station 1\r\nSerial: 0000000\r\n'
  printf 'Start: 2020-07-22 08:00:00\r\nInterval: 1 s\r\nAntenna height: 1.500 m\r\n'
} >"$work/.header.txt"
head -c 512 /dev/zero | cat "$work/.header.txt" - | head -c 512 >"$HOME/base.hcn"
head -c 1000000 /dev/urandom >>"$HOME/base.hcn"
name=$(basename "$exe")
cat >"$XDG_CONFIG_HOME/Korvane/Velmora/$name.ini" <<INI
[FORM]
Top=0
Left=0
Width=635
Height=546
[OPTIONS]
LastFN=$HOME/base.hcn
INI

# A free display number: the first without a lock file.
display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do
  xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done
xwininfo -root >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$exe" >"$work/app.log" 2>&1 &
app_pid=$!
# The window is up once its caption carries the build text.
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Tovrast (Build' && break
  sleep 0.1
done
xwininfo -root -tree | grep -q '"Tovrast (Build' || { echo "no window" >&2; cat "$work/app.log" >&2; exit 1; }
win=$(xdotool search --name '^Tovrast \(Build' | head -n 1)

# "1. Select Input", then Return in the dialog, which proposes the example; then "2. Convert".
xdotool mousemove --window "$win" 588 18 click 1
for _ in $(seq 100); do
  dialog=$(xdotool search --onlyvisible --name '^(Open|Öffnen)' 2>/dev/null | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || { echo "no file dialog" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$dialog" key Return
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^(Open|Öffnen)' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool mousemove --window "$win" 588 512 click 1
xdotool mousemove 700 580 # out of the way
sleep 1 # lets the conversion finish and the last paint reach the screen

mkdir -p docs
import -display "$DISPLAY" -window root -crop 635x546+0+0 +repage docs/screenshot.png
echo "wrote docs/screenshot.png"

# A day's logs in a project's folder: a base station and two rovers, and a rover log of 100 bytes
# (a receiver stopped at once). The program is started with the four files, as the desktop's
# Open does with several selected, and the pictures show the batch before, during and after one
# click on Convert. The good logs are large and sparse, so that the run lasts long enough for
# the picture during it and takes no room on disk.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
day="$HOME/Project Harbour Bridge 2024/Day 3 - control network/raw receiver logs"
mkdir -p "$day"
for log in BASE_0712 ROVER1_0712 ROVER2_0712; do
  { sed "s/base station 1/$log/" "$work/.header.txt"; head -c 512 /dev/zero; } | head -c 512 \
    >"$day/$log.hcn"
  if [ "$log" = BASE_0712 ]; then
    # A real receiver stream (tests/data/trimble, 33 minutes of GPS data), so that the list shows
    # what a log of one holds.
    cat tests/data/trimble/rt17-concise-20140706.bin >>"$day/$log.hcn"
  else
    head -c 65536 /dev/urandom >>"$day/$log.hcn"
    truncate -s "${TOVRAST_SHOT_LOG_BYTES:-600000000}" "$day/$log.hcn"
  fi
done
head -c 100 "$day/BASE_0712.hcn" >"$day/ROVER3_0712.hcn"
QT_QPA_PLATFORM=xcb "$exe" "$day"/*.hcn >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Tovrast (Build' && break
  sleep 0.1
done
win=$(xdotool search --name '^Tovrast \(Build' | head -n 1)
sleep 0.5
xdotool mousemove 700 580
import -display "$DISPLAY" -window root -crop 635x546+0+0 +repage docs/batch-before.png
echo "wrote docs/batch-before.png"
xdotool mousemove --window "$win" 588 512 click 1
xdotool mousemove 700 580
# During the second file, once its row has said how far it is.
for _ in $(seq 300); do
  [ -e "$day/BASE_0712.cap" ] && break
  sleep 0.05
done
sleep "${TOVRAST_SHOT_DURING_DELAY:-0.6}"
import -display "$DISPLAY" -window root -crop 635x546+0+0 +repage docs/batch-during.png
echo "wrote docs/batch-during.png"
for _ in $(seq 600); do
  [ -e "$day/ROVER2_0712.cap" ] && break
  sleep 0.1
done
sleep 1
import -display "$DISPLAY" -window root -crop 635x546+0+0 +repage docs/batch.png
echo "wrote docs/batch.png"

# The next day's logs: the base station's good, a rover's full of noise and one of zeros (a
# receiver that logged nothing): converted all three, two with a warning.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
next="$HOME/Project Harbour Bridge 2024/Day 4 - control network/raw receiver logs"
mkdir -p "$next"
for log in BASE_0713 ROVER1_0713 ROVER2_0713; do
  { sed "s/base station 1/$log/" "$work/.header.txt"; head -c 512 /dev/zero; } | head -c 512 \
    >"$next/$log.hcn"
done
cat tests/data/trimble/rt17-concise-20140706.bin >>"$next/BASE_0713.hcn"
head -c 65536 /dev/urandom >>"$next/ROVER1_0713.hcn"
head -c 65536 /dev/zero >>"$next/ROVER2_0713.hcn"
QT_QPA_PLATFORM=xcb "$exe" "$next"/*.hcn >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Tovrast (Build' && break
  sleep 0.1
done
win=$(xdotool search --name '^Tovrast \(Build' | head -n 1)
sleep 0.5
xdotool mousemove --window "$win" 588 512 click 1
xdotool mousemove 700 580
for _ in $(seq 100); do
  [ -e "$next/ROVER2_0713.cap" ] && break
  sleep 0.1
done
sleep 1
import -display "$DISPLAY" -window root -crop 635x546+0+0 +repage docs/batch-warnings.png
echo "wrote docs/batch-warnings.png"
