#!/usr/bin/env bash
# Builds the Windows programs for x86_64 and i686 (scripts/build-windows.sh) and runs their
# tests against the native local video site: x86_64 under wine64, i686 under 32-bit Wine in a
# prefix of its own. A machine whose kernel runs no 32-bit programs (some virtual machines turn
# that off) gets the i686 build's files inspected only, and says so. The local video site comes
# from the native build (build/), made here when scripts/test.sh has not made it yet.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# The window's test needs a display, and every Wine program of a prefix shares the one its
# services started with: without one, everything runs on a virtual display of its own.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

jobs=${MELODRIFT_JOBS:-$(nproc)}
scripts/build-windows.sh win64 win32

site_program=$root/build/bin/melodrift-demosite
if [ ! -x "$site_program" ]; then
  [ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target melodrift-demosite -j "$jobs"
fi

export WINEDEBUG=-all
wineserver=/usr/lib/wine/wineserver
wine32_runs=false
/usr/lib/wine/wine --version >/dev/null 2>&1 && wine32_runs=true
arches=(win64)
$wine32_runs && arches+=(win32)
work=$(mktemp -d)
site_pid=
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
  for arch in "${arches[@]}"; do WINEPREFIX=$root/build-$arch/wineprefix "$wineserver" -k 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# One Wine prefix per architecture, made once, and one server kept for all its programs: each
# start of a Wine program is then about a second instead of many.
for arch in "${arches[@]}"; do
  export MELODRIFT_WINE_ARCH=$arch WINEPREFIX=$root/build-$arch/wineprefix
  [ -f "$WINEPREFIX/system.reg" ] || scripts/wine-run.sh wineboot -i >/dev/null 2>&1 </dev/null
  "$wineserver" -p 2>/dev/null || true  # already running: kept as it is
  # Wine's own services start now, away from the tests' output: a service that inherited a
  # test's pipe would keep ctest waiting for its end.
  scripts/wine-run.sh wineboot >/dev/null 2>&1 </dev/null
done
unset MELODRIFT_WINE_ARCH WINEPREFIX

"$site_program" 0 >"$work/site" 2>"$work/site.err" &
site_pid=$!
for _ in $(seq 200); do [ -s "$work/site" ] && break; sleep 0.05; done
MELODRIFT_TEST_SITE=$(head -n 1 "$work/site")
export MELODRIFT_TEST_SITE
# Wine's WinINet must reach the site directly, whatever proxy the machine names.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY

status=0
ctest --test-dir build-win64 --output-on-failure -j "$jobs" || status=1
$wine32_runs || echo "test-windows: this machine runs no 32-bit programs ($(/usr/lib/wine/wine --version 2>&1 | tail -n1)): the i686 build is only inspected"
ctest --test-dir build-win32 --output-on-failure -j "$jobs" || status=1

# Each zip holds the programs, the DLL and its header, stripped, with the read-me and the licence
# as Windows text files.
for arch in win64 win32; do
  triple=$([ "$arch" = win64 ] && echo x86_64-w64-mingw32 || echo i686-w64-mingw32)
  rm -f build-$arch/melodrift-*-$arch.zip
  if ! (cd build-$arch && cpack -G ZIP >/dev/null); then
    echo "test-windows: cpack made no zip for $arch"; status=1; continue
  fi
  unpacked=$work/zip-$arch
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    build-$arch/melodrift-*-$arch.zip "$unpacked"
  folder=$(echo "$unpacked"/melodrift-*-$arch)
  wanted=(melodrift-cli.exe terralook.dll terralook.h README.txt COPYING.txt)
  [ -e build-$arch/bin/Melodrift.exe ] && wanted+=(Melodrift.exe)
  for name in "${wanted[@]}"; do
    [ -f "$folder/$name" ] || { echo "test-windows: the $arch zip lacks $name"; status=1; }
  done
  for binary in "$folder"/*.exe "$folder"/*.dll; do
    if "$triple-objdump" -h "$binary" | grep -q '\.debug_'; then
      echo "test-windows: $(basename "$binary") in the $arch zip is not stripped"; status=1
    fi
  done
  grep -q $'\r$' "$folder/README.txt" || { echo "test-windows: README.txt has no Windows line ends"; status=1; }
  echo "test-windows: $arch zip: $(cd "$folder" && ls | tr '\n' ' ')"
done
exit "$status"
