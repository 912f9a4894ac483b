#!/usr/bin/env bash
# Installs what the build needs, builds in build/ (Release, its own folder: test.sh builds in
# build-test/) and starts Tovrast with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
tovrast_install_deps "${TOVRAST_BUILD_DEPS[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build
exec build/app/tovrast "$@"
