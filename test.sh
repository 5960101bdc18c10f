#!/usr/bin/env bash
# Build VARO into build/ and run every test.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_packages.sh

jobs="${JOBS:-$(nproc)}"
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARO_WERROR=ON -DVARO_REQUIRE_ALL=ON ${CMAKE_ARGS:-}
cmake --build "$build" -j"$jobs"
cd "$build"
ctest --output-on-failure -j"$jobs"
