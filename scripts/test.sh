#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite twice: the plain
# build, then the asan-ubsan build (AddressSanitizer with its leak checker, and
# UndefinedBehaviorSanitizer stopping at its first finding; tests/sanitizers/). The window
# road test runs in the plain pass only.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install-deps.sh
bash scripts/lint.sh

cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

# The same build with every library linked (QUORVEL_LAZY_LIBS=OFF), as packages build it.
cmake --preset ci -B build/ci-linked -DQUORVEL_LAZY_LIBS=OFF
cmake --build build/ci-linked -j "$jobs"

cmake --preset asan-ubsan
cmake --build --preset asan-ubsan -j "$jobs"
ctest --preset asan-ubsan -j "$jobs" -E '^WindowRoadTest\.'
