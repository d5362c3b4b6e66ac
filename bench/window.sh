#!/usr/bin/env bash
# The desktop window while it follows one download of 1 GiB (or SIZE, e.g. 4M) from nginx on
# loopback, under Xvfb:
#  - the window thread's event-loop delay (a 4 ms heartbeat; how late each beat comes), p99;
#    target: at most 16 ms;
#  - the process's growth in resident memory during the download; target: at most 20 MB;
#  - how soon "Ready." is painted after the job's thread has ended; target: within 100 ms;
#  - the job's throughput (click to completion question) against `curl -o` of the same file in
#    the same run; target: at least 0.95.
# ROUNDS (default 3) runs; the best throughput of each side, the worst of the other figures.
# Non-zero exit status when a figure misses its target, or when the job does not save it all.
# Smoke run: ROUNDS=1 SIZE=4M
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-3}
size=$(numfmt --from=iec "${SIZE:-1G}")
cmake --build "$build" --target window_bench >/dev/null
bench=$(cd "$build" && pwd)/bin/window_bench

source bench/lib/loopback.sh

work=$(mktemp -d)
bench_scratch+=("$work")
# Both clients save into memory when it can hold them, so the disk's mood is not measured.
save=$(memory_folder melodrift-window 3000000 "$work/save")
bench_scratch+=("$save")
chmod 755 "$work"
mkdir -p "$work/www" "$work/runtime"
chmod 700 "$work/runtime"
# The stream must begin as the MP4 it claims to be: a file-type box, then one media-data box
# (64-bit size) that fills the rest with zeros.
python3 - "$work/www/videoplayback" "$size" <<'PY'
import struct, sys
path, size = sys.argv[1], int(sys.argv[2])
start = struct.pack(">I4s4sI8s", 24, b"ftyp", b"isom", 0x200, b"isomiso2")
with open(path, "wb") as stream:
    stream.write(start + struct.pack(">I4sQ", 1, b"mdat", size - len(start)))
    stream.truncate(size)
PY
touch "$work/www/watch"
chmod 666 "$work/www/"*

start_nginx "$work" 2 64 videoplayback '    location = /watch { default_type "text/html"; }
    location = /videoplayback { default_type "video/mp4"; }'
base=$nginx_base

# The window reads and writes no settings of the user's, and asks no update service.
export MELODRIFT_REGISTRY=$work/user.reg MELODRIFT_UPDATE_URL=$base/no-update XDG_RUNTIME_DIR=$work/runtime

field() { sed -n "s/.*\b$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }

best_curl=0 best_window=0 worst_p99=0 worst_growth=0 worst_ready=0
for round in $(seq "$rounds"); do
  curl_rate=$(curl_download_rate "$base/videoplayback" "$save/curl.out")

  line=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$base" "$work/www" "$save" 2>/dev/null)
  rm -f "$save/"*
  [ "$(field bytes "$line")" = "$size" ] || { echo "window: round $round: the job saved $(field bytes "$line") of $size bytes" >&2; exit 1; }
  window_rate=$(rate "$(field bytes "$line")" 0 "$(field seconds "$line")")
  p99=$(field loop_p99_ms "$line"); growth=$(field rss_growth_mb "$line"); ready=$(field ready_after_end_ms "$line")
  echo "window: round $round: curl $curl_rate MB/s, window $window_rate MB/s; loop delay p50 $(field loop_p50_ms "$line") ms," \
       "p99 $p99 ms, max $(field loop_max_ms "$line") ms; memory growth $growth MB; \"Ready.\" $ready ms after the job's end; $(field messages "$line") status messages; slowest beat $(field worst_at_ms "$line") ms from the completion question"
  best_curl=$(max "$best_curl" "$curl_rate"); best_window=$(max "$best_window" "$window_rate")
  worst_p99=$(max "$worst_p99" "$p99"); worst_growth=$(max "$worst_growth" "$growth"); worst_ready=$(max "$worst_ready" "$ready")
done
ratio=$(awk -v w="$best_window" -v c="$best_curl" 'BEGIN { printf "%.3f", w / c }')

echo "window: $(numfmt --to=iec "$size") followed by the window: $best_window MB/s, curl $best_curl MB/s, ratio $ratio (target: at least 0.95)"
echo "window: event-loop delay p99 (worst round) $worst_p99 ms (target: at most 16 ms)"
echo "window: memory growth (worst round) $worst_growth MB (target: at most 20 MB)"
echo "window: \"Ready.\" after the job's end (worst round) $worst_ready ms (target: within 100 ms)"
smoke_ends window
awk -v r="$ratio" -v p="$worst_p99" -v g="$worst_growth" -v d="$worst_ready" 'BEGIN {
  if (r < 0.95 || p > 16 || g > 20 || d > 100) { print "window: UNDER TARGET"; exit 1 }
  print "window: within target" }'
