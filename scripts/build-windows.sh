#!/usr/bin/env bash
# Cross-builds the engine, melodrift-cli.exe and terralook.dll for Windows with mingw-w64:
# x86_64 into build-win64/, i686 into build-win32/ (no GUI). Installs its compilers and Wine
# with apt-get when they are missing. Usage: scripts/build-windows.sh [win64|win32]...
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine64 cmake ninja-build)
source scripts/lib/install_packages.sh
install_packages build-windows "${packages[@]}"

jobs=${MELODRIFT_JOBS:-$(nproc)}
targets=("$@")
((${#targets[@]})) || targets=(win64 win32)
for target in "${targets[@]}"; do
  case "$target" in
    win64) toolchain=cmake/mingw-w64-x86_64.cmake ;;
    win32) toolchain=cmake/mingw-w64-i686.cmake ;;
    *) echo "build-windows: unknown target $target (win64 or win32)" >&2; exit 2 ;;
  esac
  echo "== build-windows: $target"
  cmake -S . -B "build-$target" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMELODRIFT_GUI=OFF \
    ${MELODRIFT_WERROR:+-DMELODRIFT_WERROR=$MELODRIFT_WERROR} >/dev/null
  cmake --build "build-$target" -j "$jobs"
done
