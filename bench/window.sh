#!/usr/bin/env bash
# The desktop window while it follows one 1 GiB download from nginx on loopback, under Xvfb:
#  - the window thread's event-loop delay (a 4 ms heartbeat; how late each beat comes), p99;
#    target: at most 16 ms;
#  - the process's growth in resident memory during the download; target: at most 20 MB;
#  - how soon "Ready." is painted after the job's thread has ended; target: within 100 ms;
#  - the job's throughput (click to completion question) against `curl -o` of the same file in
#    the same run; target: at least 0.95.
# ROUNDS (default 3) runs; the best throughput of each side, the worst of the other figures.
# Non-zero exit status when a figure misses its target.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-3}
cmake --build "$build" --target window_bench >/dev/null
bench=$(cd "$build" && pwd)/bin/window_bench

work=$(mktemp -d)
# Both clients save into memory when it can hold them, so the disk's mood is not measured.
if [ -d /dev/shm ] && [ "$(df -k --output=avail /dev/shm | tail -1)" -gt 3000000 ]; then
  save=$(mktemp -d /dev/shm/melodrift-window.XXXXXX)
else
  save=$work/save
fi
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work" "$save"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/www" "$work/logs" "$save" "$work/runtime"
chmod 700 "$work/runtime"
truncate -s 1G "$work/www/videoplayback"
touch "$work/www/watch"
chmod 666 "$work/www/"*

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 2;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/tmp_body;
  proxy_temp_path $work/tmp_proxy;
  fastcgi_temp_path $work/tmp_fastcgi;
  uwsgi_temp_path $work/tmp_uwsgi;
  scgi_temp_path $work/tmp_scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location = /watch { default_type "text/html"; }
    location = /videoplayback { default_type "video/mp4"; }
  }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
base="http://127.0.0.1:$port"
for _ in $(seq 50); do
  curl -s -o /dev/null -r 0-0 "$base/videoplayback" && break
  sleep 0.1
done

# The window reads and writes no settings of the user's, and asks no update service.
export MELODRIFT_REGISTRY=$work/user.reg MELODRIFT_UPDATE_URL=$base/no-update XDG_RUNTIME_DIR=$work/runtime

now() { date +%s.%N; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / s / 1048576 }'; }
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
field() { sed -n "s/.*\b$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }

best_curl=0 best_window=0 worst_p99=0 worst_growth=0 worst_ready=0
for round in $(seq "$rounds"); do
  start=$(now); curl -s -o "$save/curl.out" "$base/videoplayback"; end=$(now)
  bytes=$(stat -c %s "$save/curl.out"); rm -f "$save/curl.out"
  curl_rate=$(rate "$bytes" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")

  line=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$base" "$work/www" "$save" 2>/dev/null)
  rm -f "$save/"*
  window_rate=$(rate "$(field bytes "$line")" "$(field seconds "$line")")
  p99=$(field loop_p99_ms "$line"); growth=$(field rss_growth_mb "$line"); ready=$(field ready_after_end_ms "$line")
  echo "window: round $round: curl $curl_rate MB/s, window $window_rate MB/s; loop delay p50 $(field loop_p50_ms "$line") ms," \
       "p99 $p99 ms, max $(field loop_max_ms "$line") ms; memory growth $growth MB; \"Ready.\" $ready ms after the job's end; $(field messages "$line") status messages; slowest beat $(field worst_at_ms "$line") ms from the completion question"
  best_curl=$(max "$best_curl" "$curl_rate"); best_window=$(max "$best_window" "$window_rate")
  worst_p99=$(max "$worst_p99" "$p99"); worst_growth=$(max "$worst_growth" "$growth"); worst_ready=$(max "$worst_ready" "$ready")
done
ratio=$(awk -v w="$best_window" -v c="$best_curl" 'BEGIN { printf "%.3f", w / c }')

echo "window: 1 GiB followed by the window: $best_window MB/s, curl $best_curl MB/s, ratio $ratio (target: at least 0.95)"
echo "window: event-loop delay p99 (worst round) $worst_p99 ms (target: at most 16 ms)"
echo "window: memory growth (worst round) $worst_growth MB (target: at most 20 MB)"
echo "window: \"Ready.\" after the job's end (worst round) $worst_ready ms (target: within 100 ms)"
awk -v r="$ratio" -v p="$worst_p99" -v g="$worst_growth" -v d="$worst_ready" 'BEGIN {
  if (r < 0.95 || p > 16 || g > 20 || d > 100) { print "window: UNDER TARGET"; exit 1 }
  print "window: within target" }'
