#!/usr/bin/env bash
# One window for many files on Linux, through the real program on an X server of its own with a
# window manager:
#   1  "tovrast a.hcn", then "tovrast b.hcn c.hcn" from the logs' folder: the second start ends
#      with status 0 and opens no window; the one window's batch holds the three files (its list
#      saved through the list's menu).
#   2  The window killed (SIGKILL) leaves its socket behind: the next "tovrast a.hcn" replaces it
#      and opens a window all the same, and a start after it hands its file to that window.
#   3  Another user's window (as uid 65534) on the same display: a start whose runtime folder is
#      that user's (XDG_RUNTIME_DIR kept by su), and one whose own folder holds that user's socket
#      under the window's name with the place held, send nothing there: each opens a window of
#      its own with its file and says why; the other user's batch keeps its one file. Needs root
#      and setpriv; skipped otherwise.
#
# Usage: real_window_single.sh path/to/tovrast   (needs Xvfb, openbox, xdotool, util-linux)
set -euo pipefail
built=$(readlink -f "$1")

work=$(mktemp -d)
xvfb=""
wm=""
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A window writes its settings as it closes: the folder goes once every window has ended.
  for pid in "${pids[@]}"; do
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
  done
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/real_window_x.sh"

start_desktop
# A copy another user may run too.
mkdir -p "$work/bin"
cp "$built" "$work/bin/tovrast"
exe="$work/bin/tovrast"
mkdir -m 0700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
socket="$work/run/io.github.tovrast.Tovrast-x11$DISPLAY.socket"

# Logs: a text header padded to 512 bytes, then random bytes.
mkdir -p "$work/logs"
for n in a b c; do
  { printf 'HCN test header %s\r\n' "$n"; head -c 512 /dev/zero; } | head -c 512 >"$work/logs/$n.hcn"
  head -c 20000 /dev/urandom >>"$work/logs/$n.hcn"
done

ended() { ! kill -0 "$1" 2>/dev/null; }
windows() { xdotool search --onlyvisible --name '^Tovrast \(' 2>/dev/null || true; }
window_count() { windows | wc -l; }
windows_are() { [ "$(window_count)" = "$1" ]; }
# The window of process Pid.
window_of() {
  local w
  for w in $(windows); do
    if [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$1" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# Starts the program with the given arguments and environment prefix in the background; its
# process id in $started.
start() {
  "$@" >>"$work/app.log" 2>&1 &
  started=$!
  pids+=("$started")
}
# Runs a later start to its end within Seconds; its status in $status, its time in $ms.
later_start() {
  local seconds=$1 begun
  shift
  begun=$(date +%s%N)
  start "$@"
  within "$seconds" ended "$started" || fail "the later start still runs after $seconds s: $*"
  ms=$((($(date +%s%N) - begun) / 1000000))
  status=0
  wait "$started" || status=$?
}

# The rows of window Win's batch: its list saved through the list's menu (Copy, Remove, Open
# folder, Save list...) into File, the files' paths sorted on standard output.
saved_rows() {
  local win=$1 file=$2 dialog
  xdotool windowactivate --sync "$win"
  sleep 0.3
  # The list lies below the header view; a right-click on its first row opens its menu.
  xdotool mousemove --window "$win" 200 141 click 3
  sleep 0.5
  xdotool key --clearmodifiers Down Down Down Down Return
  within 10 xdotool search --onlyvisible --name '^Save list$' || fail "no Save list dialog"
  dialog=$(xdotool search --onlyvisible --name '^Save list$' | head -1)
  xdotool windowactivate --sync "$dialog"
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$file"
  xdotool key --clearmodifiers Return
  within 10 test -s "$file" || fail "the list was not saved to $file"
  within 10 sh -c "! xdotool search --onlyvisible --name '^Save list$'" || fail "the dialog stayed"
  tr -d '\r' <"$file" | tail -n +2 | cut -d, -f1 | sort
}
rows_are() { # window file paths...
  local win=$1 file=$2 got
  shift 2
  got=$(saved_rows "$win" "$file")
  [ "$got" = "$(printf '%s\n' "$@" | sort)" ] || fail "the batch holds: $got; expected: $*"
}

# --- 1: a second start hands its files to the running window -----------------------------------
# The second start comes once the first listens, before or as its window shows: it is taken when
# the window's event loop runs, right after the window took its own file, so all three form one
# group however slow the machine.
start "$exe" "$work/logs/a.hcn"
first=$started
within 10 test -S "$socket" || fail "no socket at $socket: $(ls -la "$work/run")"
cd "$work/logs"
later_start 20 "$exe" b.hcn c.hcn
cd "$work"
[ "$status" = 0 ] || fail "the second start ended with status $status"
within 10 window_of "$first" || fail "no window"
win=$(window_of "$first")
sleep 1
windows_are 1 || fail "$(window_count) windows after the second start"
rows_are "$win" "$work/list1.csv" "$work/logs/a.hcn" "$work/logs/b.hcn" "$work/logs/c.hcn"
echo "ok 1: tovrast a.hcn, then tovrast b.hcn c.hcn: status 0 after $ms ms, one window, three rows"

# --- 2: a killed window's socket blocks nobody ---------------------------------------------------
kill -KILL "$first"
wait "$first" 2>/dev/null || true
within 5 windows_are 0 || fail "the killed window is still shown"
[ -S "$socket" ] || fail "the killed window left no socket behind; nothing to try"
# The place is held once the new window has it (the lock beside the socket); it then replaces the
# socket, and a later start waits for it to listen.
held() { ! flock -n "$socket.lock" true; }
begun=$(date +%s%N)
start "$exe" "$work/logs/a.hcn"
second=$started
within 10 held || fail "the new window did not take the place"
later_start 20 "$exe" "$work/logs/b.hcn"
[ "$status" = 0 ] || fail "the start after the stale socket's ended with status $status"
within 10 window_of "$second" || fail "no window after a stale socket"
shown_ms=$((($(date +%s%N) - begun) / 1000000))
win=$(window_of "$second")
sleep 1
windows_are 1 || fail "$(window_count) windows after the stale socket"
rows_are "$win" "$work/list2.csv" "$work/logs/a.hcn" "$work/logs/b.hcn"
echo "ok 2: socket of a killed window replaced by the next window (shown after $shown_ms ms)," \
  "which takes a later start's file"
kill "$second"
within 5 ended "$second" || fail "the window did not end on SIGTERM"
[ ! -e "$socket" ] || fail "the window left its socket at its end"

# --- 3: another user's socket --------------------------------------------------------------------
other=65534
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "skipped 3: a window of another user needs root and setpriv"
  exit 0
fi
# The other user reads the logs and the program, and saves its list into a folder of its own.
chmod 0755 "$work" "$work/bin" "$work/logs"
chmod 0644 "$work"/logs/*.hcn
mkdir -p "$work/other/home" "$work/other/run" "$work/other/out"
chmod 0700 "$work/other/run"
chown -R "$other:$other" "$work/other"
as_other() {
  exec setpriv --reuid="$other" --regid="$other" --clear-groups \
    env HOME="$work/other/home" XDG_CONFIG_HOME="$work/other/home/.config" \
    XDG_RUNTIME_DIR="$work/other/run" "$@"
}
start as_other "$exe" "$work/logs/a.hcn" "$work/logs/b.hcn"
theirs=$started
within 10 window_of "$theirs" || fail "no window of the other user"
their_win=$(window_of "$theirs")
their_socket="$work/other/run/$(basename "$socket")"
within 5 test -S "$their_socket" || fail "the other user's window has no socket"
[ "$(stat -c %u "$their_socket")" = "$other" ] || fail "the other user's socket is not theirs"
sleep 0.5

# 3a: the runtime folder is the other user's.
: >"$work/app.log"
start env XDG_RUNTIME_DIR="$work/other/run" "$exe" "$work/logs/b.hcn" "$work/logs/c.hcn"
own=$started
within 10 window_of "$own" || fail "a start with another user's runtime folder opened no window"
grep -q "'$work/other/run': it belongs to another user" "$work/app.log" ||
  fail "no reason given for the refusal"
sed 's/^/  3a says: /' "$work/app.log"
rows_are "$(window_of "$own")" "$work/list3a.csv" "$work/logs/b.hcn" "$work/logs/c.hcn"
kill "$own"
within 5 ended "$own" || fail "the window did not end on SIGTERM"

# 3b: the user's own folder holds the other user's socket under the window's name, and the place
# is held (this script holds the lock), so the start would hand its files over.
ln "$their_socket" "$socket"
exec 9>"$socket.lock"
flock -n 9 || fail "the lock is held already"
: >"$work/app.log"
start "$exe" "$work/logs/a.hcn" "$work/logs/c.hcn"
own=$started
within 10 window_of "$own" || fail "a start before another user's socket opened no window"
grep -q "'$socket': it belongs to another user" "$work/app.log" ||
  fail "no reason given for the refusal"
sed 's/^/  3b says: /' "$work/app.log"
rows_are "$(window_of "$own")" "$work/list3b.csv" "$work/logs/a.hcn" "$work/logs/c.hcn"

# Had either sent its files, the other user's batch would hold them.
rows_are "$their_win" "$work/other/out/list.csv" "$work/logs/a.hcn" "$work/logs/b.hcn"
echo "ok 3: another user's runtime folder and socket refused: nothing sent, a window of its own"
