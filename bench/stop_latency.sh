#!/usr/bin/env bash
# How soon Stop ends a transfer that waits on the network (connect, silent server, trickled head,
# stalled body), every time limit at its full length. Target: every stop within 250 ms.
# ROUNDS (default 20) stops per wait. Non-zero exit status when a stop took longer.
# Smoke run: ROUNDS=1
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-20}
cmake --build "$build" --target stop_bench >/dev/null
output=$("$build/bin/stop_bench" "$rounds")
echo "$output"
worst=$(sed -n 's/.*max_ms=\([0-9.]*\).*/\1/p' <<<"$output" | sort -g | tail -1)
[ -n "$worst" ] || { echo "stop: the benchmark gave no figures" >&2; exit 1; }
smoke_ends stop
if awk -v worst="$worst" 'BEGIN { exit !(worst < 250) }'; then
  echo "stop: worst $worst ms (target: under 250 ms)"
else
  echo "stop: worst $worst ms, over the 250 ms target" >&2
  exit 1
fi
