#!/usr/bin/env bash
# The web grabber's throughput against curl, both fetching from nginx on loopback in the same run:
#  - one DownloadToFile of a 1 GiB file (a window thread draining the status queue) against
#    `curl -o` of the same file; target: at least 0.95 of curl's throughput;
#  - 30 grabbers at once against 30 curl processes at once (a 128 MiB file each); target: at
#    least 0.9 of curl's aggregate throughput;
#  - the peak size of the status queue and the number of messages posted during the 1 GiB download.
# Outputs go to /dev/shm when it has room. Best of ROUNDS (default 4) runs each, the order
# alternating. SIZE and PARALLEL_SIZE set the two files' sizes (default 1G and 128M).
# Non-zero exit status when under a target, or when a download fails or comes short.
# Smoke run: ROUNDS=1 SIZE=8M PARALLEL_SIZE=1M
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-4}
size=$(numfmt --from=iec "${SIZE:-1G}")
parallel_size=$(numfmt --from=iec "${PARALLEL_SIZE:-128M}")
size_text=$(numfmt --to=iec "$size") parallel_text=$(numfmt --to=iec "$parallel_size")
cmake --build "$build" --target grab_bench >/dev/null
bench=$(cd "$build" && pwd)/bin/grab_bench

source bench/lib/loopback.sh

work=$(mktemp -d)
bench_scratch+=("$work")
out=$(memory_folder grabber $(((size + 30 * parallel_size) / 1024 * 5 / 4)) "$work/out")
bench_scratch+=("$out")
chmod 755 "$work"
mkdir -p "$work/www"
truncate -s "$size" "$work/www/big.bin"
truncate -s "$parallel_size" "$work/www/medium.bin"
chmod 644 "$work/www/"*

start_nginx "$work" 4 256 medium.bin "    keepalive_timeout 30;"
big="$nginx_base/big.bin"
medium="$nginx_base/medium.bin"

# One download of SIZE.
best_curl=0 best_grab=0 peak= messages= peak_max=0 messages_max=0
run_curl_single() { curl_rate=$(curl_download_rate "$big" "$out/curl.out"); }
run_grab_single() {
  local start end bytes line
  start=$(now); line=$("$bench" single "$big" "$out/grab.out"); end=$(now)
  bytes=$(stat -c %s "$out/grab.out"); rm -f "$out/grab.out"
  [ "$bytes" -eq "$size" ] || { echo "grabber: DownloadToFile saved $bytes of $size bytes" >&2; exit 1; }
  grab_rate=$(rate "$bytes" "$start" "$end")
  peak=$(sed -n 's/.*queue_peak=\([0-9]*\).*/\1/p' <<<"$line")
  messages=$(sed -n 's/.*messages=\([0-9]*\).*/\1/p' <<<"$line")
}
# The order alternates between rounds, so that neither client always runs second.
for round in $(seq "$rounds"); do
  if ((round % 2)); then run_curl_single; run_grab_single; else run_grab_single; run_curl_single; fi
  echo "grabber: round $round: $size_text: curl $curl_rate MB/s, DownloadToFile $grab_rate MB/s, queue peak $peak, messages $messages"
  best_curl=$(max "$best_curl" "$curl_rate"); best_grab=$(max "$best_grab" "$grab_rate")
  peak_max=$(max "$peak_max" "$peak"); messages_max=$(max "$messages_max" "$messages")
done
single_ratio=$(awk -v g="$best_grab" -v c="$best_curl" 'BEGIN { printf "%.3f", g / c }')

# 30 at once, PARALLEL_SIZE each.
best_curl30=0 best_grab30=0
run_curl_parallel() {
  local start end bytes pids=()
  start=$(now)
  for i in $(seq 30); do curl -s -o "$out/curl$i.out" "$medium" & pids+=($!); done
  wait "${pids[@]}"
  end=$(now)
  bytes=$(stat -c %s "$out/"curl*.out | awk '{ s += $1 } END { printf "%.0f", s }'); rm -f "$out/"curl*.out
  curl_rate=$(rate "$bytes" "$start" "$end")
}
run_grab_parallel() {
  local start end bytes
  start=$(now); "$bench" parallel 30 "$medium" "$out" >/dev/null; end=$(now)
  bytes=$(stat -c %s "$out/"grab*.out | awk '{ s += $1 } END { printf "%.0f", s }'); rm -f "$out/"grab*.out
  [ "$bytes" -eq $((30 * parallel_size)) ] || { echo "grabber: 30 at once saved $bytes of $((30 * parallel_size)) bytes" >&2; exit 1; }
  grab_rate=$(rate "$bytes" "$start" "$end")
}
for round in $(seq "$rounds"); do
  if ((round % 2)); then run_curl_parallel; run_grab_parallel; else run_grab_parallel; run_curl_parallel; fi
  echo "grabber: round $round: 30 x $parallel_text: curl $curl_rate MB/s, DownloadToFile $grab_rate MB/s"
  best_curl30=$(max "$best_curl30" "$curl_rate"); best_grab30=$(max "$best_grab30" "$grab_rate")
done
parallel_ratio=$(awk -v g="$best_grab30" -v c="$best_curl30" 'BEGIN { printf "%.3f", g / c }')

echo "grabber: $size_text download: DownloadToFile $best_grab MB/s, curl $best_curl MB/s, ratio $single_ratio (target: at least 0.95)"
echo "grabber: 30 at once: DownloadToFile $best_grab30 MB/s, curl $best_curl30 MB/s, ratio $parallel_ratio (target: at least 0.9)"
echo "grabber: status queue during a $size_text download (most of any round): peak $peak_max entries, $messages_max messages posted"
smoke_ends grabber
awk -v s="$single_ratio" -v p="$parallel_ratio" 'BEGIN {
  if (s < 0.95 || p < 0.9) { print "grabber: UNDER TARGET"; exit 1 }
  print "grabber: within target" }'
