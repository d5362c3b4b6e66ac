#!/usr/bin/env bash
# Closing the desktop window, under Xvfb:
#  - with no job: from the close request to the window's end; target: at most 50 ms;
#  - with three downloads running on the local video site (the close question answered at
#    once; its open time is not counted): as long as the jobs take to stop; target: at most
#    500 ms, and no CPU spent waiting (the process's CPU time during the close, all threads).
# ROUNDS (default 5) runs; the worst round of each figure.
# Non-zero exit status when a figure misses its target, or when a job outlives the close.
# Smoke run: ROUNDS=1
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}
cmake --build "$build" --target close_bench >/dev/null
bench=$(cd "$build" && pwd)/bin/close_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/save" "$work/runtime"
chmod 700 "$work/runtime"
# The window reads and writes no settings of the user's, and asks no update service.
export MELODRIFT_REGISTRY=$work/user.reg MELODRIFT_UPDATE_URL=http://127.0.0.1:9/no-update XDG_RUNTIME_DIR=$work/runtime

field() { sed -n "s/.*\b$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b) ? a : b }'; }

out=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$work/save" "$rounds" 2>/dev/null)
worst_none=0 worst_three=0 worst_cpu_none=0 worst_cpu_three=0 round=0
while read -r line; do
  round=$((round + 1))
  echo "close: round $round: no job $(field close_no_job_ms "$line") ms (CPU $(field cpu_no_job_ms "$line") ms," \
       "asked $(field asked_no_job "$line")); 3 jobs $(field close_3_jobs_ms "$line") ms (CPU $(field cpu_3_jobs_ms "$line") ms," \
       "asked $(field asked_3_jobs "$line"), $(field active_after_close "$line") still active after the close)"
  [ "$(field active_after_close "$line")" = 0 ] || { echo "close: round $round: a job outlived the close" >&2; exit 1; }
  worst_none=$(max "$worst_none" "$(field close_no_job_ms "$line")")
  worst_three=$(max "$worst_three" "$(field close_3_jobs_ms "$line")")
  worst_cpu_none=$(max "$worst_cpu_none" "$(field cpu_no_job_ms "$line")")
  worst_cpu_three=$(max "$worst_cpu_three" "$(field cpu_3_jobs_ms "$line")")
done <<<"$out"
[ "$round" = "$rounds" ] || { echo "close: $round of $rounds rounds ran" >&2; exit 1; }
echo "close: no job (worst round) $worst_none ms, CPU $worst_cpu_none ms (target: at most 50 ms)"
echo "close: 3 jobs (worst round) $worst_three ms, CPU $worst_cpu_three ms (target: at most 500 ms)"
smoke_ends close
awk -v n="$worst_none" -v t="$worst_three" 'BEGIN {
  if (n > 50 || t > 500) { print "close: UNDER TARGET"; exit 1 }
  print "close: within target" }'
