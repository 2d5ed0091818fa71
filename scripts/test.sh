#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite, then builds the
# app once more with every library linked. The sanitizer pass (scripts/test-asan.sh) joins
# this run once the whole suite is clean under it.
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
