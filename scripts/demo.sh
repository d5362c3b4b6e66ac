#!/usr/bin/env bash
# The first thing to run on a fresh machine: installs what is missing, builds, starts the local
# video site on a free port and has melodrift-cli download its demo video as
# "44KHz MP3 (128kbps - if available)" into demo-output/ (or the folder given as $1).
# Exit status non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-demo-output}

scripts/setup.sh

source tools/demosite/start_site.sh
site_log=$(mktemp)
run_log=$(mktemp)
site_pid=
cleanup() {
  kill "$site_pid" 2>/dev/null || true
  wait "$site_pid" 2>/dev/null || true
  rm -f "$site_log" "$run_log"
}
trap cleanup EXIT

if ! start_site build/bin/melodrift-demosite "$site_log"; then
  echo "demo: the local video site did not start" >&2
  cat "$site_log" >&2
  exit 1
fi
base=$site_base
echo "demo: local video site at $base"
export MELODRIFT_VIDEO_SITE_HOST=${base#http://}

status=0
# Progress goes to standard error; standard output is the saved file's path.
build/bin/melodrift-cli --audio --quality 1 -y -d "$output" "$base/watch?v=demo" >"$run_log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo: melodrift-cli failed (exit status $status)" >&2
  exit 1
fi

mp3=$(grep '\.mp3$' "$run_log" | head -n 1)
if [ -z "$mp3" ] || [ ! -s "$mp3" ]; then
  echo "demo: no MP3 file was made" >&2
  exit 1
fi
bit_rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,bit_rate -of csv=p=0 "$mp3")
echo "demo: made $mp3 ($bit_rate bit/s)"
case $bit_rate in
  mp3,128000) ;;
  *) echo "demo: expected an MP3 at 128000 bit/s" >&2; exit 1 ;;
esac
