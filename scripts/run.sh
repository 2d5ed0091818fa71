#!/usr/bin/env bash
# Installs the dependencies, builds the app and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
cmake --build --preset release -j "$(nproc)" --target quorvel
bash scripts/install-desktop.sh build/release/src/app/quorvel
exec build/release/src/app/quorvel "$@"
