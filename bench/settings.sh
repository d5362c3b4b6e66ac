#!/usr/bin/env bash
# The settings in a registry file that other programs have filled: 10,000 keys (1.3 MB) and
# 40,000 keys (5.2 MB), one value each (KEYS: other sizes, separated by commas). Target: the
# 40,000-key file loads and saves in under 1 s each, checked on CPU time (a busy machine disturbs
# it less than wall time).
# Then the largest file the store reads, just under 64 MB (LOAD_KEYS=490000 keys): the peak
# memory of a program that only loads the settings from it (maximum resident set, from
# /usr/bin/time) must stay within 3 times the file's size.
# Prints the figures; non-zero exit status when over target.
# Smoke run: KEYS=2000 LOAD_KEYS=2000
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${MELODRIFT_BUILD:-build}
IFS=, read -r -a keys <<<"${KEYS:-10000,40000}"
cmake --build "$build" --target settings_bench >/dev/null
figures=$("$build/bin/settings_bench" "${keys[@]}")
echo "$figures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/settings_bench" --write "${LOAD_KEYS:-490000}" "$work/user.reg"
bytes=$(stat -c %s "$work/user.reg")
/usr/bin/time -f '%M %e' -o "$work/time" "$build/bin/settings_bench" --load "$work/user.reg"
read -r kilobytes seconds <"$work/time"
echo "settings: load of a $((bytes / 1000)) kB file: peak memory $((kilobytes)) kB, $seconds s"
smoke_ends settings
status=0
if ((kilobytes * 1024 > 3 * bytes)); then
  echo "settings: load memory OVER TARGET (3 times the file)"
  status=1
else
  echo "settings: load memory within target"
fi
awk '
  / 40000 keys/ { load = $10; save = $16
                  if (load + 0 >= 1 || save + 0 >= 1) over = 1; seen = 1 }
  END { if (!seen || over) { print "settings: OVER TARGET"; exit 1 } print "settings: within target" }' <<<"$figures" || status=1
exit "$status"
