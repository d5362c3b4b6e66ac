#!/usr/bin/env bash
# Memory of large watch pages: melodrift-cli running 30 jobs at once (--video, so no converter runs)
# whose watch pages are each 31 MB, from the local video site. Peak resident memory of the CLI,
# as /usr/bin/time -v reports it, for each kind of page:
#  - latin1:  Latin-1 text that says so (every padding byte becomes two in UTF-8);
#  - invalid: bytes that are no UTF-8 and name no code page (each becomes U+FFFD, three bytes);
#  - ascii:   plain ASCII;
#  - bombs:   30 pages of a few KB, brotli-compressed unasked, that decode to 1 GiB each (these
#             jobs fail, each naming the page's size limit); skipped when libcurl lacks brotli.
# Target: every job of the first three kinds completes, every bomb fails naming the limit, and
# each peak is at most 1.2 GB. MELODRIFT_PAGE_KINDS picks kinds ("latin1 ascii");
# MELODRIFT_BENCH_JOBS, MELODRIFT_PAGE_SIZE and MELODRIFT_BOMB_SIZE set the sizes.
# Uses build/ (or $MELODRIFT_BUILD), which scripts/bench.sh has built; MELODRIFT_CLI names
# another melodrift-cli to measure against the same site (an earlier build, say).
# Smoke run: MELODRIFT_BENCH_JOBS=3 MELODRIFT_PAGE_SIZE=1000000 MELODRIFT_BOMB_SIZE=100000000
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${MELODRIFT_BUILD:-build}
kinds=${MELODRIFT_PAGE_KINDS:-latin1 invalid ascii bombs}
jobs=${MELODRIFT_BENCH_JOBS:-30}
page_size=${MELODRIFT_PAGE_SIZE:-31000000}
bomb_size=${MELODRIFT_BOMB_SIZE:-$((1024 * 1024 * 1024))}
limit_kib=$((1200 * 1000))  # 1.2 GB
cli=${MELODRIFT_CLI:-$build/bin/melodrift-cli}

bench_name="pages bench"
source bench/lib/site.sh

echo "pages bench: $jobs jobs at once; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
fail=0
over=0
for kind in $kinds; do
  urls=()
  expected="^\[[0-9]*\] Job completed successfully\.$"
  case $kind in
    bombs)
      if ! curl -V | grep -q '^Features:.* brotli'; then
        echo "pages bench: bombs: skipped, libcurl here does not decode brotli"
        continue
      fi
      # The same address each time: the site compresses it once per request, a second or two.
      for i in $(seq "$jobs"); do urls+=("$site_base/page?size=$bomb_size&encoding=br&n=$i"); done
      # Job lines only: the closing summary names the failures again, indented.
      expected="^\[[0-9]*\] The video page is larger than 32 MB\.";;
    ascii) for i in $(seq "$jobs"); do urls+=("$site_base/page?size=$page_size&n=$i"); done ;;
    *) for i in $(seq "$jobs"); do urls+=("$site_base/page?size=$page_size&fill=$kind&n=$i"); done ;;
  esac
  rm -rf "$work/out"
  status=0
  /usr/bin/time -v -o "$work/time.txt" "$cli" --video -d "$work/out" "${urls[@]}" \
    >"$work/out.txt" 2>&1 || status=$?
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt")
  matched=$(grep -c "$expected" "$work/out.txt" || true)
  echo "pages bench: $kind: peak resident $(awk -v k="$peak" 'BEGIN { printf "%.0f MB", k * 1.024 / 1000 }')," \
    "exit status $status, $matched of $jobs as expected, $seconds"
  if [ "$matched" -ne "$jobs" ]; then
    echo "pages bench: $kind: not every job ended as expected; their last words:" >&2
    grep -v "Read " "$work/out.txt" | sed 's/^\[[0-9]*\] //' | sort | uniq -c | sort -rn | head -n 8 >&2
    fail=1
  fi
  [ "$peak" -le "$limit_kib" ] || over=1
done
echo "pages bench: load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$fail" -eq 0 ] || exit 1
smoke_ends "pages bench"
[ "$over" -eq 0 ] || { echo "pages bench: a peak over 1.2 GB" >&2; exit 1; }
