# The real-window tests' common part, sourced once they have made their folder $work and set a
# trap that ends $xvfb and $wm: failing with the program's log, bounded waits, and an X server
# of their own with a window manager and a throwaway home.

fail() {
  echo "FAIL: $*" >&2
  [ -e "$work/app.log" ] && sed 's/^/  tovrast: /' "$work/app.log" >&2
  exit 1
}

# Polls every 50 ms until the command succeeds, for at most Seconds; false when it never did.
within() {
  local seconds=$1
  shift
  local deadline=$(($(date +%s%N) + seconds * 1000000000))
  while :; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# The X server, a window manager and a throwaway home.
start_desktop() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  within 10 grep -q '^[0-9]' "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  DISPLAY=":$(head -1 "$work/display")"
  export DISPLAY
  within 10 xdotool getmouselocation || fail "no X server on $DISPLAY"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.data"
  unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM
  mkdir -p "$HOME"
  # On a busy machine openbox may take long to take the screen, or end at once when the new X
  # server is not ready for it yet: it is given a while, and started again should it have ended.
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  for attempt in 1 2 3; do
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    if within 20 wm_ready; then
      break
    fi
    kill "$wm" 2>/dev/null || true
    [ "$attempt" -lt 3 ] || fail "openbox did not start: $(cat "$work/openbox.log")"
  done
}
