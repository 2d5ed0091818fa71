#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds (default 60; a
# clean run of 600 s per target is the bar before a release), or only the targets named after
# the seconds. An input that takes over 10 s is a finding, and so is undefined behaviour (UBSan
# halts on its first report). Findings land in fuzz/findings/<target>/; each one becomes a test
# fixture. JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
# The fuzz targets and what they link, not the program (scripts/fuzz_check.sh checks the same).
mapfile -t fuzzers < <(ninja -C build/fuzz -t targets all | sed -n 's/^\(fuzz_[a-z_]*\): phony$/\1/p')
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target "${fuzzers[@]}" >/dev/null
# The targets write files as the app does; in memory their flushes to the disk cost nothing.
export QUORVEL_HOME=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
trap 'rm -rf "$QUORVEL_HOME"' EXIT
# Targets whose inputs cost in proportion to their length are fed shorter ones than their
# longest seed (libFuzzer's default bound, which would be up to a mebibyte; longer seeds are
# cut): each item of a page runs a script, each of a reply's cookies is matched against its
# domain's, each element of a nest is copied and queried. A few kilobytes show the faults of
# such input as well as the seeds' hundreds of kilobytes (the hostile-reply and cookie-jar
# tests run those sizes), at over a hundred inputs a second rather than a few. The reply
# dispatch also leaves its leak check to the end of the run: its script machines keep memory
# from one input to the next, so that every input was run twice and the whole heap searched
# after it.
declare -A options=(
  [fuzz_html_xpath]="-max_len=16384"
  [fuzz_http_reply]="-max_len=4096"
  [fuzz_reply_dispatch]="-max_len=1024 -detect_leaks=0"
)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(build/fuzz/fuzz/fuzz_*)
status=0
for target in "${targets[@]}"; do
  [[ $target == */* ]] || target=build/fuzz/fuzz/$target
  [ -x "$target" ] || { echo "$target: no such target"; status=1; continue; }
  name=$(basename "$target")
  mkdir -p "fuzz/corpus-$name" "fuzz/findings/$name"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  read -ra extra <<<"${options[$name]:-}"
  if "$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="fuzz/findings/$name/" \
       -print_final_stats=1 "${extra[@]}" "fuzz/corpus-$name" "${seeds[@]}" \
       >"fuzz/findings/$name.log" 2>&1; then
    echo "$name: $(grep -E 'stat::number_of_executed_units' "fuzz/findings/$name.log" | awk '{print $2}') runs, no finding"
  else
    echo "$name: FINDING, see fuzz/findings/$name.log"; status=1
  fi
done
exit $status
