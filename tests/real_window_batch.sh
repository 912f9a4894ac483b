#!/usr/bin/env bash
# The batch in the real window, on an X server of its own with a window manager, driven with
# xdotool as a user drives it:
#   1  convbin that never returns (a stand-in first on PATH) with RINEX on: Escape ends it
#      within a second and the window answers a new Convert within a second, which runs the
#      batch, and convbin, again; closing the window while it hangs again ends both within a
#      second, and no temporary of convbin's is left.
#   2  A second run after a stop says nothing of the first: the list saved through the list's
#      menu while the second run converts its first file has no "not converted" and no stopped
#      RINEX left (the saved list holds every row's state and texts as the rows show them).
#   3  An output folder set in the settings: the description shows one line of text more than
#      without options (counted in a picture of the window) and a single file's Convert writes
#      its capture into that folder, not beside the log.
#   4  A batch of a good log, one of random bytes and one of zeros, converted: in a picture of
#      the window at its design size the first row has a green tick and the other two orange
#      exclamation marks, each followed by state words in its colour.
#
# Usage: real_window_batch.sh path/to/tovrast [picture.png]
#        (needs Xvfb, openbox, xdotool and ImageMagick; the picture of check 4 is copied to
#        picture.png when given)
set -euo pipefail
exe=$(readlink -f "$1")
picture=${2:-}
stream="$(cd "$(dirname "$0")" && pwd)/data/trimble/rt17-concise-20140706.bin"

work=$(mktemp -d)
xvfb=""
wm=""
app=""
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
  # Stand-ins for convbin the program failed to end.
  if [ -e "$work/convbin.pids" ]; then
    while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$work/convbin.pids"
  fi
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/real_window_x.sh"

# Whether process Pid still runs (a zombie has ended).
running() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
ended() { ! running "$1"; }

# The same for a deadline in milliseconds.
within_ms() {
  local ms=$1
  shift
  local deadline=$(($(date +%s%N) + ms * 1000000))
  while :; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

start_desktop

settings="$XDG_CONFIG_HOME/Korvane/Velmora/$(basename "$exe").ini"
# A new user's settings but for the batch options given: the window opens at its design size
# where the window manager puts it.
write_settings() {
  mkdir -p "$(dirname "$settings")"
  printf '[BATCH]\n%s\n' "$*" >"$settings"
}

# The stand-in for convbin: notes its process id and waits for ever.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho $$ >>"%s"\nexec sleep 1000\n' "$work/convbin.pids" >"$work/bin/convbin"
chmod +x "$work/bin/convbin"
convbin_count() { [ -e "$work/convbin.pids" ] && wc -l <"$work/convbin.pids" || echo 0; }
convbin_started() { [ "$(convbin_count)" -ge "$1" ]; }
last_convbin() { tail -1 "$work/convbin.pids"; }
no_temporaries() {
  local f
  for f in "$1"/.tovrast-rinex-*; do
    if [ -e "$f" ]; then return 1; fi
  done
}

# A log: a text header padded to 512 bytes, then the stream given.
make_log() {
  local log=$1 name
  name=$(basename "$log" .hcn)
  { printf 'HCN test header\r\nReceiver: %s\r\n' "$name"; head -c 512 /dev/zero; } |
    head -c 512 >"$log"
  cat >>"$log"
}

win=""
start_app() {
  "$@" >"$work/app.log" 2>&1 &
  app=$!
  within 10 xdotool search --onlyvisible --name '^Tovrast \(' || fail "no window"
  win=$(xdotool search --onlyvisible --name '^Tovrast \(' | head -1)
  xdotool windowactivate --sync "$win"
  # The window's first paint.
  sleep 0.5
}
stop_app() {
  if [ -n "$app" ]; then
    kill "$app" 2>/dev/null || true
    within 5 ended "$app" || fail "the program did not end on SIGTERM"
  fi
  app=""
}
# The buttons' centres at the design size: "2. Convert" at 543,500 90x25.
click_convert() { xdotool mousemove --window "$win" 588 512 click 1; }
shot() { import -display "$DISPLAY" -window "$win" "$1"; }

# --- 1: convbin that never returns --------------------------------------------------------------
mkdir -p "$work/rinex"
for n in first second; do make_log "$work/rinex/$n.hcn" <"$stream"; done
write_settings "Rinex=1"
# On one processor the window runs one convbin at a time, and the batch waits for it before the
# next capture (on more, the next captures are made while convbin runs).
PATH="$work/bin:$PATH" start_app taskset -c 0 "$exe" "$work/rinex/first.hcn" "$work/rinex/second.hcn"
click_convert
within 10 convbin_started 1 || fail "Convert with RINEX on did not start convbin"
pid=$(last_convbin)
running "$pid" || fail "convbin ended by itself"
[ -e "$work/rinex/first.cap" ] || fail "convbin ran before the capture was written"
xdotool key --clearmodifiers Escape
asked=$(date +%s%N)
within_ms 1000 ended "$pid" || fail "convbin still runs a second after Escape"
escape_ms=$((($(date +%s%N) - asked) / 1000000))
within_ms 1000 no_temporaries "$work/rinex" || fail "convbin's temporaries left after Escape"
# The window answers at once: a new Convert starts the batch, and convbin, again.
click_convert
asked=$(date +%s%N)
within_ms 1000 convbin_started 2 || fail "the window did not answer Convert after Escape"
again_ms=$((($(date +%s%N) - asked) / 1000000))
[ ! -e "$work/rinex/second.cap" ] || fail "Escape did not stop the batch after its first file"
echo "ok 1a: Escape ended a convbin that hangs after $escape_ms ms; Convert ran it again after" \
  "$again_ms ms"

# --- 2: the second run shows nothing of the first ------------------------------------------------
# The list's menu on its first row (the list lies below the header view, which takes its least
# three lines for these logs' two-line headers): Copy, Remove, Open folder, Save list... (keys
# pass over the disabled "Write RINEX" and the separators).
windows_of_app() { [ "$(xdotool search --onlyvisible --pid "$app" | wc -l)" -ge "$1" ]; }
windows_of_app 1 || fail "the program's window is not found by its process"
xdotool mousemove --window "$win" 200 141 click 3
within 5 windows_of_app 2 || fail "the list's menu did not open"
xdotool key --clearmodifiers Down Down Down Down Return
within 10 xdotool search --onlyvisible --name '^Save list$' || fail "no Save list dialog"
dialog=$(xdotool search --onlyvisible --name '^Save list$' | head -1)
xdotool windowactivate --sync "$dialog"
sleep 0.5
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "$work/list.csv"
xdotool key --clearmodifiers Return
within 10 test -s "$work/list.csv" || fail "the list was not saved"
within 10 sh -c "! xdotool search --onlyvisible --name '^Save list$'" || fail "the dialog stayed"
tr -d '\r' <"$work/list.csv" >"$work/list.txt"
[ "$(wc -l <"$work/list.txt")" = 3 ] || fail "the saved list: $(cat "$work/list.txt")"
grep -qi 'not converted\|stopped\|interrupted' "$work/list.txt" &&
  fail "the second run still shows the first's texts: $(cat "$work/list.txt")"
# Path, size and state; no capture, texts, stream or RINEX yet.
row() { echo "$work/rinex/$1.hcn,$(stat -c %s "$work/rinex/$1.hcn"),$2,,,,"; }
[ "$(sed -n 2p "$work/list.txt")" = "$(row first converting)" ] ||
  fail "the first file's row during the second run: $(sed -n 2p "$work/list.txt")"
[ "$(sed -n 3p "$work/list.txt")" = "$(row second waiting)" ] ||
  fail "the second file's row during the second run: $(sed -n 3p "$work/list.txt")"
echo "ok 2: during a run after a stop no row says what the stopped run did"

# --- 1, closing: the window closes within a second while convbin hangs ---------------------------
pid=$(last_convbin)
running "$pid" || fail "convbin of the second run ended by itself"
xdotool windowactivate --sync "$win"
xdotool key --clearmodifiers alt+F4
asked=$(date +%s%N)
within_ms 1000 ended "$app" || fail "the program still runs a second after its close"
close_ms=$((($(date +%s%N) - asked) / 1000000))
app=""
running "$pid" && fail "convbin outlived the window"
no_temporaries "$work/rinex" ||
  fail "convbin's temporaries left after the close: $(ls -A "$work/rinex")"
[ ! -e "$work/rinex/second.cap" ] || fail "the close did not stop the batch after its first file"
echo "ok 1b: closing the window while convbin hangs ended both after $close_ms ms, nothing left"

# The runs of pixel lines in part Geometry of Picture that hold a given colour (or with "dark",
# text): things stacked there, such as the lines of a text or the rows of a list. A gap of up to
# Gap blank lines stays within one run (the dot below an exclamation mark's stroke).
runs_of() { # picture geometry colour gap
  local height=${2#*x} picked
  height=${height%%+*}
  if [ "$3" = dark ]; then
    picked=(-colorspace gray -threshold 60% -negate)
  else
    picked=(-fuzz 20% -fill black +opaque "$3" -fill white -opaque "$3" -colorspace gray)
  fi
  convert "$1" -crop "$2" +repage "${picked[@]}" -scale "1x$height!" -threshold 1% txt:- |
    awk -v gap="$4" 'BEGIN { last = -1000 }
      NR > 1 && /#FFFFFF|white|gray\(255/ {
        y = $1; sub(/^[0-9]+,/, "", y); sub(/:.*/, "", y)
        if (y - last > gap + 1) n++
        last = y
      }
      END { print n + 0 }'
}
dark_lines() { runs_of "$1" "$2" dark 0; }

# --- 3: an output folder, shown in the description and honoured by a single Convert -------------
mkdir -p "$work/single" "$work/out"
make_log "$work/single/one.hcn" <"$stream"
# The description without options, then with the folder.
write_settings "Rinex=0"
start_app "$exe" "$work/single/one.hcn"
shot "$work/plain.png"
stop_app
write_settings "OutputFolder=$work/out"
start_app "$exe" "$work/single/one.hcn"
shot "$work/options.png"
# The description lies left of Convert, above the status line, and grows upward by a line.
plain_lines=$(dark_lines "$work/plain.png" 423x90+80+437)
option_lines=$(dark_lines "$work/options.png" 423x90+80+437)
[ "$option_lines" = $((plain_lines + 1)) ] ||
  fail "the description has $option_lines lines with an output folder, $plain_lines without"
click_convert
within 10 cmp -s <(tail -c +513 "$work/single/one.hcn") "$work/out/one.cap" ||
  fail "a single Convert did not write the capture into the output folder"
[ ! -e "$work/single/one.cap" ] || fail "a single Convert wrote the capture beside the log"
stop_app
echo "ok 3: the output folder shows in the description; a single Convert writes into it"

# --- 4: a picture of a batch with two warnings ---------------------------------------------------
mkdir -p "$work/day"
make_log "$work/day/good.hcn" <"$stream"
head -c 65536 /dev/urandom | make_log "$work/day/random.hcn"
head -c 65536 /dev/zero | make_log "$work/day/zeros.hcn"
write_settings "Rinex=0"
start_app "$exe" "$work/day/good.hcn" "$work/day/random.hcn" "$work/day/zeros.hcn"
click_convert
xdotool mousemove 900 700
for n in good random zeros; do
  within 10 test -e "$work/day/$n.cap" || fail "$n.cap not written"
done
# Until the picture holds still: the last rows and the summary painted.
settled() {
  shot "$work/a.png"
  sleep 0.3
  shot "$work/b.png"
  [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" = 0 ]
}
within 10 settled || fail "the window never held still after the batch"
cp "$work/b.png" "$work/batch.png"
[ -n "$picture" ] && cp "$work/batch.png" "$picture"
[ "$(identify -format %wx%h "$work/batch.png")" = 635x546 ] ||
  fail "the window is not at its design size: $(identify -format %wx%h "$work/batch.png")"
# The marks at the list's left edge, the state words in the third column; from below the box
# down to the description, since the list starts where the header view's lines end.
marks() { runs_of "$work/batch.png" "$1" "$2" 2; }
[ "$(marks 24x450+80+40 '#00802A')" = 1 ] ||
  fail "not one tick: $(marks 24x450+80+40 '#00802A')"
[ "$(marks 24x450+80+40 '#B06000')" = 2 ] ||
  fail "not two warning marks: $(marks 24x450+80+40 '#B06000')"
[ "$(marks 160x450+292+40 '#00802A')" = 1 ] || fail "not one row's words in the tick's green"
[ "$(marks 160x450+292+40 '#B06000')" = 2 ] || fail "not two rows' words in the warning's orange"
echo "ok 4: one tick and two warning marks after a batch with two warnings"
stop_app
