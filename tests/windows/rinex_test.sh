#!/usr/bin/env bash
# RINEX on Windows with the convbin.exe that the portable zip ships, under wine. The zip is
# unpacked into a folder on the prefix's drive C: whose name has a space. tovrast-convert.exe
# alone finds no convbin (none on PATH) and says so; beside the zip's convbin.exe it writes the
# RINEX files of the real RT17 stream (an HCN of a 512-byte header and that stream), plainly and
# with every header value (values with spaces, which cross the Windows command line). Their lines
# equal those of Debian's convbin on Linux given the converter's arguments for the same capture
# (the Linux tests check that the converter gives convbin exactly these), line ends aside, but
# for the program's run date ("PGM / RUN BY / DATE") and the "log:" comment, which names the
# capture's path. Given the installer, the same again with the programs it installs for the
# current user, with no convbin on wine's PATH, then uninstalled.
#   rinex_test.sh WINE_ROOT ZIP STREAM LINUX-CONVBIN SETUP.exe|- WINE-RUN [WINE-RUN ARGUMENTS...]
set -euo pipefail
root=${TOVRAST_WINE_ROOT:-$1} zip=$2 stream=$3 convbin=$4 setup=$5
shift 5
run=("$@")
drive="$root/prefix/drive_c"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v "$convbin" >/dev/null || fail "no Linux convbin ($convbin) to compare with: install rtklib"

mkdir -p "$drive"
scratch=$(mktemp -d "$drive/rinex test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
windows_path() {
  local inside=${1#"$drive"}
  printf 'C:%s' "${inside//\//\\}"
}
mkdir "$scratch/zip" "$scratch/alone" "$scratch/linux"
unzip -q "$zip" -d "$scratch/zip"
[ -f "$scratch/zip/convbin.exe" ] || fail "the zip holds no convbin.exe"
cp "$scratch/zip/tovrast-convert.exe" "$scratch/alone/"

# make_hcn NAME: the HCN in the scratch folder.
make_hcn() {
  {
    printf '%-511s\n' 'HCN test header made by rinex_test.sh'
    cat "$stream"
  } >"$scratch/$1"
}

# The converter without convbin.exe beside it: no convbin anywhere it looks, the capture all
# the same.
make_hcn alone/base.hcn
status=0
"${run[@]}" "$scratch/alone/tovrast-convert.exe" --rinex "$(windows_path "$scratch/alone/base.hcn")" \
  >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 1 ] || fail "without convbin.exe the converter exited with $status: $(cat "$scratch/err")"
grep -qF "RINEX needs RTKLIB's convbin.exe, which is neither beside the program nor on PATH" \
  "$scratch/err" || fail "without convbin.exe: $(cat "$scratch/err")"
[ -f "$scratch/alone/base.cap" ] || fail "without convbin.exe no capture was written"
[ ! -e "$scratch/alone/base.obs" ] || fail "without convbin.exe an observation file was written"
echo "without convbin.exe: capture written, RINEX refused: convbin is on no PATH"

# Lines as compared: no CR, and neither the run date nor the capture's path.
comparable() {
  sed 's/\r$//' "$1" | grep -v -e 'PGM / RUN BY / DATE *$' -e '^log: .*COMMENT *$'
}

# check CONVERTER DIR NAME "CONVERTER OPTIONS" "CONVBIN OPTIONS": the RINEX that CONVERTER (a
# Windows path) writes of DIR/NAME.hcn (DIR in the scratch folder) against Linux convbin's of the
# capture it wrote.
check() {
  local converter=$1 dir=$scratch/$2 name=$3 ext lines
  local -a options direct
  # The options as a shell would split them, quotes and all.
  eval "options=($4)"
  eval "direct=($5)"
  make_hcn "$2/$name.hcn"
  status=0
  "${run[@]}" "$converter" --rinex "${options[@]}" \
    "$(windows_path "$dir/$name.hcn")" >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || fail "$name: the converter exited with $status: $(cat "$scratch/err")"
  tail -c +513 "$dir/$name.hcn" | cmp -s - "$dir/$name.cap" ||
    fail "$name: the capture is not the stream"
  "$convbin" -r rt17 -v 3.04 "${direct[@]}" -o "$scratch/linux/$name.obs" \
    -n "$scratch/linux/$name.nav" "$dir/$name.cap" >/dev/null 2>&1 ||
    fail "$name: Linux convbin failed"
  for ext in obs nav; do
    [ -s "$dir/$name.$ext" ] || fail "$name: no $name.$ext written"
    diff -u <(comparable "$scratch/linux/$name.$ext") <(comparable "$dir/$name.$ext") ||
      fail "$name.$ext differs from Linux convbin's"
    lines=$(comparable "$dir/$name.$ext" | wc -l)
    [ "$lines" -gt 50 ] || fail "$name.$ext holds only $lines lines"
    # The comment names the capture as the converter wrote it, the Windows path.
    # (grep reads to the end: with -q it could stop sed early, which pipefail takes for a failure)
    sed 's/\r$//' "$dir/$name.$ext" |
      grep -F "log: $(windows_path "$dir/$name.cap")" >/dev/null ||
      fail "$name.$ext: the log comment does not name the capture"
    echo "$2/$name.$ext: $lines lines as Linux convbin's"
  done
}

# check_all CONVERTER DIR: plainly, and with every header value.
check_all() {
  check "$1" "$2" base "" "-hm base -od -os"
  check "$1" "$2" log7 "--marker 'BASE 1' --marker-number 12345M001 --observer 'J. Doe' \
    --agency 'Survey and Mapping Co' --receiver '3342K/CHC I80/1.2.3' \
    --antenna 'TRM57971.00 NONE' --antenna-number A77 --antenna-delta 1.523,0.01,-0.02" \
    "-od -os -hm 'BASE 1' -hn 12345M001 -ho 'J. Doe/Survey and Mapping Co' \
    -hr '3342K/CHC I80/1.2.3' -ha 'A77/TRM57971.00     NONE' -hd 1.523/0.01/-0.02"
}

check_all "$(windows_path "$scratch/zip/tovrast-convert.exe")" zip

[ "$setup" != - ] || exit 0
# The installed programs, for the current user; wine's PATH names no convbin.
user_dir=$("${run[@]}" cmd /c 'echo %USERPROFILE%' | tr -d '\r')
[[ $user_dir == 'C:\users\'* ]] || fail "no user profile: $user_dir"
installed="$user_dir\AppData\Local\Programs\Tovrast"
installed_unix="$drive/users/${user_dir#'C:\users\'}/AppData/Local/Programs/Tovrast"
[ ! -e "$installed_unix" ] || fail "$installed_unix exists before the install"
# (the "alone" run above showed that no convbin.exe is on wine's PATH)
"${run[@]}" "$setup" /S /CurrentUser || fail "the installer exited with $?"
uninstall() {
  "${run[@]}" "$installed\Uninstall.exe" /CurrentUser /S || true
  for _ in $(seq 600); do
    [ -e "$installed_unix" ] || return 0
    sleep 0.1
  done
  fail "the uninstall left $installed_unix"
}
trap 'uninstall; rm -rf "$scratch"' EXIT
[ -f "$installed_unix/convbin.exe" ] || fail "the installer put no convbin.exe beside the converter"
mkdir "$scratch/installed"
check_all "$installed\tovrast-convert.exe" installed
