#!/usr/bin/env bash
# Stops at random moments: RUNS times (default 100) melodrift-cli downloads a slowly served video
# whose complete file is already in the save folder, and gets a Ctrl-C (SIGINT) 0 to 0.6 s after
# its start. Counts the earlier files that were damaged and the incomplete files that carry a
# final name (anything but a *.part or its *.part.resume note that differs from the stream). Both
# must be 0. Notes whose part is gone are counted too. MELODRIFT_STOP_RUNS sets the runs.
# Uses build/ (or $MELODRIFT_BUILD).
# Smoke run: MELODRIFT_STOP_RUNS=3
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MELODRIFT_BUILD:-build}
runs=${MELODRIFT_STOP_RUNS:-100}

bench_name=stops
source bench/lib/site.sh

sample=$build/share/demosite/mp4_aac.mp4
out=$work/out
mkdir -p "$out"
title="Media Fault rate=20000"
cp "$sample" "$out/$title.mp4"
interrupted=0
for run in $(seq "$runs"); do
  "$build/bin/melodrift-cli" --video -d "$out" "$site_base/watch?v=media-slow" >"$work/run.log" 2>&1 &
  cli=$!
  sleep "0.$(printf '%03d' $((RANDOM % 601)))"
  kill -INT "$cli" 2>/dev/null && interrupted=$((interrupted + 1)) || true
  wait "$cli" || true
done

damaged=0
incomplete=0
parts=0
notes=0
orphan_notes=0
for file in "$out"/*; do
  case $file in
    *.part) parts=$((parts + 1)) ;;
    *.part.resume)
      notes=$((notes + 1))
      [ -e "${file%.resume}" ] || orphan_notes=$((orphan_notes + 1)) ;;
    "$out/$title.mp4") cmp -s "$file" "$sample" || damaged=$((damaged + 1)) ;;
    *) cmp -s "$file" "$sample" || incomplete=$((incomplete + 1)) ;;
  esac
done
echo "stops: $runs runs, $interrupted interrupted; earlier files damaged: $damaged;" \
  "incomplete files with a final name: $incomplete; parts kept: $parts; notes kept: $notes" \
  "($orphan_notes without their part)"
[[ $damaged == 0 && $incomplete == 0 ]]
