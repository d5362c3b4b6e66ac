#!/usr/bin/env bash
# The executable on its own: prints its address, serves a watch page and playable media,
# and ends cleanly on SIGTERM.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$program" 0 >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 200); do
  [ -s "$work/out" ] && break
  sleep 0.05
done
base=$(head -n 1 "$work/out")
[[ $base =~ ^http://127\.0\.0\.1:[0-9]+$ ]] || { echo "no address printed: '$base'"; exit 1; }

curl -sf --noproxy '*' "$base/watch?v=demo" -o "$work/page"
grep -q 'video_id' "$work/page"
grep -q '<meta name="title" content="Melodrift Demo: Test Tone">' "$work/page"

curl -sf --noproxy '*' "$base/videoplayback?id=demo&itag=34" -o "$work/media.flv"
codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/media.flv" | sort | tr '\n' ' ')
[ "$codecs" = "aac h264 " ] || { echo "unexpected codecs: $codecs"; exit 1; }

# A port that is taken is reported, not ignored.
if timeout 10 "$program" "${base##*:}" >/dev/null 2>"$work/taken"; then
  echo "second instance on a taken port did not fail"; exit 1
fi
grep -q 'cannot listen' "$work/taken"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
echo "ok"
