#!/usr/bin/env bash
# Runs every benchmark in bench/ (each bench/*.sh prints its own figures).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
status=0
for bench in bench/*.sh; do
  [ -e "$bench" ] || continue
  echo "== $bench"
  bash "$bench" || status=1
done
exit "$status"
