#!/usr/bin/env bash
# The status line of the real window at its design size, on an X server of its own with a
# window manager: after a log below folders with spaces in a temporary folder is converted, the
# line still shows the log's name and size, "to", the capture's name and size and the seconds;
# only folders are left out. The text is read from a picture of the line with Tesseract (the
# status line draws its text itself, so no accessible text holds what it shows).
#
# Usage: real_window_status.sh path/to/tovrast
#        (needs Xvfb, openbox, xdotool, ImageMagick and tesseract with its English data)
set -euo pipefail
exe=$(readlink -f "$1")
stream="$(cd "$(dirname "$0")" && pwd)/data/trimble/rt17-concise-20140706.bin"

work=$(mktemp -d)
xvfb=""
wm=""
app=""
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/real_window_x.sh"

start_desktop

# A surveyor's log: a text header padded to 512 bytes, then the real stream.
logs="$work/Survey 2026/Day 1/logs"
mkdir -p "$logs"
log="$logs/BASE_0706.hcn"
{ printf 'HCN test header\r\n'; head -c 512 /dev/zero; } | head -c 512 >"$log"
cat "$stream" >>"$log"

# A new user: the window opens at its design size.
"$exe" "$log" >"$work/app.log" 2>&1 &
app=$!
within 10 xdotool search --onlyvisible --name '^Tovrast \(' || fail "no window"
win=$(xdotool search --onlyvisible --name '^Tovrast \(' | head -1)
xdotool windowactivate --sync "$win"
sleep 0.5
# "2. Convert" at 543,500 90x25.
xdotool mousemove --window "$win" 588 512 click 1
within 10 test -e "$logs/BASE_0706.cap" || fail "BASE_0706.cap not written"

shot() { import -display "$DISPLAY" -window "$win" "$1"; }
settled() {
  shot "$work/a.png"
  sleep 0.3
  shot "$work/b.png"
  [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" = 0 ]
}
within 10 settled || fail "the window never held still after the conversion"
[ "$(identify -format %wx%h "$work/b.png")" = 635x546 ] ||
  fail "the window is not at its design size: $(identify -format %wx%h "$work/b.png")"

# The status line, the window's last 22 rows, enlarged four times for the reader.
convert "$work/b.png" -gravity South -crop 635x22+0+0 +repage -colorspace Gray \
  -filter Lanczos -resize 400% "$work/status.png"
read_text=$(tesseract "$work/status.png" - --psm 7 2>/dev/null | tr -d '\n')
echo "read from the status line: $read_text"

# Compared in letters and digits only, so that the separators of the sizes and the reader's
# way with '_' and the ellipsis do not matter.
squeeze() { tr -cd '[:alnum:]' | tr 'O' '0'; }
have=$(printf '%s' "$read_text" | squeeze)
input_size=$(stat -c %s "$log")
capture_size=$(stat -c %s "$logs/BASE_0706.cap")
want=$(printf 'BASE_0706.hcn (%s) to' "$input_size" | squeeze)
case "$have" in *"$want"*) ;; *) fail "the log's name, its size and \"to\" not shown: $read_text" ;; esac
want=$(printf 'BASE_0706.cap (%s);' "$capture_size" | squeeze)
case "$have" in *"$want"*) ;; *) fail "the capture's name and size not shown: $read_text" ;; esac
case "$have" in *seconds) ;; *) fail "the seconds not shown at the end: $read_text" ;; esac
# Folders were left out: the line holds neither the temporary folder nor "Survey".
case "$have" in *Survey* | *tmp*) fail "the folders were shown whole: $read_text" ;; *) ;; esac
echo "ok: the status line at the design size keeps both names, both sizes, \"to\" and the seconds"
