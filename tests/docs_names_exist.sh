#!/usr/bin/env bash
# Every test, preset and file of the tree that docs/DEVELOPING.md names in `code` exists:
#   - a test name (test_* or tst_*, with or without .cpp): a tests/ source file of that name, or
#     a test registered under it (add_test(NAME ...)) in a CMakeLists.txt of tests/;
#   - a script (*.sh) named alone: a file of that name in the tree;
#   - a path starting with one of the tree's top folders (app/, tests/, cmake/ ...) or ./: that
#     file or folder, or for a unit named without its extension (app/core/ConvertStep) a file
#     of that name with one;
#   - a file named alone with a source's extension (.cpp .h .cmake .nsi .json .md .in): a file
#     of that name in the tree;
#   - a preset (`--preset NAME`, "preset `NAME`", "presets `A` and `B`"): one of CMakePresets.json.
# Names with a placeholder (<unit>, *, $) and build folders are not looked up.
#   docs_names_exist.sh [SOURCE-DIR] [DOC]   (defaults: the tree this script is in, its DEVELOPING.md)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}
doc=${2:-$src/docs/DEVELOPING.md}
cd "$src"

# The tree's files, as a fresh clone has them (or as they are, outside git).
if git rev-parse --show-toplevel >/dev/null 2>&1; then
  files=$(git ls-files --cached --others --exclude-standard)
else
  files=$(find . -type f -not -path './.git/*' | sed 's|^\./||')
fi
declare -A file_set base_set dir_set stem_set test_set preset_set
while IFS= read -r f; do
  [ -n "$f" ] || continue
  file_set[$f]=1
  base=${f##*/}
  base_set[$base]=1
  [ -z "${f%.*}" ] || stem_set[${f%.*}]=1
  if [[ $f == tests/* && $base =~ ^(test|tst)_.*\.cpp$ ]]; then
    test_set[${base%.cpp}]=1
  fi
  d=$f
  while [[ $d == */* ]]; do
    d=${d%/*}
    dir_set[$d]=1
  done
done <<<"$files"
tops=
for d in "${!dir_set[@]}"; do
  [[ $d == */* ]] || tops+=${tops:+|}$d
done
for t in $(cat $(printf '%s\n' "${!file_set[@]}" | grep -E '^tests/(.*/)?CMakeLists\.txt$') |
  grep -oE 'add_test\(NAME [A-Za-z0-9_]+' | sed 's/.* //'); do
  test_set[$t]=1
done
for p in $(sed -n 's/^ *"name": *"\([^"]*\)".*/\1/p' CMakePresets.json); do
  preset_set[$p]=1
done

failures=0
missing() {
  echo "docs/DEVELOPING.md:$1: names $2 '$3', which does not exist" >&2
  failures=$((failures + 1))
}
preset() {
  [ -n "${preset_set[$2]-}" ] || missing "$1" preset "$2"
}

line_no=0
in_block=no
while IFS= read -r line; do
  line_no=$((line_no + 1))
  if [[ $line == '```'* ]]; then
    [ $in_block = no ] && in_block=yes || in_block=no
    continue
  fi
  # Presets, in code blocks and in the text.
  rest=$line
  while [[ $rest =~ --preset[=\ ]([A-Za-z0-9_-]+)(.*) ]]; do
    preset "$line_no" "${BASH_REMATCH[1]}"
    rest=${BASH_REMATCH[2]}
  done
  rest=$line
  while [[ $rest =~ presets?\ \`([A-Za-z0-9_-]+)\`(\ and\ \`([A-Za-z0-9_-]+)\`)?(.*) ]]; do
    preset "$line_no" "${BASH_REMATCH[1]}"
    [ -z "${BASH_REMATCH[3]}" ] || preset "$line_no" "${BASH_REMATCH[3]}"
    rest=${BASH_REMATCH[4]}
  done
  # The words in `code` (every word of a code block).
  spans=
  if [ $in_block = yes ]; then
    spans=$line
  else
    rest=$line
    while [[ $rest =~ \`([^\`]+)\`(.*) ]]; do
      spans+=" ${BASH_REMATCH[1]}"
      rest=${BASH_REMATCH[2]}
    done
  fi
  for w in $spans; do
    w=${w%[,;:.)]}
    w=${w#(}
    case $w in *'<'* | *'>'* | *'*'* | *'$'* | *'…'* | *=* | -*) continue ;; esac
    if [[ $w =~ ^(test|tst)_[A-Za-z0-9_]+(\.cpp)?$ ]]; then
      [ -n "${test_set[${w%.cpp}]-}" ] || missing "$line_no" test "$w"
    elif [[ $w =~ ^(\./)?($tops)(/|$) ]] || [[ $w == ./* ]]; then
      local_path=${w#./}
      local_path=${local_path%/}
      [ -n "${file_set[$local_path]-}" ] || [ -n "${dir_set[$local_path]-}" ] ||
        [ -n "${stem_set[$local_path]-}" ] || missing "$line_no" path "$w"
    elif [[ $w =~ ^[A-Za-z0-9_.-]+\.(sh|cpp|h|cmake|nsi|json|md|in)$ ]]; then
      # A generated file counts by its template (VersionValues.h from VersionValues.h.in).
      [ -n "${base_set[$w]-}" ] || [ -n "${base_set[$w.in]-}" ] || missing "$line_no" file "$w"
    fi
  done
done <"$doc"

if [ $failures -ne 0 ]; then
  echo "FAIL: $failures name(s) in $doc name nothing in the tree" >&2
  exit 1
fi
echo "every test, preset and file $doc names exists"
