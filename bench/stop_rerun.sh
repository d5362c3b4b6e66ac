#!/usr/bin/env bash
# Stop and run again: ROUNDS times (default 50) melodrift-cli downloads a slowly served video into
# a fresh folder, gets a Ctrl-C (SIGINT) at a random moment, is run again on the same link (which
# continues the part the stopped run left), one to three times, and then runs to its end. Odd
# rounds have a Last-Modified as the validator, even ones a strong ETag only. A round is exact when
# the folder then holds the video alone, byte for byte the stream, no part nor note beside it.
# Prints how many rounds were exact; non-zero exit status unless all were.
# Uses build/ (or $MELODRIFT_BUILD).
# Smoke run: MELODRIFT_STOP_ROUNDS=2
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MELODRIFT_BUILD:-build}
rounds=${MELODRIFT_STOP_ROUNDS:-50}

bench_name=stop_rerun
source bench/lib/site.sh
source bench/lib/encode.sh

cli=$build/bin/melodrift-cli
sample=$build/share/demosite/mp4_aac.mp4
video="Format 18.mp4"
exact=0 stops=0 continued=0
for round in $(seq "$rounds"); do
  out=$work/round$round
  mkdir -p "$out"
  validator=
  ((round % 2)) || validator="&nolastmod=1&etag=%22r$round%22"
  url="$site_base/watch?v=fmt-18&media=$(query_value "rate=40000$validator&round=$round")"
  for _ in $(seq $((1 + RANDOM % 3))); do
    "$cli" --video -d "$out" "$url" >>"$out/log" 2>&1 &
    pid=$!
    delay=$((RANDOM % 1500))
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    kill -INT "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    ((status == 130)) && stops=$((stops + 1))
    ((status == 0)) && break  # it ended before the stop came
  done
  if [[ ! -f $out/$video ]]; then
    "$cli" --video -d "$out" "$url" >>"$out/log" 2>&1 || true
  fi
  grep -q "Kept for a later run" "$out/log" && continued=$((continued + 1))
  if [[ -f $out/$video && $(find "$out" -type f ! -name log | wc -l) == 1 ]] && cmp -s "$out/$video" "$sample"; then
    exact=$((exact + 1))
  else
    echo "stop_rerun: round $round is not exact:" >&2
    ls -l "$out" >&2
  fi
done
echo "stop_rerun: $rounds rounds, $stops runs stopped by Ctrl-C, $continued rounds left a part for the next run;" \
  "$exact of $rounds rounds byte-exact"
[[ $exact == "$rounds" ]]
