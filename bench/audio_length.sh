#!/usr/bin/env bash
# The length check that a converted audio file holds the whole sound: one check of a 5-minute
# (DURATION seconds) song made by ffmpeg as MP3, ADTS (AAC) and Ogg Vorbis, the median of ROUNDS
# (default 50) checks, and the system calls one check makes on the file (counted by strace).
# Target: the file is read in large blocks, at most one call per 64 KiB of file and a few more.
# Prints the figures; non-zero exit status when over target or when a length is wrong.
# Smoke run: ROUNDS=1 DURATION=5
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-50}
duration=${DURATION:-300}
cmake --build "$build" --target audio_length_bench >/dev/null
bench=$(cd "$build" && pwd)/bin/audio_length_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/.*\b$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }

over=0 wrong=0
for row in "mp3 libmp3lame mp3" "adts aac aac" "ogg libvorbis ogg"; do
  read -r muxer codec extension <<<"$row"
  song=$work/song.$extension
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=$duration" -ac 2 -c:a "$codec" -b:a 128k \
    -f "$muxer" -y "$song"
  line=$("$bench" "$song" "$muxer" "$rounds")
  calls=
  if command -v strace >/dev/null; then
    strace -y -e trace=read,pread64,lseek -o "$work/trace" "$bench" "$song" "$muxer" 1 >/dev/null
    calls=$(grep -c "<$song>" "$work/trace" || true)
    seeks=$(grep "<$song>" "$work/trace" | grep -c '^lseek' || true)
  fi
  size=$(stat -c %s "$song")
  limit=$((size / 65536 + 8))
  echo "audio length: $muxer, $(numfmt --to=iec "$size"): length $(field seconds "$line") s of $duration s," \
       "median $(field wall_ms "$line") ms wall, $(field cpu_ms "$line") ms CPU per check;" \
       "${calls:-?} calls on the file, ${seeks:-?} of them seeks (target: at most $limit calls)"
  awk -v s="$(field seconds "$line")" -v d="$duration" 'BEGIN { exit !(s >= d - 0.5 && s <= d + 0.5) }' ||
    { echo "audio length: $muxer: the length is wrong" >&2; wrong=1; }
  [ -z "$calls" ] || [ "$calls" -le "$limit" ] || over=1
done
[ "$wrong" -eq 0 ] || exit 1
smoke_ends "audio length"
[ "$over" -eq 0 ] || { echo "audio length: OVER TARGET"; exit 1; }
echo "audio length: within target"
