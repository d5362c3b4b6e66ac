#!/usr/bin/env bash
# The text part of the video page analysis on a 2 MB watch page whose map has 50 entries.
# Target: at most 2 ms per page (CPU time, which a busy machine disturbs less than wall time).
# Also prints pages built to be hard (one field repeated, malformed bytes) to show linear time.
# Prints the figures; non-zero exit status when over target.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target analysis_bench >/dev/null
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
"$build/bin/analysis_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
  --benchmark_out="$figures" --benchmark_out_format=csv
awk -F, '
  /AnalyseLargePage.*_median"/ {
      name = $1; gsub(/"/, "", name); real = $3 + 0; cpu = $4 + 0; unit = $5;
      printf "analysis: %s: median %.3f %s wall, %.3f %s CPU per 2 MB page (target: at most 2 ms)\n", name, real, unit, cpu, unit;
      if (unit != "ms" || cpu > 2.0) over = 1 }
  /AnalyseHostilePage.*_median"/ {
      name = $1; gsub(/"/, "", name);
      printf "analysis: %s: median %.3f %s CPU per 2 MB hostile page (linear time check)\n", name, $4 + 0, $5 }
  END { if (over) { print "analysis: OVER TARGET"; exit 1 } print "analysis: within target" }' "$figures"
