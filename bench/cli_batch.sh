#!/usr/bin/env bash
# A long batch on the command line: melodrift-cli fetching the demo video (--video, so no converter
# runs) 2,000 times from the local video site, 30 at once. Its resident and virtual memory are
# read from /proc while it runs: at its start, early in the batch (once 100 jobs have ended),
# late (100 jobs before the end) and at their peak. Target: every job completes, and memory
# stays flat: the late figures and the peak of virtual memory at most 16 MiB over the early
# ones. MELODRIFT_BENCH_JOBS sets the number of jobs (default 2000; "100 jobs" above becomes a
# quarter of a smaller batch). Uses build/ (or $MELODRIFT_BUILD), which scripts/bench.sh has built.
# Smoke run: MELODRIFT_BENCH_JOBS=40
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${MELODRIFT_BUILD:-build}
jobs=${MELODRIFT_BENCH_JOBS:-2000}
early=$((jobs >= 400 ? 100 : jobs / 4))

source tools/demosite/start_site.sh
work=$(mktemp -d)
site_pid=
cli_pid=
cleanup() {
  [ -n "$cli_pid" ] && kill "$cli_pid" 2>/dev/null || true
  kill "$site_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_site "$build/bin/melodrift-demosite" "$work/site" ||
  { echo "cli batch bench: the local video site did not start" >&2; exit 1; }

export MELODRIFT_REGISTRY=$work/user.reg
urls=()
for _ in $(seq "$jobs"); do urls+=("$site_base/watch?v=demo"); done

# VmRSS and VmSize of the process in KiB, "rss size"; nothing once it has gone.
memory() {
  awk '/^VmRSS:/ { rss = $2 } /^VmSize:/ { size = $2 } END { if (rss != "") print rss, size }' \
    "/proc/$1/status" 2>/dev/null || true
}

"$build/bin/melodrift-cli" --video -d "$work/out" "${urls[@]}" >"$work/out.txt" 2>"$work/err.txt" &
cli_pid=$!
late=$((jobs - early))
first=
start=
end=
peak_size=0
while kill -0 "$cli_pid" 2>/dev/null; do
  now=$(memory "$cli_pid")
  if [ -n "$now" ]; then
    [ -z "$first" ] && first=$now
    size=${now#* }
    [ "$size" -gt "$peak_size" ] && peak_size=$size
    if [ -z "$end" ]; then
      ended=$(grep -c "^\[[0-9]*\] Job completed successfully\.$" "$work/err.txt" || true)
      [ -z "$start" ] && [ "$ended" -ge "$early" ] && start=$now
      [ "$ended" -ge "$late" ] && end=$now
    fi
  fi
  sleep 0.05
done
status=0
wait "$cli_pid" || status=$?
cli_pid=
completed=$(grep -c "^\[[0-9]*\] Job completed successfully\.$" "$work/err.txt" || true)

read -r first_rss first_size <<<"${first:-0 0}"
read -r start_rss start_size <<<"${start:-0 0}"
read -r end_rss end_size <<<"${end:-0 0}"
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
echo "cli batch bench: $jobs jobs, exit status $status, $completed completed"
echo "cli batch bench: resident at start $(mib "$first_rss"), after $early jobs $(mib "$start_rss"), after $late jobs $(mib "$end_rss")"
echo "cli batch bench: virtual at start $(mib "$first_size"), after $early jobs $(mib "$start_size"), after $late jobs $(mib "$end_size"), peak $(mib "$peak_size")"

[ "$status" -eq 0 ] && [ "$completed" -eq "$jobs" ] || { echo "cli batch bench: not every job completed" >&2; exit 1; }
smoke_ends "cli batch bench"
fail=0
[ -n "$start" ] && [ -n "$end" ] || { echo "cli batch bench: the figures were not all taken" >&2; fail=1; }
limit=$((16 * 1024))
[ $((end_rss - start_rss)) -le "$limit" ] || { echo "cli batch bench: resident memory grew" >&2; fail=1; }
[ $((end_size - start_size)) -le "$limit" ] && [ $((peak_size - start_size)) -le "$limit" ] ||
  { echo "cli batch bench: virtual memory grew" >&2; fail=1; }
exit "$fail"
