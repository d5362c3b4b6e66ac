#!/usr/bin/env bash
# Installs what the build, the tests, the demo and the benchmarks need (only what is missing),
# then configures and builds into build/. Safe to run again; quick when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libcurl4-openssl-dev curl zlib1g-dev libbrotli-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libglx-dev libegl-dev libvulkan-dev
  ffmpeg
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  xvfb xauth dbus-daemon at-spi2-core
  nginx
  imagemagick
  hyperfine strace time wget aria2
  help2man desktop-file-utils appstream
  locales
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine64
)

source scripts/lib/install_packages.sh
install_packages setup "${packages[@]}"
# 32-bit Wine, for the i686 Windows build's tests.
add_architecture setup i386
install_packages setup wine32:i386

# Numbers must read the same under a desktop whose decimal mark is a comma: the tests run the
# program under these locales.
test_locales=(de_DE.UTF-8 fr_FR.UTF-8 es_ES.UTF-8 ru_RU.UTF-8)
missing_locales=()
for name in "${test_locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${name/.UTF-8/.utf8}" || missing_locales+=("$name")
done
if ((${#missing_locales[@]})); then
  echo "setup: generating locales ${missing_locales[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: generating locales needs root: ${missing_locales[*]}" >&2
    exit 1
  fi
  for name in "${missing_locales[@]}"; do
    sed -i "s/^# *\(${name} UTF-8\)$/\1/" /etc/locale.gen
    grep -qx "${name} UTF-8" /etc/locale.gen || echo "${name} UTF-8" >>/etc/locale.gen
  done
  locale-gen >/dev/null
fi

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  ${MELODRIFT_WERROR:+-DMELODRIFT_WERROR=$MELODRIFT_WERROR} >/dev/null
cmake --build build -j "$jobs"
