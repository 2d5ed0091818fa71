#!/usr/bin/env bash
# Builds the asan-ubsan preset and runs the whole suite under AddressSanitizer (with its leak
# checker) and UndefinedBehaviorSanitizer, stopping at the first finding (tests/sanitizers/
# holds the suppressions and why). The tests in real X windows run in the plain pass only:
# the road test's journeys (named "window.*"), and the video window, whose software GL driver
# is unloaded before the leak checker reads what it kept for the process (its frames then
# name no library to suppress).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install-deps.sh
cmake --preset asan-ubsan
cmake --build --preset asan-ubsan -j "$jobs"
ctest --preset asan-ubsan -j "$jobs" -E '^window\.|^media_video_window_tests$'
