#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs them and prints one table: each of our
# benchmarks against its baseline, measured alternately in the same process (median ratio of
# the rounds and its spread), the goal and whether the median meets it. A benchmark with a
# goal that printed no ratio shows as not measured.
# QUORVEL_BENCH_ROUNDS sets the rounds per pair (default 7); extra arguments go to each bench.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=offscreen
export QUORVEL_HOME=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$QUORVEL_HOME" "$log" "$log.out" "$log.err"' EXIT
# Goals: the highest acceptable median ratio of ours to the baseline.
declare -A goal=(
  [BM_ValueFromJson]=0.7
  [BM_LoadTextFile/real_time]=1.2
  [BM_EnginePage20/real_time]=1.3
  [BM_EnginePage3/real_time]=1.3
  [BM_ShelfLoadAndSave/manual_time]=1.3
  [BM_BackupAndRestore/manual_time]=1.5
  [BM_CurlTurn/0]=3.0
  [BM_CurlTurn/120]=3.0
  [BM_TypesetChapterTurns]=1.5
  [AppFirstShelfFrame]=1.5
  [BM_ImportSplit/real_time]=1.5
  [BM_Paginate/manual_time]=1.3
  [BM_OpenBookAtSavedPlace/real_time]=2.0
  [BM_BookSearch/real_time]=1.3
  [BM_FirstPageOfHits/real_time]=1.0
  [BM_ProxyStream/real_time]=1.3
  [BM_SourceListSearch]=1.5
  [BM_SourceCheck/manual_time]=1.3
  [BM_ConsoleSearch/real_time]=1.3
  [BM_TapToFirstFrame/manual_time]=1.3
  [BM_CutSpeakItems]=1.5
  [BM_ComicStripFling/iterations:3/manual_time]=1.5
  [BM_ComicDecode/real_time]=1.2
)
for bench in build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  if ! "$bench" --benchmark_min_time=0.5 --benchmark_color=false "$@" >"$log.out" 2>"$log.err"; then
    echo "$(basename "$bench") failed: $(tail -n 1 "$log.err")" >&2
  fi
  grep '^ratio ' "$log.out" >>"$log" || true
  # Times and memory that some benchmarks print beside their ratios.
  grep -E '^(app|shelf-list|one-label|proxy peak|web profiles)' "$log.out" >&2 || true
done
declare -A seen=()
printf '%-36s %-34s %-22s %-6s %s\n' benchmark baseline "ratio (min-max)" goal met
while read -r _ ours _ base _ median _ min _ max _; do
  seen[$ours]=1
  g=${goal[$ours]:-}
  met=-
  if [ -n "$g" ]; then
    met=$(awk -v m="$median" -v g="$g" 'BEGIN { print (m <= g) ? "yes" : "no" }')
  fi
  printf '%-36s %-34s %-22s %-6s %s\n' "$ours" "$base" "$median (${min%,}-${max%,})" "${g:--}" "$met"
done <"$log"
for ours in "${!goal[@]}"; do
  [ -n "${seen[$ours]:-}" ] || printf '%-36s %-34s %-22s %-6s %s\n' "$ours" - "not measured" "${goal[$ours]}" no
done
