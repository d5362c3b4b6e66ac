#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (GUI tests under Xvfb), a smoke run of
# each benchmark, the Windows build under Wine, the core tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer, and a short run of each
# fuzzer. Non-zero exit status on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every build here treats a compiler warning as an error, so none slips in unseen.
export MELODRIFT_WERROR=ON
scripts/setup.sh

jobs=$(nproc)
status=0
# Each step says how long it took, so a slow machine shows where its time goes.
run() {
  echo "== $*"
  local started=$SECONDS
  "$@" || status=1
  echo "== took $((SECONDS - started)) s (at $SECONDS s): $1"
}

# The folders depend on each other one way only.
run scripts/folder-dependencies.sh -q

# Every C++ file follows .clang-format.
run scripts/check-format.sh

# Normal build: every test, the GUI ones on a virtual display.
run xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j "$jobs" -LE bench

# Every benchmark once, with the tiny sizes its "# Smoke run:" line names: it must still run and
# its jobs must still succeed. No speed is judged here; scripts/bench.sh judges the targets.
for bench in bench/*.sh; do
  read -r -a smoke_settings <<<"$(sed -n 's/^# Smoke run: //p' "$bench")"
  if [ "${#smoke_settings[@]}" -eq 0 ]; then
    echo "== $bench names no smoke run (a \"# Smoke run:\" line)"; status=1; continue
  fi
  run env BENCH_SMOKE=1 "${smoke_settings[@]}" bash "$bench"
done

# The Windows build: x86_64 and i686 cross-built, the x86_64 tests under Wine.
run scripts/test-windows.sh

# Core tests with ASan + UBSan.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELODRIFT_SANITIZE=ON -DMELODRIFT_GUI=OFF -DMELODRIFT_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
run ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE "bench|gui"

# Concurrency tests with TSan.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELODRIFT_TSAN=ON -DMELODRIFT_GUI=OFF -DMELODRIFT_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" run ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan

# Fuzz harnesses: a short run of each.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELODRIFT_FUZZ=ON -DMELODRIFT_GUI=OFF -DMELODRIFT_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
run ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz

echo "test.sh: $SECONDS s in all"
if [ "$status" -ne 0 ]; then echo "test.sh: FAILED"; else echo "test.sh: all passed"; fi
exit "$status"
