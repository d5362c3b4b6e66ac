# Sourced by the benchmarks that race a client of ours against curl, both fetching from nginx on
# loopback. Source it after `set -euo pipefail`. It owns the EXIT trap: nginx is stopped and every
# folder added to bench_scratch is removed, however the benchmark ends.

nginx_pid=
bench_scratch=()
bench_cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "${bench_scratch[@]}"
}
trap bench_cleanup EXIT

now() { date +%s.%N; }
# MB/s for BYTES moved between the times START and END (as `now` prints them).
rate() { awk -v b="$1" -v a="$2" -v e="$3" 'BEGIN { printf "%.1f", b / (e - a) / 1048576 }'; }
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }

# memory_folder NAME MIN_KB FALLBACK: prints a new folder in /dev/shm when it has MIN_KB free,
# else FALLBACK, so that the figures are the clients' and not the disk's. Removed at the end.
memory_folder() {
  local folder=$3
  if [ -d /dev/shm ] && [ "$(df --output=avail -k /dev/shm | tail -1)" -gt "$2" ]; then
    folder=$(mktemp -d "/dev/shm/$1.XXXXXX")
  fi
  mkdir -p "$folder"
  echo "$folder"
}

# curl_download_rate URL FILE: downloads URL to FILE with curl and prints its MB/s; the file is removed.
curl_download_rate() {
  local start end bytes
  start=$(now); curl -s -o "$2" "$1"; end=$(now)
  bytes=$(stat -c %s "$2"); rm -f "$2"
  rate "$bytes" "$start" "$end"
}

# start_nginx WORK WORKERS CONNECTIONS PROBE [SERVER_LINES]: nginx serving WORK/www on a free
# loopback port, its files under WORK; returns once the file PROBE can be fetched. Sets
# nginx_base (http://127.0.0.1:PORT) and nginx_pid.
start_nginx() {
  local work=$1 workers=$2 connections=$3 probe=$4 server_lines=${5:-} port user_line=""
  mkdir -p "$work/logs"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes $workers;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections $connections; }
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
$server_lines
  }
}
CONF
  nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  nginx_base="http://127.0.0.1:$port"
  for _ in $(seq 50); do
    curl -s -o /dev/null -r 0-0 "$nginx_base/$probe" && break
    sleep 0.1
  done
}
