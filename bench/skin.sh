#!/usr/bin/env bash
# The skin: one recolouring of every picture and the colour table after a change of the pair
# (target: at most 8 ms), one repaint of a window of the main window's size, and one whole slider
# step. ROUNDS (default 10) repetitions, the median of each taken; MIN_TIME: seconds each
# repetition runs at least (the library's default when unset).
# Prints the figures; non-zero exit status when the recolouring is over target.
# Smoke run: ROUNDS=1 MIN_TIME=0.01
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-10}
cmake --build "$build" --target skin_bench >/dev/null
figures=$(mktemp)
log=$(mktemp)
trap 'rm -f "$figures" "$log"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/skin_bench" --benchmark_repetitions="$rounds" \
  --benchmark_report_aggregates_only=true ${MIN_TIME:+--benchmark_min_time="$MIN_TIME"} \
  --benchmark_out="$figures" --benchmark_out_format=csv >"$log" 2>&1 || { cat "$log"; exit 1; }
# One repetition gives its row; more give aggregates, of which the median is read. Exit status 1
# when over target, 2 when the recolouring's figure is missing.
status=0
awk -F, '
  { name = $1; gsub(/"/, "", name) }
  name ~ /_(mean|stddev|cv)$/ || name == "name" || $4 == "" { next }
  { sub(/_median$/, "", name); value = $4 + 0; unit = $5;
    label = $10; gsub(/"/, "", label); if (label != "") name = name " (" label ")";
    if (name ~ /^RecolourWholeSkin/) {
      printf "skin: %s: median %.3f %s (target: at most 8 ms)\n", name, value, unit; seen = 1;
      if (unit != "ms" || value > 8.0) over = 1
    } else {
      printf "skin: %s: median %.3f %s\n", name, value, unit
    } }
  END { exit !seen ? 2 : over }' "$figures" || status=$?
[ "$status" -ne 2 ] || { echo "skin: the benchmark gave no figures" >&2; exit 1; }
smoke_ends skin
[ "$status" -eq 0 ] || { echo "skin: OVER TARGET"; exit 1; }
echo "skin: within target"
