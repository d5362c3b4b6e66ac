#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix, with Wine's own messages
# off. The tests' cross-compiling emulator (cmake/mingw-w64-common.cmake). MELODRIFT_WINE_ARCH
# picks the programs' architecture: win64 (wine64, build-win64/wineprefix, the default) or win32
# (32-bit Wine in a 32-bit prefix, build-win32/wineprefix). WINEPREFIX overrides the prefix; the
# first run creates it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case ${MELODRIFT_WINE_ARCH:-win64} in
  win64) loader=/usr/lib/wine/wine64 ;;
  win32) loader=/usr/lib/wine/wine; export WINEARCH=win32 ;;
  *) echo "wine-run: MELODRIFT_WINE_ARCH must be win64 or win32" >&2; exit 2 ;;
esac
export WINEPREFIX=${WINEPREFIX:-$root/build-${MELODRIFT_WINE_ARCH:-win64}/wineprefix}
export WINEDEBUG=-all
# No installer for Wine's own Mono and Gecko: nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec "$loader" "$@"
