#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/lint.sh
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci -j "$(nproc)"
# The same build with every library linked (QUORVEL_LAZY_LIBS=OFF), as packages build it.
cmake --preset ci -B build/ci-linked -DQUORVEL_LAZY_LIBS=OFF
cmake --build build/ci-linked -j "$(nproc)"
