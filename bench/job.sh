#!/usr/bin/env bash
# A whole job against its floor: melodrift-cli downloading the demo video from the local video
# site and converting it to an MP3 at 128 kbit/s, against `curl -o` of the same stream followed
# by ffmpeg with the same options, run back to back. Target: at most 1.05 times their time.
# Uses build/ (or $MELODRIFT_BUILD), which scripts/bench.sh has built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MELODRIFT_BUILD:-build}
runs=${MELODRIFT_BENCH_RUNS:-20}

bench_name="job bench"
source bench/lib/site.sh
base=$site_base

# Quality 1 takes code 34 from the demo video's map: the same stream the reference fetches.
media="$base/videoplayback?id=demo&itag=34&key=dm1"
cli="$build/bin/melodrift-cli -a -q 1 --no-keep-video -o $work/cli '$base/watch?v=demo'"
# The converter gets the job's argument vector exactly, and like the job's it has the null device
# for its input and output (ffmpeg's default logging costs time of its own, on both sides).
reference="curl -s -o $work/ref.flv '$media' && ffmpeg -i $work/ref.flv -y -vn -acodec libmp3lame -ab 128k $work/ref.mp3 </dev/null >/dev/null 2>&1"

hyperfine --style basic --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
  -n melodrift-cli "$cli >/dev/null" \
  -n "curl + ffmpeg" "$reference"

# The median (fourth column) is steadier than the mean on a busy machine; the first data row
# is the CLI.
ratio=$(awk -F, 'NR == 2 { cli = $4 } NR == 3 { ref = $4 } END { printf "%.3f", cli / ref }' "$work/times.csv")
echo "job bench: melodrift-cli / (curl + ffmpeg) = $ratio (target <= 1.05)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.05) }' || { echo "job bench: over target" >&2; exit 1; }
