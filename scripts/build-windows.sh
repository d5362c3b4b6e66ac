#!/usr/bin/env bash
# Cross-builds the engine, the window Melodrift.exe (native Win32; the Qt window is not built),
# melodrift-cli.exe and terralook.dll for Windows with mingw-w64: x86_64 into build-win64/, i686
# into build-win32/. Installs its compilers and Wine with apt-get when they are missing, 32-bit
# Wine (from the i386 architecture, added when missing) for the i686 build's tests. The i686 tests are built only where 32-bit programs run.
# Usage: scripts/build-windows.sh [win64|win32]...
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${MELODRIFT_JOBS:-$(nproc)}
targets=("$@")
((${#targets[@]})) || targets=(win64 win32)

packages=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine64 cmake ninja-build)
source scripts/lib/install_packages.sh
install_packages build-windows "${packages[@]}"
if [[ " ${targets[*]} " == *" win32 "* ]]; then
  add_architecture build-windows i386
  install_packages build-windows wine32:i386
fi
# Whether this machine runs the target's programs under Wine: not every kernel runs 32-bit ones.
wine_runs() {
  case $1 in
    win64) echo ON ;;
    win32) if /usr/lib/wine/wine --version >/dev/null 2>&1; then echo ON; else echo OFF; fi ;;
  esac
}

for target in "${targets[@]}"; do
  case "$target" in
    win64) toolchain=cmake/mingw-w64-x86_64.cmake ;;
    win32) toolchain=cmake/mingw-w64-i686.cmake ;;
    *) echo "build-windows: unknown target $target (win64 or win32)" >&2; exit 2 ;;
  esac
  echo "== build-windows: $target"
  cmake -S . -B "build-$target" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMELODRIFT_GUI=OFF -DMELODRIFT_WINE_TESTS="$(wine_runs "$target")" \
    ${MELODRIFT_WERROR:+-DMELODRIFT_WERROR=$MELODRIFT_WERROR} >/dev/null
  cmake --build "build-$target" -j "$jobs"
done
