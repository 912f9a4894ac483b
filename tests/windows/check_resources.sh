#!/usr/bin/env bash
# Checks each executable's resources from its bytes, without running it (so also where wine
# cannot start it): the icon group MAINICON, the manifest exactly as res/tovrast.manifest holds
# it, and the version resource (fixed part and the "040904E4" strings) with the given version.
#   check_resources.sh OBJDUMP OBJCOPY MANIFEST VERSION PROGRAM.exe...
set -euo pipefail
objdump=$1 objcopy=$2 manifest=$3 version=$4
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The strings of the version resource, UTF-16LE as Windows keeps them.
IFS=. read -r v1 v2 v3 v4 <<<"$version"
strings=(
  StringFileInfo 040904E4 VarFileInfo Translation
  FileVersion "$version" ProductVersion 1.0.0.0 ProductName Tovrast FileDescription
  Comments "Converts a CHC HCN file to Trimble BigEndian DAT file."
)

for exe in "$@"; do
  name=${exe##*/}
  # Resource types by number: 14 icon group (named MAINICON), 16 version, 24 manifest.
  directory=$("$objdump" -p "$exe" | sed -n '/The .rsrc Resource Directory section/,/String table starts/p')
  grep -q 'Entry: ID: 0x00000e' <<<"$directory" || fail "$name: no icon group"
  grep -q 'name: .*MAINICON' <<<"$directory" || fail "$name: no MAINICON"
  grep -q 'Entry: ID: 0x000010' <<<"$directory" || fail "$name: no version resource"
  grep -q 'Entry: ID: 0x000018' <<<"$directory" || fail "$name: no manifest"

  "$objcopy" -O binary --only-section=.rsrc "$exe" "$scratch/rsrc"
  perl -0777 -e '
    my ($rsrc, $manifest) = map { local $/; open my $f, "<:raw", $_ or die "$_: $!"; <$f> } @ARGV;
    exit(index($rsrc, $manifest) >= 0 ? 0 : 1)' "$scratch/rsrc" "$manifest" ||
    fail "$name: the manifest is not res/tovrast.manifest byte for byte"
  for s in "${strings[@]}"; do
    printf '%s' "$s" | iconv -f UTF-8 -t UTF-16LE >"$scratch/needle"
    perl -0777 -e '
      my ($rsrc, $needle) = map { local $/; open my $f, "<:raw", $_ or die "$_: $!"; <$f> } @ARGV;
      exit(index($rsrc, $needle) >= 0 ? 0 : 1)' "$scratch/rsrc" "$scratch/needle" ||
      fail "$name: the version resource lacks \"$s\""
  done
  # VS_FIXEDFILEINFO: its signature, then the structure version and the file and product
  # versions, each as two 32-bit words (major << 16 | minor, build << 16 | revision).
  fixed=$(perl -0777 -ne '
    my $at = index($_, pack("V", 0xFEEF04BD));
    exit 1 if $at < 0;
    my @w = unpack("V6", substr($_, $at, 24));
    printf "%d.%d.%d.%d %d.%d.%d.%d", $w[2] >> 16, $w[2] & 0xffff, $w[3] >> 16, $w[3] & 0xffff,
                                       $w[4] >> 16, $w[4] & 0xffff, $w[5] >> 16, $w[5] & 0xffff;
  ' "$scratch/rsrc") || fixed="none"
  [ "$fixed" = "$v1.$v2.$v3.$v4 1.0.0.0" ] || fail "$name: fixed version part is $fixed"
  [ "$failed" -ne 0 ] || echo "$name: MAINICON, manifest, version $version ($fixed)"
done
exit "$failed"
