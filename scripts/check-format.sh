#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from .clang-format, naming the files. With --fix,
# formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u |
    sed 's/^/check-format: differs from .clang-format: /'
  echo "check-format: run scripts/check-format.sh --fix"
  exit 1
fi
echo "check-format: every file follows .clang-format"
