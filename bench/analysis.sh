#!/usr/bin/env bash
# The text part of the video page analysis on a 2 MB watch page whose map has 50 entries.
# Target: at most 2 ms per page (CPU time, which a busy machine disturbs less than wall time).
# Also prints pages built to be hard (one field repeated, malformed bytes) to show linear time.
# ROUNDS (default 10) repetitions, the median of each taken; MIN_TIME: seconds each repetition
# runs at least (the library's default when unset).
# Prints the figures; non-zero exit status when over target.
# Smoke run: ROUNDS=1 MIN_TIME=0.01
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-10}
cmake --build "$build" --target analysis_bench >/dev/null
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
"$build/bin/analysis_bench" --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true \
  ${MIN_TIME:+--benchmark_min_time="$MIN_TIME"} --benchmark_out="$figures" --benchmark_out_format=csv
# One repetition gives its row; more give aggregates, of which the median is read. Exit status 1
# when over target, 2 when the figures are missing.
status=0
awk -F, '
  { name = $1; gsub(/"/, "", name) }
  name ~ /_(mean|stddev|cv)$/ { next }
  { sub(/_median$/, "", name) }
  name ~ /^AnalyseLargePage/ {
      real = $3 + 0; cpu = $4 + 0; unit = $5; seen = 1;
      printf "analysis: %s: median %.3f %s wall, %.3f %s CPU per 2 MB page (target: at most 2 ms)\n", name, real, unit, cpu, unit;
      if (unit != "ms" || cpu > 2.0) over = 1 }
  name ~ /^AnalyseHostilePage/ {
      printf "analysis: %s: median %.3f %s CPU per 2 MB hostile page (linear time check)\n", name, $4 + 0, $5 }
  END { exit !seen ? 2 : over }' "$figures" || status=$?
[ "$status" -ne 2 ] || { echo "analysis: the benchmark gave no figures" >&2; exit 1; }
smoke_ends analysis
[ "$status" -eq 0 ] || { echo "analysis: OVER TARGET"; exit 1; }
echo "analysis: within target"
