#!/usr/bin/env bash
# The web grabber against the copy limit and the usual downloaders, all fetching one file of SIZE
# (default 1 GiB, random bytes) from nginx on loopback into memory (/dev/shm when it has room):
#   cp of the served file itself, `curl -o`, `wget -O`, `aria2c` (one connection) and
#   grab_bench single (one DownloadToFile, a window thread draining its status queue);
# and 30 at once of a file of PARALLEL_SIZE (default 64 MiB): grab_bench parallel 30 against 30
# curl processes and one `curl -Z`.
# Each client runs under /usr/bin/time: wall time, user and system CPU, context switches and peak
# memory. ROUNDS rounds (default 3), the order rotated each round; a ratio is taken within a
# round, against the run a moment before or after, and the median of the rounds is reported.
# The load average is printed at each round's start, for the figures of a busy machine.
# GRAB_BENCH names another grab_bench program (an older build, to compare before and after).
# BEFORE names a second grab_bench program that runs in the same rounds as client "before", for
# an A/B of a change within each round (its figures are printed, never judged).
# PRIORITY=realtime runs nginx and the clients of one file at real-time priority (chrt -f 1;
# root): on a machine shared with busy neighbours, their figures then come near those of a quiet
# machine, where a client that waits for a free core would be measured as slow. The 30 at once
# keep the normal priority, so as not to hold every core from the neighbours.
# Targets: the grabber's time at most 1.6 x cp's; its CPU per GiB at most 0.6 x curl's and its
# user time no more than curl's; 30 at once in no more time than 30 curl processes (with 10 %
# for noise) and a peak memory of at most 40 MiB. Non-zero exit status when under a target, or
# when a download fails or comes short.
# Smoke run: ROUNDS=1 SIZE=4M PARALLEL_SIZE=256K
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
source scripts/lib/install_packages.sh
install_packages copy_limit nginx curl wget aria2 time
priority=() client_priority=()
[ "${PRIORITY:-}" = realtime ] && priority=(chrt -f 1)
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-3}
size=$(numfmt --from=iec "${SIZE:-1G}")
parallel_size=$(numfmt --from=iec "${PARALLEL_SIZE:-64M}")
size_text=$(numfmt --to=iec "$size") parallel_text=$(numfmt --to=iec "$parallel_size")
if [ -n "${GRAB_BENCH:-}" ]; then
  bench=$GRAB_BENCH
else
  cmake --build "$build" --target grab_bench >/dev/null
  bench=$(cd "$build" && pwd)/bin/grab_bench
fi

source bench/lib/loopback.sh

work=$(mktemp -d)
bench_scratch+=("$work")
shm=$(memory_folder copy_limit $(((3 * size + 60 * parallel_size) / 1024 * 5 / 4)) "$work/shm")
bench_scratch+=("$shm")
chmod 755 "$work" "$shm"
www="$shm/www" out="$shm/out"
mkdir -p "$www" "$out"
head -c "$size" /dev/urandom >"$www/big.bin"
head -c "$parallel_size" /dev/urandom >"$www/medium.bin"
chmod 644 "$www/"*
ln -s "$www" "$work/www"

start_nginx "$work" 4 256 medium.bin "    keepalive_timeout 30;"
# nginx_priority on|off: nginx at the priority of the single clients, or back to normal.
nginx_priority() {
  ((${#priority[@]})) || return 0
  local pid
  for pid in "$nginx_pid" $(pgrep -P "$nginx_pid"); do
    if [ "$1" = on ]; then chrt -f -p 1 "$pid"; else chrt -o -p 0 "$pid"; fi >/dev/null
  done
}
big="$nginx_base/big.bin"
medium="$nginx_base/medium.bin"

# measure NAME BYTES COMMAND...: runs COMMAND under /usr/bin/time, checks that the output folder
# then holds BYTES bytes, empties it and sets the figures of NAME: wall seconds, CPU seconds, user
# seconds, context switches (voluntary and not) and peak memory in KiB.
declare -A wall cpu user switches peak
measure() {
  local name=$1 bytes=$2 figures saved
  shift 2
  "${client_priority[@]}" /usr/bin/time -o "$work/time" -f "%e %U %S %w %c %M" "$@" >"$work/client.out" 2>&1 ||
    { echo "copy_limit: $name failed:" >&2; cat "$work/client.out" >&2; exit 1; }
  saved=$(find "$out" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }')
  rm -rf "${out:?}/"*
  [ "$saved" -eq "$bytes" ] || { echo "copy_limit: $name saved $saved of $bytes bytes" >&2; exit 1; }
  read -r -a figures <"$work/time"
  wall[$name]=${figures[0]}
  user[$name]=${figures[1]}
  cpu[$name]=$(awk -v u="${figures[1]}" -v s="${figures[2]}" 'BEGIN { print u + s }')
  switches[$name]=$((figures[3] + figures[4]))
  peak[$name]=${figures[5]}
}

single_clients=(cp curl wget aria2c grabber)
[ -n "${BEFORE:-}" ] && single_clients+=(before)
run_single() {
  case $1 in
  cp) measure cp "$size" cp "$www/big.bin" "$out/cp.out" ;;
  curl) measure curl "$size" curl -s -o "$out/curl.out" "$big" ;;
  wget) measure wget "$size" wget -q -O "$out/wget.out" "$big" ;;
  aria2c) measure aria2c "$size" aria2c --quiet=true --split=1 --max-connection-per-server=1 \
    --file-allocation=none --allow-overwrite=true --auto-file-renaming=false --dir="$out" --out=aria2c.out "$big" ;;
  grabber) measure grabber "$size" "$bench" single "$big" "$out/grab.out" ;;
  before) measure before "$size" "$BEFORE" single "$big" "$out/grab.out" ;;
  esac
}
curl_urls=()
for i in $(seq 30); do curl_urls+=(-o "$out/z$i.out" "$medium"); done
curl_processes() {
  local pids=() i
  for i in $(seq 30); do curl -s -o "$out/p$i.out" "$medium" & pids+=($!); done
  wait "${pids[@]}"
}
parallel_clients=(curl30 curl-Z grabber30)
[ -n "${BEFORE:-}" ] && parallel_clients+=(before30)
run_parallel() {
  case $1 in
  curl30) measure curl30 $((30 * parallel_size)) bash -c "$(declare -f curl_processes); out=$out medium=$medium curl_processes" ;;
  curl-Z) measure curl-Z $((30 * parallel_size)) curl -s -Z --parallel-max 30 "${curl_urls[@]}" ;;
  grabber30) measure grabber30 $((30 * parallel_size)) "$bench" parallel 30 "$medium" "$out" ;;
  before30) measure before30 $((30 * parallel_size)) "$BEFORE" parallel 30 "$medium" "$out" ;;
  esac
}

gib=$(awk -v b="$size" 'BEGIN { print b / 1073741824 }')
per_gib() { awk -v v="$1" -v g="$gib" -v d="${2:-2}" 'BEGIN { printf "%.*f", d, v / g }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
declare -A time_ratios cpu_ratios
parallel_time_ratios= grabber30_peak=0 user_ratios= before_parallel_ratios=
for round in $(seq "$rounds"); do
  echo "copy_limit: round $round, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  shift_by=$(((round - 1) % ${#single_clients[@]}))
  order=("${single_clients[@]:shift_by}" "${single_clients[@]:0:shift_by}")
  nginx_priority on
  client_priority=("${priority[@]}")
  for client in "${order[@]}"; do run_single "$client"; done
  nginx_priority off
  client_priority=()
  for client in "${single_clients[@]}"; do
    time_ratios[$client]+=" $(ratio "${wall[$client]}" "${wall[cp]}")"
    cpu_ratios[$client]+=" $(ratio "${cpu[$client]}" "${cpu[curl]}")"
    printf 'copy_limit: round %s: %-8s %6.2f s (%.3f x cp), CPU %5.2f s/GiB (user %5.2f s), %7s switches/GiB, peak %6.1f MiB\n' \
      "$round" "$client" "${wall[$client]}" "$(ratio "${wall[$client]}" "${wall[cp]}")" "$(per_gib "${cpu[$client]}")" \
      "${user[$client]}" "$(per_gib "${switches[$client]}" 0)" "$(awk -v k="${peak[$client]}" 'BEGIN { print k / 1024 }')"
  done
  user_ratios+=" $(ratio "${user[grabber]}" "${user[curl]}")"
  order=("${parallel_clients[@]}")
  ((round % 2)) || for i in "${!parallel_clients[@]}"; do order[i]=${parallel_clients[-1 - i]}; done
  for client in "${order[@]}"; do run_parallel "$client"; done
  for client in "${parallel_clients[@]}"; do
    printf 'copy_limit: round %s: 30 x %s: %-9s %6.2f s, CPU %6.2f s, %7s switches, peak %6.1f MiB%s\n' \
      "$round" "$parallel_text" "$client" "${wall[$client]}" "${cpu[$client]}" "${switches[$client]}" \
      "$(awk -v k="${peak[$client]}" 'BEGIN { print k / 1024 }')" "$([ "$client" = curl30 ] && echo " (the largest of one process)")"
  done
  parallel_time_ratios+=" $(ratio "${wall[grabber30]}" "${wall[curl30]}")"
  [ -n "${BEFORE:-}" ] && before_parallel_ratios+=" $(ratio "${wall[before30]}" "${wall[curl30]}")"
  grabber30_peak=$(max "$grabber30_peak" "${peak[grabber30]}")
done
echo "copy_limit: load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
for client in "${single_clients[@]}"; do
  echo "copy_limit: $size_text, median of $rounds: $client $(median <<<"${time_ratios[$client]}") x cp's time, $(median <<<"${cpu_ratios[$client]}") x curl's CPU"
done
time_ratio=$(median <<<"${time_ratios[grabber]}")
cpu_ratio=$(median <<<"${cpu_ratios[grabber]}")
user_ratio=$(median <<<"$user_ratios")
parallel_ratio=$(median <<<"$parallel_time_ratios")
peak_mib=$(awk -v k="$grabber30_peak" 'BEGIN { printf "%.1f", k / 1024 }')
echo "copy_limit: grabber: $time_ratio x cp's time (target: at most 1.6), $cpu_ratio x curl's CPU (target: at most 0.6), $user_ratio x curl's user time (target: at most 1)"
echo "copy_limit: 30 x $parallel_text: grabber $parallel_ratio x the time of 30 curl processes (target: at most 1.1), peak memory $peak_mib MiB (target: at most 40)"
[ -n "${BEFORE:-}" ] && echo "copy_limit: 30 x $parallel_text: before $(median <<<"$before_parallel_ratios") x the time of 30 curl processes"
smoke_ends copy_limit
awk -v t="$time_ratio" -v c="$cpu_ratio" -v u="$user_ratio" -v p="$parallel_ratio" -v m="$peak_mib" 'BEGIN {
  if (t > 1.6 || c > 0.6 || u > 1 || p > 1.1 || m > 40) { print "copy_limit: UNDER TARGET"; exit 1 }
  print "copy_limit: within target" }'
