#!/usr/bin/env bash
# Installs the dependencies, checks that the fuzz build's code compiles with clang, builds
# everything and runs the whole test suite, then runs it again under the sanitizers. The
# sanitizer build links every library (QUORVEL_LAZY_LIBS=OFF, as packages build it), so CI
# builds both ways.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install-deps.sh
bash scripts/lint.sh
# What the fuzz build compiles, checked with clang (scripts/fuzz_check.sh says why not built).
JOBS=$jobs bash scripts/fuzz_check.sh

cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
bash scripts/test-asan.sh
