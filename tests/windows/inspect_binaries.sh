#!/usr/bin/env bash
# What a Windows build links against and offers, read from the files themselves (also for
# i686, which cannot run here): usage: inspect_binaries.sh OBJDUMP ARCH CLI_EXE TERRALOOK_DLL WINDOW_EXE
set -euo pipefail
objdump=$1 arch=$2 cli=$3 dll=$4 window=$5
failed=0
fail() { echo "FAIL: $*"; failed=1; }

imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u | tr '\n' ' '; }
exports() { "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | tr '\n' ' '; }

# Only system DLLs: the C++ run-time and winpthreads are linked in.
allowed=" ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL VERSION.DLL WININET.DLL "
for binary in "$cli" "$dll"; do
  list=$(imports "$binary")
  echo "$(basename "$binary") ($arch) imports: $list"
  for name in $list; do
    [[ $allowed == *" $name "* ]] || fail "$(basename "$binary") imports $name"
  done
done

# The window: system DLLs only as well, Unicode, and the manifest that asks for the common
# controls version 6 and per-monitor DPI awareness.
allowed_window="$allowed COMCTL32.DLL GDI32.DLL OLE32.DLL SHELL32.DLL SHLWAPI.DLL USER32.DLL UXTHEME.DLL "
list=$(imports "$window")
echo "$(basename "$window") ($arch) imports: $list"
for name in $list; do
  [[ $allowed_window == *" $name "* ]] || fail "$(basename "$window") imports $name"
done
headers=$("$objdump" -p "$window")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "$(basename "$window") is not a GUI program"
grep -qE '\bCreateWindowExW\b' <<<"$headers" || fail "$(basename "$window") does not make its windows with the wide calls"
for needed in 'Microsoft.Windows.Common-Controls' 'version="6.0.0.0"' 'PerMonitorV2'; do
  grep -qaF "$needed" "$window" || fail "$(basename "$window"): no $needed in its manifest"
done

list=$(exports "$dll")
echo "terralook.dll ($arch) exports: $list"
[ "$list" = "fnTerralook " ] || fail "terralook.dll exports '$list', not exactly fnTerralook"
list=$(exports "$cli")
[ -z "$list" ] || fail "melodrift-cli.exe exports '$list'"

# 32-bit __stdcall: the function removes its one 4-byte argument from the stack itself.
if [ "$arch" = i686 ]; then
  body=$("$objdump" -d "$dll" | sed -n '/<_fnTerralook@4>:/,/^$/p')
  [ -n "$body" ] || fail "no _fnTerralook@4 in the i686 code"
  returns=$(grep -cE '\sret\s' <<<"$body" || true)
  cleaning=$(grep -cE '\sret\s+\$0x4' <<<"$body" || true)
  echo "fnTerralook (i686) returns: $returns, each with ret \$0x4: $cleaning"
  [ "$returns" -gt 0 ] && [ "$returns" -eq "$cleaning" ] || fail "fnTerralook does not end with ret \$0x4 everywhere"
fi
exit "$failed"
