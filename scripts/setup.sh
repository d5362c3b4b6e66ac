#!/usr/bin/env bash
# Installs what the build, the tests, the demo and the benchmarks need (only what is missing),
# then configures and builds into build/. Safe to run again; quick when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libcurl4-openssl-dev curl zlib1g-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libglx-dev libegl-dev libvulkan-dev
  ffmpeg
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth dbus-daemon
  nginx
  imagemagick
  hyperfine strace
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine64
)

source scripts/lib/install_packages.sh
install_packages setup "${packages[@]}"

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
