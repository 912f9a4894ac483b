#!/usr/bin/env bash
# Reads the batch list by OCR, as a user's eyes would: a harbour survey's day of logs, one in
# each outcome, converted in the real window at its design size (Linux: on a virtual X display;
# windows: tovrast.exe under wine), the window pictured during the run (a file converting, one
# waiting) and after it (stopped after its file by Escape), each picture read by tesseract. Every
# state's outcome word and reason and every stream's whole, damaged or absent word must be found;
# the words read are printed, and what is missing fails the run.
#
# Usage: scripts/ocr-check.sh linux [path/to/tovrast]        (default: build/app/tovrast)
#        scripts/ocr-check.sh windows [path/to/tovrast.exe]  (default: build-win64/app/tovrast.exe)
# The pictures and the words read go to $TOVRAST_OCR_OUT when it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
side=${1:?linux or windows}

. cmake/deps.sh
tovrast_install_deps "${TOVRAST_OCR_DEPS[@]}"

case "$side" in
linux) exe=${2:-build/app/tovrast} ;;
windows) exe=${2:-build-win64/app/tovrast.exe} ;;
*)
  echo "usage: $0 linux|windows [program]" >&2
  exit 2
  ;;
esac
[ -f "$exe" ] || { echo "no program at $exe: build it first" >&2; exit 2; }
exe=$(readlink -f "$exe")

work=$(mktemp -d /tmp/ocrXXXX)
out=${TOVRAST_OCR_OUT:-$work/out}
mkdir -p "$out"
out=$(readlink -f "$out")
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  if [ "$side" = windows ]; then
    "$root/cmake/wine-run.sh" --root "$work/wine" --stop >/dev/null 2>&1 || true
  fi
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  chmod -R u+rwX "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The day's logs, each in another outcome; a header of five lines as a receiver writes it.
day="$work/survey/Harbour project/Day 187/work/raw receiver logs"
mkdir -p "$day"
header() {
  { printf 'CHC HCN\r\nReceiver: %s\r\nAntenna: HX-CSX601A\r\nHeight: 1.500 m\r\nStart: 2014-07-06\r\n' "$1"
    head -c 512 /dev/zero; } | head -c 512
}
stream=tests/data/trimble/rt17-concise-20140706.bin
{ header BASE_0706; cat "$stream"; } >"$day/BASE_0706.hcn"                   # converted, whole
head -c 100 "$day/BASE_0706.hcn" >"$day/BASE_0712.hcn"                       # failed: too small
{ header ROVER_0706; head -c 65536 /dev/urandom; } >"$day/ROVER_0706.hcn"    # no Trimble data
{ header ROVER_0707; cat "$stream"; } >"$day/ROVER_0707.hcn"                 # damaged
printf 'XXXXXXXX' | dd of="$day/ROVER_0707.hcn" bs=1 seek=30000 conv=notrunc status=none
header ROVER_0708 >"$day/ROVER_0708.hcn"                                     # empty stream
# A capture the user may not write: permission denied (root is refused it too, below, once it
# has given up the capabilities that pass over permissions). Older than its log, so that it is
# not taken as up to date.
{ header ROVER_0709; cat "$stream"; } >"$day/ROVER_0709.hcn"
printf 'old' >"$day/ROVER_0709.cap"
touch -d '2020-01-01' "$day/ROVER_0709.cap"
chmod 444 "$day/ROVER_0709.cap"
# Up to date: the capture of the log's stream, with the log's time, as a conversion leaves it.
{ header ROVER_0710; cat "$stream"; } >"$day/ROVER_0710.hcn"
cp "$stream" "$day/ROVER_0710.cap"
touch -d '2014-07-06 12:00:00' "$day/ROVER_0710.hcn" "$day/ROVER_0710.cap"
{ header ROVER_0711; cat "$stream"; } >"$day/ROVER_0711.hcn"                 # failed: a folder
mkdir "$day/ROVER_0711.cap"
# Large and sparse, so that the picture during the run finds it converting.
{ header ROVER_0712; head -c 65536 /dev/urandom; } >"$day/ROVER_0712.hcn"
truncate -s "${TOVRAST_OCR_LOG_BYTES:-1000000000}" "$day/ROVER_0712.hcn"
{ header ROVER_0713; cat "$stream"; } >"$day/ROVER_0713.hcn"                 # waiting, then not

# An X server of its own, on a display it picks.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 200); do
  grep -q '^[0-9]' "$work/display" && break
  sleep 0.1
done
grep -q '^[0-9]' "$work/display" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
# A window manager, so that the window takes the keyboard as on a desktop.
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

# On Linux root passes over permissions; the program gives that up, as a user's would not have it.
drop=()
[ "$(id -u)" -eq 0 ] && drop=(setpriv --bounding-set=-dac_override,-dac_read_search)
if [ "$side" = linux ]; then
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
  unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME
  mkdir -p "$XDG_CONFIG_HOME/Korvane/Velmora"
  printf '[FORM]\nTop=0\nLeft=0\nWidth=635\nHeight=546\n[BATCH]\nUpdate=1\n' \
    >"$XDG_CONFIG_HOME/Korvane/Velmora/$(basename "$exe").ini"
  QT_QPA_PLATFORM=xcb "${drop[@]}" "$exe" "$day"/*.hcn >"$work/app.log" 2>&1 &
  app_pid=$!
else
  "$root/cmake/wine-run.sh" --root "$work/wine" --start >/dev/null
  appdata="$work/wine/prefix/drive_c/users/$(id -un)/AppData/Local/Korvane/Velmora"
  mkdir -p "$appdata"
  printf '[BATCH]\r\nUpdate=1\r\n' >"$appdata/tovrast.ini"
  args=()
  for f in "$day"/*.hcn; do args+=("Z:${f//\//\\}"); done
  # wine takes a file without write permission as read-only, which the capture refuses to
  # replace, root or not.
  "$root/cmake/wine-run.sh" --root "$work/wine" "$exe" "${args[@]}" >"$work/app.log" 2>&1 &
  app_pid=$!
fi
for _ in $(seq 300); do
  xdotool search --onlyvisible --name '^Tovrast \(Build' >/dev/null 2>&1 && break
  sleep 0.1
done
win=$(xdotool search --onlyvisible --name '^Tovrast \(Build' | head -n 1)
[ -n "$win" ] || { echo "no window" >&2; cat "$work/app.log" >&2; exit 1; }
xdotool windowmove "$win" 0 0
sleep 1.5
read -r w h < <(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
# "2. Convert", at the client's bottom right.
xdotool mousemove --window "$win" $((w - 51)) $((h - 40)) click 1
xdotool mousemove 790 630

# The window's picture; read later, so that the run goes on meanwhile.
picture() {
  import -display "$DISPLAY" -window "$win" +repage "$out/$1.png"
  echo "wrote $out/$1.png"
}
for _ in $(seq 600); do
  [ -e "$day/ROVER_0708.cap" ] && break
  sleep 0.05
done
sleep 1
picture during
# Stop after this file: the file after it is not converted.
xdotool windowactivate --sync "$win"
xdotool key --clearmodifiers Escape
for _ in $(seq 1200); do
  [ -e "$day/ROVER_0712.cap" ] && break
  sleep 0.1
done
# The capture's stream is checked after it is written: the run is over once the status line
# counts the files.
for _ in $(seq 90); do
  import -display "$DISPLAY" -window "$win" +repage "$work/now.png"
  convert "$work/now.png" -colorspace Gray -resize 300% "$work/now-large.png"
  tesseract "$work/now-large.png" - --psm 6 2>/dev/null | grep -q "10 files:" && break
  sleep 2
done
picture after
# Each picture three times as large in grey (small text reads better so), and its words.
for shot in during after; do
  convert "$out/$shot.png" -colorspace Gray -resize 300% "$work/$shot-large.png"
  tesseract "$work/$shot-large.png" - --psm 6 2>/dev/null >"$out/$shot.txt"
  echo "read $out/$shot.txt"
done

missing=0
# The words as read, or with the blanks between them left out (OCR at times joins "up to").
expect() { # picture, words
  if tr -s ' \t' ' ' <"$out/$1.txt" | grep -qiF -- "$2" ||
    tr -d ' \t' <"$out/$1.txt" | grep -qiF -- "${2// /}"; then
    echo "read in $1: $2"
  else
    echo "NOT READ in $1: $2" >&2
    missing=1
  fi
}
for words in "converting" "waiting"; do expect during "$words"; done
# A folder where the capture goes: Linux says so, Windows refuses it as access denied.
folder="failed: is a folder"
[ "$side" = windows ] && folder="failed: permission denied"
for words in "converted" "failed: too small" "warning: no Trimble data" "warning: damaged stream" \
  "warning: empty stream" "failed: permission denied" "up to date" "$folder" "not converted" \
  "whole:" "damaged:" "absent: no Trimble data" "absent: empty stream"; do
  expect after "$words"
done
if [ "$missing" -ne 0 ]; then
  echo "--- during:" >&2
  cat "$out/during.txt" >&2
  echo "--- after:" >&2
  cat "$out/after.txt" >&2
  exit 1
fi
echo "ok: every outcome and reason, and every stream's word, read in the $side window"
