#!/usr/bin/env bash
# The settings in the Windows registry under Wine: what our code writes, read with Wine's reg
# tool, and what reg plants, read by our code. usage: registry_test.sh SETTINGS_PROBE_EXE
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
probe=$1
wine_run=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run.sh
key='HKCU\Software\Brackenfold\Settings'
failed=0
fail() { echo "FAIL: $*"; failed=1; }
reg() { "$wine_run" reg "$@" 2>/dev/null | tr -d '\r'; }
probe() { "$wine_run" "$probe" "$@" | tr -d '\r'; }
expect() {  # expect WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

"$wine_run" reg delete 'HKCU\Software\Brackenfold' /f >/dev/null 2>&1 || true

# First run, no key: the defaults.
expect "defaults" "$(probe load | tr '\n' ' ')" 'SavedDir=C:\Video HUE=32 Satu=88 DelVideoCheck=1 Type=0 '

# Saving creates the key: SavedDir a REG_SZ, the numbers REG_BINARY of 4 bytes, little-endian.
probe save 'C:\dl\Music'
query=$(reg query "$key")
grep -qE '^\s+SavedDir\s+REG_SZ\s+C:\\dl\\Music$' <<<"$query" || fail "SavedDir as written: $query"
for pair in HUE:20000000 Satu:58000000 DelVideoCheck:01000000 Type:00000000; do
  grep -qE "^\s+${pair%%:*}\s+REG_BINARY\s+${pair#*:}$" <<<"$query" || fail "${pair%%:*} as written: $query"
done
# (characters + 1) x 2 bytes for the text, its NUL included; non-ASCII text stays whole.
probe save 'C:\Vidéo 日本'
expect "sizes" "$(probe sizes | tr '\n' ' ')" \
  'SavedDir type=1 bytes=24 HUE type=3 bytes=4 Satu type=3 bytes=4 DelVideoCheck type=3 bytes=4 Type type=3 bytes=4 '
expect "non-ASCII round trip" "$(probe load | head -n1)" 'SavedDir=C:\Vidéo 日本'
probe save ''
expect "empty SavedDir" "$(probe sizes | head -n1)" 'SavedDir type=1 bytes=2'

# Planted by hand: a DWORD counts like 4 binary bytes, 8-byte values and a numeric SavedDir
# are ignored, REG_EXPAND_SZ is taken literally, out-of-range numbers are kept.
reg add "$key" /v HUE /t REG_DWORD /d 200 /f >/dev/null
reg add "$key" /v Satu /t REG_BINARY /d 0500000000000000 /f >/dev/null
reg add "$key" /v Type /t REG_BINARY /d 07000000 /f >/dev/null
reg add "$key" /v DelVideoCheck /t REG_QWORD /d 1 /f >/dev/null
reg add "$key" /v SavedDir /t REG_EXPAND_SZ /d '%TEMP%\x' /f >/dev/null
expect "planted" "$(probe load | tr '\n' ' ')" 'SavedDir=%TEMP%\x HUE=200 Satu=88 DelVideoCheck=1 Type=7 '
reg add "$key" /v SavedDir /t REG_DWORD /d 5 /f >/dev/null
expect "numeric SavedDir" "$(probe load | head -n1)" 'SavedDir=C:\Video'

"$wine_run" reg delete 'HKCU\Software\Brackenfold' /f >/dev/null 2>&1 || true
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "registry under Wine: all passed"
