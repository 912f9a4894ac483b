#!/usr/bin/env bash
# Runs Windows programs under wine in a private prefix and home, so a run never reads or changes
# the user's own ~/.wine and every build folder starts from the same fresh Windows.
#
#   wine-run.sh [--root DIR] PROGRAM.exe [ARGUMENTS...]   run one program
#   wine-run.sh [--root DIR] --start                      hold a wineserver (and a display)
#   wine-run.sh [--root DIR] --stop                       end what --start began
#
# The prefix and home live in DIR (TOVRAST_WINE_ROOT wins over --root; the toolchain files pass
# <build>/wine). The prefix is made once, under a lock so parallel runs wait for it, and reused.
#
# A single run returns the program's exit status once the prefix's wineserver has ended, so
# nothing is left running. Starting wine's services for every run costs about 4 s, most of it
# the wineserver lingering after its last client; a test suite therefore brackets its runs with
# --start and --stop (a CTest fixture): --start boots the services once, on a private Xvfb
# display (with openbox as window manager) when none is set so that windows work, and keeps the
# server until --stop; runs in between take a fraction of a second and share that display.
set -euo pipefail

root=${TOVRAST_WINE_ROOT:-}
if [ "${1-}" = --root ]; then
  root=${root:-${2-}}
  shift 2
fi
if [ -z "$root" ] || [ $# -lt 1 ]; then
  echo "usage: $0 --root DIR (PROGRAM.exe [ARGUMENTS...] | --start | --stop)" >&2
  exit 2
fi

# Debian installs the loader outside PATH; the wine64 package alone has no 'wine' command.
wine=${TOVRAST_WINE:-/usr/lib/wine/wine64}
wineserver=${TOVRAST_WINESERVER:-/usr/lib/wine/wineserver}

mkdir -p "$root/home"
root=$(cd "$root" && pwd)
export WINEPREFIX="$root/prefix"
export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export WINEDEBUG=-all
# wine takes the Windows locale (en-US with the ANSI code page 1252 here) and the encoding of
# Unix file names from the environment: the same for every run, whatever the caller has set.
export LC_ALL=C.UTF-8
export TZ=UTC
# No menu entries or file associations written into the home, and no offer to download Mono or
# Gecko (a dialog nobody answers on a test machine).
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

make_prefix() {
  [ -f "$WINEPREFIX/.tovrast-ready" ] && return 0
  exec 9>"$root/.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.tovrast-ready" ]; then
    rm -rf "$WINEPREFIX"
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    "$wineserver" -w
    # Debian's wine looks for its own fonts (fonts-wine: Tahoma, Marlett, Courier, ...) under a
    # path it cannot resolve, so without these links every window falls back to DejaVu Sans.
    # Wine reads the prefix's Fonts folder at each start.
    for font in /usr/share/wine/fonts/*; do
      [ -e "$WINEPREFIX/drive_c/windows/Fonts/${font##*/}" ] ||
        ln -s "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
    done
    touch "$WINEPREFIX/.tovrast-ready"
  fi
  flock -u 9
  exec 9>&-
}

stop_held() {
  if [ -f "$root/held" ]; then
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    rm -f "$root/held"
  fi
  if [ -f "$root/wm.pid" ]; then
    kill "$(cat "$root/wm.pid")" 2>/dev/null || true
    rm -f "$root/wm.pid"
  fi
  if [ -f "$root/xvfb.pid" ]; then
    kill "$(cat "$root/xvfb.pid")" 2>/dev/null || true
    rm -f "$root/xvfb.pid" "$root/display"
  fi
}

case "$1" in
--stop)
  stop_held
  exit 0
  ;;
--start)
  stop_held
  make_prefix
  if [ -z "${DISPLAY-}" ]; then
    # Xvfb picks a free display itself and writes its number to the given descriptor.
    : >"$root/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 \
      3>"$root/display" &
    echo $! >"$root/xvfb.pid"
    for _ in $(seq 100); do
      [ -s "$root/display" ] && break
      kill -0 "$(cat "$root/xvfb.pid")" 2>/dev/null || break
      sleep 0.1
    done
    if [ ! -s "$root/display" ]; then
      echo "Xvfb did not start" >&2
      stop_held
      exit 1
    fi
    export DISPLAY=":$(tr -d '\n' <"$root/display")"
    # Without a window manager wine waits 2 s for every window it hides or destroys to be
    # withdrawn; with one the same window test takes under a second.
    if command -v openbox >/dev/null; then
      openbox --sm-disable </dev/null >/dev/null 2>&1 &
      echo $! >"$root/wm.pid"
    fi
  fi
  # -p: the server stays after its last client; the services that wineboot starts (and that
  # keep the display's desktop) inherit no pipe of the caller, so CTest does not wait on them.
  "$wineserver" -p </dev/null >/dev/null 2>&1
  touch "$root/held"
  "$wine" wineboot </dev/null >/dev/null 2>&1
  echo "wineserver held for $WINEPREFIX${DISPLAY:+ on display $DISPLAY}"
  exit 0
  ;;
esac

make_prefix
if [ -f "$root/held" ]; then
  [ -s "$root/display" ] && export DISPLAY=":$(tr -d '\n' <"$root/display")"
  exec "$wine" "$@"
fi
status=0
"$wine" "$@" || status=$?
"$wineserver" -w
exit "$status"
