#!/usr/bin/env bash
# Answers that lie about ranges, compressed streams cut short and empty answers, met by
# melodrift-cli against the local video site: every lie of a continuing answer (bytes past its
# range, counted or close-delimited, the whole stream under a range, multipart/byteranges), with
# a Last-Modified or a strong ETag as the validator, both in a run that breaks and tries again
# and in a run that continues the part an earlier run left. Each case must end with the video
# byte-exact (exit 0) or fail cleanly (exit 1, no file with a final name). Prints the counts;
# non-zero exit status when any case did neither. MELODRIFT_LIE_CASES runs only that many cases.
# Uses build/ (or $MELODRIFT_BUILD).
# Smoke run: MELODRIFT_LIE_CASES=3
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MELODRIFT_BUILD:-build}
most_cases=${MELODRIFT_LIE_CASES:-1000}

bench_name=range_lies
source bench/lib/site.sh
source bench/lib/encode.sh

cli=$build/bin/melodrift-cli
sample=$build/share/demosite/mp4_aac.mp4
video="Format 18.mp4"
tried=0 exact=0 failed_cleanly=0 bad=0
case_number=0

# run_case NAME MEDIA_QUERY EXPECT RUNS: RUNS runs of the CLI on one watch page whose media carry
# MEDIA_QUERY (each run but the last with no retries), into a fresh folder. EXPECT: exact or fail.
run_case() {
  local name=$1 media=$2 expect=$3 runs=$4 status=0 run
  ((case_number < most_cases)) || return 0
  case_number=$((case_number + 1))
  local out=$work/case$case_number
  mkdir -p "$out"
  local url="$site_base/watch?v=fmt-18&media=$(query_value "$media&case=$case_number")"
  for run in $(seq "$runs"); do
    local retries=5
    ((run < runs)) && retries=0
    status=0
    "$cli" --video --retry "$retries" -d "$out" "$url" >"$out/run$run.log" 2>&1 || status=$?
  done
  tried=$((tried + 1))
  local outcome=bad
  if [[ $status == 0 && -f $out/$video ]] && cmp -s "$out/$video" "$sample" &&
     [[ $(find "$out" -type f ! -name '*.log' | wc -l) == 1 ]]; then
    outcome=exact
  elif [[ $status != 0 && $status != 2 && -z $(find "$out" -type f ! -name '*.log' ! -name '*.part' ! -name '*.resume') ]]; then
    outcome=fail
  fi
  case $outcome in
    exact) exact=$((exact + 1)) ;;
    fail) failed_cleanly=$((failed_cleanly + 1)) ;;
  esac
  if [[ $outcome == bad || ($expect == exact && $outcome != exact) ]]; then
    bad=$((bad + 1))
    echo "range_lies: $name: exit $status, $outcome (expected $expect)" >&2
    ls -l "$out" >&2
  fi
}

lies=("extra=1" "extra=5000" "extra=100000" "closed=206&extra=1" "closed=206&extra=7000" "whole=1"
      "whole=1&closed=206" "multipart=1")
validators=("" "nolastmod=1&etag=%22v1%22")
for lie in "${lies[@]}"; do
  for validator in "${validators[@]}"; do
    with=${validator:+&$validator}
    # A break, then a ranged retry that meets the lie.
    run_case "$lie$with, in one run" "reset=20000&fail_first=1&$lie$with" exact 1
    # An earlier run leaves the part; the next one continues it and meets the lie.
    run_case "$lie$with, next run" "reset=20000&fail_first=1&$lie$with" exact 2
  done
done
# Compressed unasked, close-delimited, cut short: once (then whole), or every time.
for coding in gzip deflate; do
  for cut in 2000 30000 60000 62500; do  # the sample compresses to about 62,580 bytes
    run_case "$coding cut at $cut once" "encoding=$coding&closed=1&reset=$cut&fail_first=1" exact 1
    run_case "$coding cut at $cut always" "encoding=$coding&closed=1&reset=$cut" fail 1
  done
done
# Empty answers.
run_case "empty 200" "empty=1" fail 1
run_case "204" "empty=1&status=204" fail 1

echo "range_lies: $tried cases tried: $exact byte-exact, $failed_cleanly failed cleanly, $bad neither"
[[ $bad == 0 ]]
