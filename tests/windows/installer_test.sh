#!/usr/bin/env bash
# The Windows packages under wine. The portable zip holds exactly the two executables, RTKLIB's
# convbin.exe and its licence text, as built. The installer (when given) installs silently for all
# users and then for the current user, convbin.exe and the licence text beside the converter; each
# time the installed tovrast-convert.exe converts a generated input with --verbose, giving exactly
# the converter's texts and the payload byte for byte; and the silent uninstall, run as Windows
# runs it from the uninstall entry, leaves no file, folder, Start-menu entry or registry key: not
# the folder above the install folder, the list of uninstall entries or the keys on the way to
# the all-users Send To verb where the install made them, and not the uninstaller's copy of
# itself in TEMP once the system restarts; a key of those that was there before stays (the
# all-users install runs twice, the second time with the .hcn verbs' key made beforehand).
#   installer_test.sh WINE_ROOT VERSION ZIP TOVRAST.exe TOVRAST-CONVERT.exe CONVBIN.exe \
#                     CONVBIN-LICENSE.txt SETUP.exe|- WINE-RUN [WINE-RUN ARGUMENTS...]
set -euo pipefail
root=${TOVRAST_WINE_ROOT:-$1} version=$2 zip=$3 window=$4 converter=$5 convbin=$6 licence=$7
setup=$8
shift 8
run=("$@")
drive="$root/prefix/drive_c"
uninstalls='Software\Microsoft\Windows\CurrentVersion\Uninstall'
key="$uninstalls\\Tovrast"
types_key='HKLM\Software\Classes\SystemFileAssociations'
verb_key="$types_key\\.hcn\\shell\\Tovrast"
# The keys on the way to the all-users verb, outermost first: the install makes those that are
# not there, and the uninstall removes exactly those.
hcn_keys=("$types_key" "$types_key\\.hcn" "$types_key\\.hcn\\shell" "$verb_key")
# Keys the test itself makes before an install, removed at the end.
test_keys=()
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listing" = "convbin-LICENSE.txt convbin.exe tovrast-convert.exe tovrast.exe " ] ||
  fail "zip holds: $listing"
unzip -p "$zip" tovrast.exe | cmp -s - "$window" || fail "the zip's tovrast.exe is not the one built"
unzip -p "$zip" tovrast-convert.exe | cmp -s - "$converter" ||
  fail "the zip's tovrast-convert.exe is not the one built"
unzip -p "$zip" convbin.exe | cmp -s - "$convbin" || fail "the zip's convbin.exe is not the one built"
unzip -p "$zip" convbin-LICENSE.txt | cmp -s - "$licence" ||
  fail "the zip's convbin-LICENSE.txt is not the one built"
unzip -p "$zip" convbin-LICENSE.txt | grep -q "BSD 2-clause" || fail "convbin-LICENSE.txt holds no licence"
echo "zip holds $listing"
[ "$setup" = - ] && exit 0

# The input lies on the prefix's drive C:, as a user's file would; wine answers for C: from the
# prefix's own files, where for Z: it may print notes of its own on standard error.
scratch=$(mktemp -d "$drive/installer-test.XXXXXX")
installed=()
# Whatever a failed run left installed goes too, so that the next run in this prefix starts clean.
cleanup() {
  local hive k
  rm -rf "$scratch" "${installed[@]}"
  for hive in HKLM HKCU; do
    "${run[@]}" reg delete "$hive\\$key" /f >/dev/null 2>&1 || true
  done
  "${run[@]}" reg delete "$verb_key" /f >/dev/null 2>&1 || true
  for k in "${test_keys[@]}"; do
    "${run[@]}" reg delete "$k" /f >/dev/null 2>&1 || true
  done
}
trap cleanup EXIT
# The Windows form of a path in the scratch folder.
windows_path() {
  local inside=${1#"$drive"}
  printf 'C:%s' "${inside//\//\\}"
}

# 1,000,000 bytes: a 512-byte text header, then a whole Trimble stream, as a receiver's log
# holds one, so that the converter gives no warning: service packets (STX, status, type 0x55,
# length, a subtype other than an ephemeris, data from a fixed seed, checksum, ETX) of at most
# 261 bytes, the last one shorter.
input="$scratch/base.hcn"
{
  printf '%-511s\n' 'HCN test header made by installer_test.sh'
  perl -e 'srand(11);
    for (my $left = 1000000 - 512; $left >= 7; ) {
      my $size = $left <= 261 ? $left : $left - 261 < 7 ? $left - 7 : 261;
      my @data = (7, map { int(rand(256)) } 2 .. $size - 6);
      my $sum = 0x55 + @data;
      $sum += $_ for @data;
      print pack("C*", 2, 0, 0x55, scalar(@data), @data, $sum & 0xFF, 3);
      $left -= $size;
    }'
} >"$input"
[ "$(stat -c %s "$input")" -eq 1000000 ] || fail "the generated input is not 1,000,000 bytes"

grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
# Every status text of --verbose for that input, one per line (a whole Trimble stream gets no
# warning); the seconds vary and are checked by their form alone.
expected_texts() {
  local src dst k
  src=$(windows_path "$input")
  dst=$(windows_path "$scratch/base.cap")
  echo " Copy '$src' to '$dst'"
  for k in $(seq 39); do
    echo "$(grouped $((25000 * k))) / 1,000,000 bytes, $((k * 25 / 10)).$((k * 25 % 10))%"
  done
  echo "999,488 / 1,000,000 bytes, 99.9%"
  echo " Converted $src (1,000,000)  to $dst (999,488); S seconds."
}

# Runs the installed converter on the input and checks its texts, its exit status and the capture.
convert_with() {
  local exe=$1 status=0
  rm -f "$scratch/base.cap"
  "${run[@]}" "$exe" --verbose "$(windows_path "$input")" >"$scratch/out" 2>"$scratch/err" ||
    status=$?
  [ "$status" -eq 0 ] || fail "$exe exited with $status: $(cat "$scratch/err")"
  [ ! -s "$scratch/out" ] || fail "$exe wrote to standard output: $(cat "$scratch/out")"
  # A line may end in CR LF on Windows; the texts are what is compared.
  sed -E 's/\r$//; s/; [0-9]+\.[0-9]{2} seconds\.$/; S seconds./' "$scratch/err" >"$scratch/texts"
  diff -u <(expected_texts) "$scratch/texts" || fail "$exe printed other texts"
  tail -c +513 "$input" | cmp -s - "$scratch/base.cap" || fail "the capture is not the payload"
}

# Polls until the condition holds, at most 60 s: the uninstaller run from its entry copies itself
# away and returns at once, so its end can only be seen by what it leaves.
wait_until() {
  local what=$1 i
  shift
  for i in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
key_absent() { ! "${run[@]}" reg query "$1\\$key" >/dev/null 2>&1; }
gone() { [ ! -e "$1" ]; }
key_exists() { "${run[@]}" reg query "$1" >/dev/null 2>&1; }
# Which of the keys on the way to the verb are there, one a line.
hcn_keys_there() {
  local k
  for k in "${hcn_keys[@]}"; do
    if key_exists "$k"; then echo "$k"; fi
  done
}

# The uninstaller runs from a copy of itself, TEMP\~nsuN.tmp\Un.exe, started by the Uninstall.exe
# that the entry names; wine shows that copy's Windows command line to ps.
temp_dir=$("${run[@]}" cmd /c 'echo %TEMP%' | tr -d '\r')
[[ $temp_dir == 'C:\'* ]] || fail "no TEMP folder: $temp_dir"
temp="$drive/${temp_dir#'C:\'}"
temp=${temp//\\//}
uninstaller_copy_ended() { ! pgrep -f '~nsu[^\\]*\.tmp\\Un\.exe' >/dev/null; }
restart_key='HKLM\System\CurrentControlSet\Control\Session Manager'
# The deletions at the next restart, one path a line, in their order.
deletions_at_restart() {
  "${run[@]}" reg query "$restart_key" /v PendingFileRenameOperations 2>/dev/null |
    sed -n 's/.*REG_MULTI_SZ *//p' | sed 's/\\0/\n/g' | sed -n 's/^\\??\\//p' | tr -d '\r'
}

# The Send To entry: the shortcut in the user's Send To folder for a current-user install, the
# Explorer verb on .hcn files under HKLM for an all-users one (Windows has no Send To folder for
# all users).
send_to_present() {
  if [ "$1" = CurrentUser ]; then
    [ -f "$send_to_link" ] && ! key_exists "$verb_key"
  else
    [ ! -e "$send_to_link" ] && "${run[@]}" reg query "$verb_key\command" /ve | tr -d '\r' |
      grep -qF "\"$2\\tovrast.exe\" \"%1\""
  fi
}
send_to_absent() {
  [ ! -e "$send_to_link" ] && ! key_exists "$verb_key"
}

# install_and_check MODE HIVE WINDOWS-FOLDER FOLDER START-MENU-LINK
install_and_check() {
  local mode=$1 hive=$2 windir=$3 dir=$4 link=$5 f parent_before=no list_before=no copy deletions
  local keys_before
  [ ! -e "$dir" ] || fail "$dir exists before the install"
  keys_before=$(hcn_keys_there)
  [ ! -e "${dir%/*}" ] || parent_before=yes
  ! key_exists "$hive\\$uninstalls" || list_before=yes
  installed+=("$dir" "$link")
  "${run[@]}" "$setup" /S "/$mode" || fail "the installer ($mode) exited with $?"
  for f in tovrast.exe tovrast-convert.exe convbin.exe convbin-LICENSE.txt Uninstall.exe; do
    [ -f "$dir/$f" ] || fail "$mode: not installed: $f"
  done
  cmp -s "$dir/tovrast.exe" "$window" || fail "$mode: installed tovrast.exe is not the one built"
  cmp -s "$dir/convbin.exe" "$convbin" || fail "$mode: installed convbin.exe is not the one built"
  cmp -s "$dir/convbin-LICENSE.txt" "$licence" ||
    fail "$mode: installed convbin-LICENSE.txt is not the one built"
  [ -f "$link" ] || fail "$mode: no Start-menu entry $link"
  send_to_present "$mode" "$windir" || fail "$mode: no Send To entry"
  "${run[@]}" reg query "$hive\\$key" /v DisplayVersion | grep -q "$version" ||
    fail "$mode: no uninstall entry with version $version"

  convert_with "$windir\\tovrast-convert.exe"

  # The uninstall entry's quiet command, as Windows runs it.
  "${run[@]}" "$windir\\Uninstall.exe" "/$mode" /S || fail "the uninstaller ($mode) exited with $?"
  wait_until "$mode: the uninstall entry stays" key_absent "$hive"
  wait_until "$mode: the folder stays: $(ls -A "$dir" 2>&1 | tr '\n' ' ')" gone "$dir"
  # Said by name too, since these are not the programs' own.
  for f in convbin.exe convbin-LICENSE.txt; do
    gone "$dir/$f" || fail "$mode: $f left behind"
  done
  [ ! -e "$link" ] || fail "$mode: Start-menu entry left behind"
  send_to_absent || fail "$mode: Send To entry left behind"
  # The keys it made on the way to the verb are gone, the ones that were there before stay.
  [ "$(hcn_keys_there)" = "$keys_before" ] ||
    fail "$mode: the keys there before the install: ${keys_before//$'\n'/, }; after the" \
      "uninstall: $(hcn_keys_there | tr '\n' ' ')"
  # The copy goes on after the install folder is gone: what follows is checked once it ended.
  wait_until "$mode: the uninstaller's copy in $temp_dir still runs" uninstaller_copy_ended
  # What the install made above its folder goes once empty; what was there before stays.
  if [ "$parent_before" = yes ]; then
    [ -d "${dir%/*}" ] || fail "$mode: ${dir%/*} was there before the install, and is gone"
  else
    gone "${dir%/*}" || fail "$mode: ${dir%/*} left behind: $(ls -A "${dir%/*}" | tr '\n' ' ')"
  fi
  if [ "$list_before" = yes ]; then
    key_exists "$hive\\$uninstalls" || fail "$mode: $hive\\$uninstalls was there, and is gone"
  else
    ! key_exists "$hive\\$uninstalls" || fail "$mode: $hive\\$uninstalls left behind"
  fi
  # It cannot remove its own folder, in which it ran: that is deleted at the next restart, after
  # the copy in it (a folder is only deleted when empty). wineboot -r does what a restart does.
  deletions=$(deletions_at_restart)
  for copy in "$temp"/~nsu*.tmp; do
    [ -e "$copy" ] || continue
    f="${temp_dir}\\${copy##*/}"
    # The folder through the environment: awk -v would read its backslashes as escapes.
    dir="$f" awk '{ sub(/\\$/, "") }
                  $0 == ENVIRON["dir"] { last = "folder" }
                  index($0, ENVIRON["dir"] "\\") == 1 { last = "file" }
                  END { exit last != "folder" }' <<<"$deletions" ||
      fail "$mode: $f is not deleted at the restart after what it holds: $deletions"
  done
  "${run[@]}" wineboot -r || fail "wineboot -r exited with $?"
  for copy in "$temp"/~nsu*.tmp; do
    [ ! -e "$copy" ] || fail "$mode: $copy left after a restart: $(ls -A "$copy" | tr '\n' ' ')"
  done
  echo "$mode: installed, converted, uninstalled"
}

# The current user's folders, as this prefix names them.
user_dir=$("${run[@]}" cmd /c 'echo %USERPROFILE%' | tr -d '\r')
[[ $user_dir == 'C:\users\'* ]] || fail "no user profile: $user_dir"
user="$drive/users/${user_dir#'C:\users\'}"
send_to_link="$user/AppData/Roaming/Microsoft/Windows/SendTo/Tovrast.lnk"
installed+=("$send_to_link")

all_users() {
  install_and_check AllUsers HKLM 'C:\Program Files\Tovrast' "$drive/Program Files/Tovrast" \
    "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Tovrast.lnk"
}
all_users
# Again with the verbs' key of .hcn files there before, empty, as another program may leave it:
# the uninstall leaves it, and whatever holds it.
for k in "${hcn_keys[@]:0:3}"; do
  key_exists "$k" || test_keys=("$k" "${test_keys[@]}")
done
# reg add gives the key an empty default value, which would keep it from being empty.
"${run[@]}" reg add "${hcn_keys[2]}" /f >/dev/null || fail "reg add ${hcn_keys[2]} exited with $?"
"${run[@]}" reg delete "${hcn_keys[2]}" /ve /f >/dev/null ||
  fail "reg delete ${hcn_keys[2]} /ve exited with $?"
all_users
key_exists "${hcn_keys[2]}" || fail "AllUsers: ${hcn_keys[2]} was there before, and is gone"

install_and_check CurrentUser HKCU "$user_dir\\AppData\\Local\\Programs\\Tovrast" \
  "$user/AppData/Local/Programs/Tovrast" \
  "$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tovrast.lnk"
