#!/usr/bin/env bash
# The program's folders depend on each other one way only: prints which folder includes headers
# of which, and fails when two folders include each other's (a layer that reaches back up).
# Usage: scripts/folder-dependencies.sh [-q]   (-q: print only the faults)
set -euo pipefail
cd "$(dirname "$0")/.."
quiet=${1:-}
folders=(platform app net analysis update jobs presenters ui winui cli terralook)

declare -A uses
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || continue
  targets=$(grep -rhoE '^#include "[a-z_]+/' "$folder" --include='*.h' --include='*.cpp' \
              | sed 's/#include "//; s#/##' | sort -u | grep -vx "$folder" | tr '\n' ' ' || true)
  uses[$folder]=$targets
  [ -n "$quiet" ] || echo "$folder -> ${targets:-(nothing)}"
done

status=0
for a in "${!uses[@]}"; do
  for b in ${uses[$a]}; do
    if [[ " ${uses[$b]:-} " == *" $a "* && "$a" < "$b" ]]; then
      echo "folder-dependencies: $a and $b include each other's headers"
      grep -rlE "^#include \"$b/" "$a" | sed "s/^/  $a -> $b: /"
      grep -rlE "^#include \"$a/" "$b" | sed "s/^/  $b -> $a: /"
      status=1
    fi
  done
done
exit "$status"
