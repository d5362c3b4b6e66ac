#!/usr/bin/env bash
# A whole job against its floor: melodrift-cli downloading the demo video from the local video
# site and converting it to an MP3 at 128 kbit/s, against `curl -o` of the same stream followed
# by ffmpeg with the job's own converter arguments, run back to back. Target: the median of the
# pairs' ratios at most 1.05.
# The two run in interleaved pairs (which goes first alternates), so a machine whose load comes
# and goes weighs on both sides alike; a pair's ratio compares runs made a moment apart.
# MELODRIFT_BENCH_PAIRS (default 40) pairs after MELODRIFT_BENCH_WARMUPS (default 3) unmeasured
# ones. Uses build/ (or $MELODRIFT_BUILD), which scripts/bench.sh has built.
# Smoke run: MELODRIFT_BENCH_PAIRS=1 MELODRIFT_BENCH_WARMUPS=0
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${MELODRIFT_BUILD:-build}
pairs=${MELODRIFT_BENCH_PAIRS:-40}
warmups=${MELODRIFT_BENCH_WARMUPS:-3}

bench_name="job bench"
source bench/lib/site.sh
base=$site_base

# Quality 1 takes code 34 from the demo video's map: the same stream the reference fetches.
media="$base/videoplayback?id=demo&itag=34&key=dm1"
run_cli() {
  rm -rf "$work/cli"
  "$build/bin/melodrift-cli" --audio --quality 1 --no-keep-video -d "$work/cli" "$base/watch?v=demo" >/dev/null
}
# The converter gets the job's argument vector (title tag and output format included), and like
# the job's it has the null device for its input; its error output goes nowhere.
run_reference() {
  curl -s -o "$work/ref.flv" "$media" &&
    ffmpeg -v error -i "$work/ref.flv" -y -vn -acodec libmp3lame -ab 128k \
      -metadata "title=Melodrift Demo: Test Tone" -f mp3 "$work/ref.mp3" </dev/null >/dev/null 2>&1
}
# Milliseconds that the named function takes.
milliseconds() {
  local start=$EPOCHREALTIME
  "$1"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", (b - a) * 1000 }'
}

for _ in $(seq "$warmups"); do run_cli; run_reference; done
echo "job bench: $pairs interleaved pairs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/pairs"
for i in $(seq "$pairs"); do
  if (( i % 2 )); then
    cli=$(milliseconds run_cli); reference=$(milliseconds run_reference)
  else
    reference=$(milliseconds run_reference); cli=$(milliseconds run_cli)
  fi
  echo "$cli $reference" >>"$work/pairs"
done
[ -s "$work/cli/Melodrift Demo Test Tone.mp3" ] || { echo "job bench: the CLI made no MP3" >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cli_median=$(awk '{ print $1 }' "$work/pairs" | median)
reference_median=$(awk '{ print $2 }' "$work/pairs" | median)
ratio=$(awk '{ print $1 / $2 }' "$work/pairs" | median)
echo "job bench: melodrift-cli median $cli_median ms, curl + ffmpeg median $reference_median ms"
echo "job bench: load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "job bench: melodrift-cli / (curl + ffmpeg) = $ratio, median of $pairs pairs (target <= 1.05)"
smoke_ends "job bench"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.05) }' || { echo "job bench: over target" >&2; exit 1; }
