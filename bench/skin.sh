#!/usr/bin/env bash
# The skin: one recolouring of every picture and the colour table after a change of the pair
# (target: at most 8 ms), one repaint of a window of the main window's size, and one whole slider
# step. Prints the figures; non-zero exit status when the recolouring is over target.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target skin_bench >/dev/null
figures=$(mktemp)
log=$(mktemp)
trap 'rm -f "$figures" "$log"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/skin_bench" --benchmark_repetitions=10 \
  --benchmark_report_aggregates_only=true --benchmark_out="$figures" --benchmark_out_format=csv \
  >"$log" 2>&1 || { cat "$log"; exit 1; }
awk -F, '
  /_median"/ { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); value = $4 + 0; unit = $5;
               label = $10; gsub(/"/, "", label); if (label != "") name = name " (" label ")";
               if (name ~ /^RecolourWholeSkin/) {
                 printf "skin: %s: median %.3f %s (target: at most 8 ms)\n", name, value, unit;
                 if (unit != "ms" || value > 8.0) over = 1
               } else {
                 printf "skin: %s: median %.3f %s\n", name, value, unit
               } }
  END { if (over) { print "skin: OVER TARGET"; exit 1 } print "skin: within target" }' "$figures"
