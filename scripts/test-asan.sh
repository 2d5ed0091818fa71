#!/usr/bin/env bash
# Builds the asan-ubsan preset and runs the whole suite under AddressSanitizer (with its leak
# checker) and UndefinedBehaviorSanitizer, stopping at the first finding (tests/sanitizers/
# holds the suppressions and why). The window road test runs in the plain pass only.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install-deps.sh
cmake --preset asan-ubsan
cmake --build --preset asan-ubsan -j "$jobs"
ctest --preset asan-ubsan -j "$jobs" -E '^WindowRoadTest\.'
