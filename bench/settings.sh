#!/usr/bin/env bash
# The settings in a registry file that other programs have filled: 10,000 keys (1.3 MB) and
# 40,000 keys (5.2 MB), one value each (KEYS: other sizes, separated by commas). Target: the
# 40,000-key file loads and saves in under 1 s each, checked on CPU time (a busy machine disturbs
# it less than wall time).
# Prints the figures; non-zero exit status when over target.
# Smoke run: KEYS=2000
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/smoke.sh
build=${MELODRIFT_BUILD:-build}
IFS=, read -r -a keys <<<"${KEYS:-10000,40000}"
cmake --build "$build" --target settings_bench >/dev/null
figures=$("$build/bin/settings_bench" "${keys[@]}")
echo "$figures"
smoke_ends settings
awk '
  / 40000 keys/ { load = $10; save = $16
                  if (load + 0 >= 1 || save + 0 >= 1) over = 1; seen = 1 }
  END { if (!seen || over) { print "settings: OVER TARGET"; exit 1 } print "settings: within target" }' <<<"$figures"
