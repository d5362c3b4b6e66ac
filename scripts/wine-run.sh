#!/usr/bin/env bash
# Runs a Windows program under wine64 in the project's own Wine prefix, with Wine's own
# messages off. The tests' cross-compiling emulator (cmake/mingw-w64-common.cmake).
# WINEPREFIX overrides the prefix; the first run creates it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-win64/wineprefix}
export WINEDEBUG=-all
# No installer for Wine's own Mono and Gecko: nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec /usr/lib/wine/wine64 "$@"
