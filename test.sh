#!/usr/bin/env bash
# Installs what the build and the tests need and checks the formatting; then, through the presets
# of CMakePresets.json: builds in build-test/ with warnings as errors (the benchmark programs too,
# so they keep compiling) and runs every test; builds the Debian package there and checks it
# (tests/package/check.sh); checks app/ and util/ with clang-tidy (build-tidy/); builds
# the same tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs
# them again, all but the ones labelled slow (the release run has run those); then builds the
# libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time
# (TOVRAST_FUZZ_SECONDS, 30 by default); last, the Windows part: cross-builds x86_64
# and i686 with mingw-w64 (presets win64 and win32, build-win64/ and build-win32/), runs their
# tests under wine in a throwaway prefix and home, and makes the installer and the portable zip
# (stripped executables; their debug information goes into a separate debug zip).
# Where the kernel runs no 32-bit programs, the i686 tests' runs under wine are skipped (the
# win32 configure step says so in one line; cmake/WineTests.cmake decides).
# build/ is run.sh's, and is left alone.
#   ./test.sh           everything
#   ./test.sh windows   the Windows part alone
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh

jobs=$(nproc)

# Where the time goes: each stage starts with stage NAME DETAIL, which prints "== NAME DETAIL";
# its wall time is printed at the end, one line per stage, however the script ends.
stage_names=()
stage_seconds=()
stage_name=""
stage_began=$SECONDS
end_stage() {
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_seconds+=($((SECONDS - stage_began)))
  fi
  stage_name=""
}
stage() {
  end_stage
  stage_name=$1
  stage_began=$SECONDS
  echo "== $*"
}
print_stages() {
  end_stage
  local i
  echo "== Time by stage (wall clock, minutes:seconds)"
  for i in "${!stage_names[@]}"; do
    printf '  %-34s %3d:%02d\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60))
  done
  printf '  %-34s %3d:%02d\n' "all" $((SECONDS / 60)) $((SECONDS % 60))
}

# Removed however the script ends: the fuzzers' scratch folder and the wine prefix and home,
# after the wineserver that --start held has ended.
fuzz_scratch=""
wine_root=""
cleanup() {
  if [ -n "$wine_root" ]; then
    cmake/wine-run.sh --root "$wine_root" --stop || true
    rm -rf "$wine_root"
  fi
  [ -z "$fuzz_scratch" ] || rm -rf "$fuzz_scratch"
  print_stages
}
trap cleanup EXIT

# clang-tidy over the sources as the win64 build compiles them (its compile commands), so the
# Windows files get the same checks as the Linux ones: the files only Windows builds, and those
# with code of their own for Windows (_WIN32); the Linux run has checked the rest as compiled
# the same way. clang finds mingw-w64's C headers itself, but not the C++ library of the -posix
# GCC: those folders come from that compiler's own list.
windows_tidy() {
  stage "Windows clang-tidy" "over app/ and util/ code built for Windows (build-win64/, any finding fails)"
  local args=(-extra-arg=--target=x86_64-w64-mingw32) dir files
  while read -r dir; do
    args+=("-extra-arg=-isystem$dir")
  done < <(x86_64-w64-mingw32-g++-posix -xc++ -E -v - </dev/null 2>&1 |
             sed -n '/search starts here/,/End of search/p' | grep '/c++')
  files=$( (git ls-files 'util/*Windows.cpp' 'app/window/win32/*.cpp'
            git grep -l _WIN32 -- 'app/*.cpp' 'util/*.cpp') | sort -u | paste -sd '|')
  run-clang-tidy -p build-win64 -j "$jobs" -quiet "${args[@]}" "$PWD/($files)$"
}

windows_part() {
  # One prefix and home for both builds, in a temporary folder: WINEDEBUG=-all, TZ=UTC and no
  # menu entries, as cmake/wine-run.sh sets them.
  wine_root=$(mktemp -d)
  export TOVRAST_WINE_ROOT="$wine_root"
  local preset
  for preset in win64 win32; do
    stage "Windows $preset build" "(preset $preset, mingw-w64): programs, tests, packages"
    cmake --preset "$preset"
    # Builds the programs, the tests, and the zip (and for win64 the installer): tovrast_package.
    cmake --build --preset "$preset" -j "$jobs"
    [ "$preset" != win64 ] || windows_tidy
    stage "Windows $preset tests" "under wine (build-$preset/)"
    ctest --preset "$preset"
  done
  ls build-win64/tovrast-*-win64-setup.exe build-win64/tovrast-*-win64-portable.zip \
    build-win32/tovrast-*-win32-portable.zip
}

# wine32 (for the i686 programs) is an i386 package; everything is installed in one go.
stage "Packages" "(apt-get, cmake/deps.sh)"
tovrast_add_i386
if [ "${1-}" = windows ]; then
  tovrast_install_deps "${TOVRAST_BUILD_DEPS[@]}" "${TOVRAST_WINDOWS_DEPS[@]}"
  windows_part
  exit 0
fi
tovrast_install_deps "${TOVRAST_BUILD_DEPS[@]}" "${TOVRAST_TEST_DEPS[@]}" "${TOVRAST_PACKAGE_DEPS[@]}" \
  "${TOVRAST_WINDOWS_DEPS[@]}"

stage "Formatting" "(.clang-format)"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

stage "Release build" "(preset release, build-test/)"
cmake --preset release
cmake --build --preset release -j "$jobs"
stage "Release tests" "(build-test/)"
ctest --preset release -j "$jobs"

stage "Debian package" "(build-test/): contents, unpacked programs, validators, lintian"
tests/package/check.sh build-test

stage "clang-tidy" "over app/ and util/ (preset tidy, build-tidy/; .clang-tidy, any finding fails)"
# run-clang-tidy over the compile commands rather than clang-tidy inside the build, which would
# also check the code Qt's moc generates.
cmake --preset tidy
run-clang-tidy -p build-tidy -j "$jobs" -quiet "$PWD/(app|util)/.*\.cpp$"

stage "Sanitizer build" "(preset asan, build-asan/)"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
stage "Sanitizer tests" "but the slow ones (build-asan/)"
# The slow rows (inputs past 2 and 4 GiB, X servers and window managers, compiled locales) take
# many minutes under the sanitizers; the release run above has run them.
ctest --preset asan -j "$jobs" -LE slow

stage "Fuzzing" "(preset fuzz, build-fuzz/), ${TOVRAST_FUZZ_SECONDS:-30} s each, two at a time"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
# Each run starts from a copy of the committed seeds, so the runs never grow the committed corpus.
fuzz_scratch=$(mktemp -d)
run_fuzz() {
  local t=$1
  mkdir -p "$fuzz_scratch/$t"
  cp tests/fuzz/corpus/"$t"/* "$fuzz_scratch/$t/"
  if build-fuzz/tests/fuzz/"$t" -max_total_time="${TOVRAST_FUZZ_SECONDS:-30}" \
       -artifact_prefix="$fuzz_scratch/$t-" "$fuzz_scratch/$t" >"$fuzz_scratch/$t.log" 2>&1; then
    echo "$t: $(grep -o 'Done [0-9]* runs in [0-9]* second' "$fuzz_scratch/$t.log")s, no finding"
  else
    # The input that failed is kept beside the build, to become a row in a test table.
    mkdir -p build-fuzz/findings
    cp "$fuzz_scratch/$t"-* build-fuzz/findings/ 2>/dev/null || true
    echo "$t FAILED; its input is in build-fuzz/findings/:"
    tail -n 40 "$fuzz_scratch/$t.log"
    return 1
  fi
}
fuzz_failed=0
run_fuzz fuzz_settings & first=$!
run_fuzz fuzz_numbers & second=$!
wait "$first" || fuzz_failed=1
wait "$second" || fuzz_failed=1
run_fuzz fuzz_header & first=$!
run_fuzz fuzz_stream & second=$!
wait "$first" || fuzz_failed=1
wait "$second" || fuzz_failed=1
[ "$fuzz_failed" -eq 0 ] || exit 1

windows_part
