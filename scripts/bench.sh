#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs them and prints each ratio of ours to its
# baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=offscreen
export QUORVEL_HOME=$(mktemp -d)
trap 'rm -rf "$QUORVEL_HOME"' EXIT
for bench in build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=1 "$@"
done
