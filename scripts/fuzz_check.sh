#!/usr/bin/env bash
# Checks that what the fuzz build compiles (scripts/fuzz.sh: the fuzz targets and the
# libraries they link, with clang) still compiles with clang, without building it: the
# build's moc steps and precompiled headers are made, then every other compile of those
# targets runs with -fsyntax-only. The plain and sanitizer builds use gcc, which accepts code
# clang 14 rejects (lambdas capturing structured bindings); building the fuzz targets with
# their sanitizers would cost CI more (bench/README.md has both times). JOBS sets the
# parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
dir=build/fuzz-check
# The commands are read off the build, never run through it: a compiler launcher set in the
# environment (ccache) would only hide the compiler's name from the lines picked below.
env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER cmake --preset fuzz-check >/dev/null
commands=$(mktemp)
trap 'rm -f "$commands"' EXIT
# The commands as ninja would run them; not through ninja, whose moc steps wait for the
# libraries each target links.
mapfile -t fuzzers < <(ninja -C "$dir" -t targets all | sed -n 's/^\(fuzz_[a-z_]*\): phony$/\1/p')
ninja -C "$dir" -t commands "${fuzzers[@]}" >"$commands"
run() { (cd "$dir" && xargs -r -d '\n' -P "$jobs" -n 1 sh -c); }
if ! grep -qE '^[^ ]*clang(\+\+)? .* -c ' "$commands"; then
  echo "fuzz_check: no clang compile commands in $dir (configured with a compiler launcher?)" >&2
  exit 1
fi
grep -F ' -E cmake_autogen ' "$commands" | run
grep -E '^[^ ]*clang(\+\+)? .* -emit-pch ' "$commands" | run
grep -E '^[^ ]*clang(\+\+)? .* -c ' "$commands" | grep -vF -- ' -emit-pch ' |
  sed -E 's/ -o [^ ]+ / /; s/ -MD / /; s/ -MT [^ ]+ / /; s/ -MF [^ ]+ / /; s/$/ -fsyntax-only -w/' |
  run
