#!/usr/bin/env bash
# Installs what the build and the tests need, builds in build-test/ with warnings as errors (the
# benchmark programs too, so they keep compiling) and runs every test; builds the Debian package
# there and checks it (tests/package/check.sh); checks app/ and util/ with clang-tidy; then
# builds the same tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and
# runs them again; finally builds the libFuzzer targets with clang in build-fuzz/ and runs each
# for a bounded time (TOVRAST_FUZZ_SECONDS, 30 by default). build/ is run.sh's, and is left alone.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
tovrast_install_deps "${TOVRAST_BUILD_DEPS[@]}" "${TOVRAST_TEST_DEPS[@]}" "${TOVRAST_PACKAGE_DEPS[@]}"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Release build and tests (build-test/)"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAST_WERROR=ON \
      -DBUILD_TESTING=ON -DTOVRAST_BENCH=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== Debian package (build-test/): contents, unpacked programs, validators, lintian"
tests/package/check.sh build-test

echo "== clang-tidy over app/ and util/ (.clang-tidy; any finding fails)"
run-clang-tidy -p build-test -j "$jobs" -quiet "$PWD/(app|util)/[^/]*\.cpp$"

echo "== Sanitizer build and tests (build-asan/)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVRAST_WERROR=ON -DBUILD_TESTING=ON \
      -DTOVRAST_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Fuzz targets (build-fuzz/), ${TOVRAST_FUZZ_SECONDS:-30} s each, two at a time"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DTOVRAST_FUZZ=ON -DTOVRAST_GUI=OFF -DTOVRAST_WERROR=ON -DBUILD_TESTING=ON
cmake --build build-fuzz -j "$jobs" --target fuzz_settings fuzz_numbers fuzz_header
# Each run starts from a copy of the committed seeds, so the runs never grow the committed corpus.
fuzz_scratch=$(mktemp -d)
trap 'rm -rf "$fuzz_scratch"' EXIT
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
run_fuzz fuzz_header || fuzz_failed=1
exit "$fuzz_failed"
