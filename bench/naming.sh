#!/usr/bin/env bash
# Naming when many jobs share a title: melodrift-cli fetching JOBS videos (default 2000; --video, so
# no converter runs) from the local video site, 30 at once, once all of one title (each file
# then numbered "Numbered Video 0 (N)") and once all of distinct titles, each run into an empty
# folder. The CPU time (user + system) of the CLI, the least of ROUNDS (default 3) runs each, the
# order alternating. Target: one title costs at most 1.5 times the CPU of distinct titles.
# Non-zero exit status when over target, or when a job fails or a file is missing.
# Uses build/ (or $MELODRIFT_BUILD), which scripts/bench.sh has built.
# Smoke run: JOBS=40 ROUNDS=1
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${MELODRIFT_BUILD:-build}
jobs=${JOBS:-2000}
rounds=${ROUNDS:-3}

bench_name=naming
source bench/lib/site.sh

one_title=() distinct=()
for n in $(seq "$jobs"); do
  one_title+=("$site_base/watch?v=numbered-0")
  distinct+=("$site_base/watch?v=numbered-$n")
done

# cpu_seconds NAME URL...: runs the CLI into a new folder, checks that every job made its file,
# and prints the CLI's CPU seconds.
cpu_seconds() {
  local name=$1 out=$work/$1 seconds files
  shift
  rm -rf "$out"
  seconds=$( { TIMEFORMAT='%3U %3S'; time "$build/bin/melodrift-cli" --video -d "$out" "$@" >"$work/$name.log" 2>&1; } 2>&1) ||
    { echo "naming: $name: the CLI failed" >&2; tail -5 "$work/$name.log" >&2; exit 1; }
  files=$(find "$out" -name '*.mp4' | wc -l)
  [ "$files" -eq "$#" ] || { echo "naming: $name: $files files for $# jobs" >&2; exit 1; }
  awk '{ printf "%.3f", $1 + $2 }' <<<"$seconds"
}

best_one=1e9 best_distinct=1e9
for round in $(seq "$rounds"); do
  if ((round % 2)); then
    one=$(cpu_seconds one "${one_title[@]}"); other=$(cpu_seconds distinct "${distinct[@]}")
  else
    other=$(cpu_seconds distinct "${distinct[@]}"); one=$(cpu_seconds one "${one_title[@]}")
  fi
  echo "naming: round $round: $jobs jobs of one title $one s CPU, of distinct titles $other s CPU"
  best_one=$(awk -v a="$best_one" -v b="$one" 'BEGIN { print (b < a ? b : a) }')
  best_distinct=$(awk -v a="$best_distinct" -v b="$other" 'BEGIN { print (b < a ? b : a) }')
done
ratio=$(awk -v a="$best_one" -v b="$best_distinct" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
echo "naming: $jobs jobs: one title $best_one s CPU, distinct titles $best_distinct s CPU, ratio $ratio (target: at most 1.5);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
smoke_ends naming
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "naming: OVER TARGET"; exit 1; }
echo "naming: within target"
