#!/usr/bin/env bash
# Installs what the build and the tests need, builds in build/ with warnings as errors and runs
# every test; then builds the same tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs them again.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
tovrast_install_deps "${TOVRAST_BUILD_DEPS[@]}" "${TOVRAST_TEST_DEPS[@]}"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Release build and tests (build/)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRAST_WERROR=ON -DBUILD_TESTING=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Sanitizer build and tests (build-asan/)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVRAST_WERROR=ON -DBUILD_TESTING=ON \
      -DTOVRAST_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
