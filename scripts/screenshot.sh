#!/usr/bin/env bash
# Takes docs/screenshot.png: starts the real program on a virtual X display with a throwaway
# home folder (so no real settings are read or written), waits for its window and grabs it.
#
# Usage: scripts/screenshot.sh [path/to/tovrast]   (default: build/app/tovrast, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

# Installs the named Debian packages that are missing; nothing when all are there.
need() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
need xvfb x11-utils imagemagick

exe=${1:-build/app/tovrast}
if [ ! -x "$exe" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake --build build --target tovrast -j 2
  exe=build/app/tovrast
fi
exe=$(readlink -f "$exe")

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A throwaway home whose settings put the window in the top-left corner at its design size and
# name an example input, so the picture shows the file-name box in use.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME/Korvane/Velmora" "$HOME/logs"
name=$(basename "$exe")
cat >"$XDG_CONFIG_HOME/Korvane/Velmora/$name.ini" <<INI
[FORM]
Top=0
Left=0
Width=635
Height=546
[OPTIONS]
LastFN=$HOME/logs/base.hcn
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
sleep 1 # lets the first paint reach the screen

mkdir -p docs
import -display "$DISPLAY" -window root -crop 635x546+0+0 +repage docs/screenshot.png
echo "wrote docs/screenshot.png"
