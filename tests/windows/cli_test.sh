#!/usr/bin/env bash
# melodrift-cli.exe under Wine against the native local video site (MELODRIFT_TEST_SITE):
# usage: cli_test.sh CLI_EXE FAKE_CONVERTER_EXE CONSOLE_CONTROL_EXE. The program is installed into a folder of its
# own with the stand-in converter at ffmpeg\ffmpeg.exe and ffmpeg\ffprobe.exe beside it, as a
# user would unpack it.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cli=$1 converter=$2 control=$3
site=${MELODRIFT_TEST_SITE:?run scripts/test-windows.sh, which starts the local video site}
wine_run=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-run.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Melodrift/ffmpeg"
cp "$cli" "$work/Melodrift/melodrift-cli.exe"
cp "$converter" "$work/Melodrift/ffmpeg/ffmpeg.exe"
cp "$converter" "$work/Melodrift/ffmpeg/ffprobe.exe"

# Wine's drive Z: is the root of this machine.
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
status=0
# Standard output: the saved files' paths; standard error: progress, questions and errors.
run() {
  status=0
  "$wine_run" "$work/Melodrift/melodrift-cli.exe" "$@" >"$work/out.crlf" 2>"$work/err.crlf" </dev/null || status=$?
  tr -d '\r' <"$work/out.crlf" >"$work/out"
  tr -d '\r' <"$work/err.crlf" >"$work/err"
}
expect_status() { [ "$status" -eq "$1" ] || fail "$2: exit status $status, not $1; output: $(cat "$work/out" "$work/err")"; }
expect_result() { grep -qxF -- "$1" "$work/out" || fail "$2: no result '$1' in: $(cat "$work/out")"; }
expect_text() { grep -qF -- "$1" "$work/err" || fail "$2: no '$1' in: $(cat "$work/err")"; }
expect_help() { grep -qF -- "$1" "$work/out" || fail "$2: no '$1' in: $(cat "$work/out")"; }
# The program in the background; under Wine its Unix process is the Windows one, which takes
# SIGINT as Ctrl-C.
start() {
  "$wine_run" "$work/Melodrift/melodrift-cli.exe" "$@" >"$work/out.crlf" 2>"$work/err.crlf" </dev/null &
  pid=$!
}
wait_for_text() {
  for _ in $(seq 600); do
    tr -d '\r' <"$work/err.crlf" | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
finish() {
  status=0
  wait "$pid" || status=$?
  tr -d '\r' <"$work/out.crlf" >"$work/out"
  tr -d '\r' <"$work/err.crlf" >"$work/err"
}
# A part's size, and the size its note says it holds.
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
held_in_note() { sed -n 's/^held=//p' "$1.resume" 2>/dev/null | tr -d '\r'; }
expect_noted_part() {
  local part=$1 what=$2 size
  size=$(size_of "$part")
  [ "$size" -gt 0 ] || fail "$what: nothing of the download was kept: $(ls -l "$(dirname "$part")" 2>&1)"
  [ "$(held_in_note "$part")" = "$size" ] || fail "$what: the note says '$(held_in_note "$part")' of a part of $size bytes"
}

export MELODRIFT_VIDEO_SITE_HOST=${site#http://}
unset MELODRIFT_FFMPEG

# A download, the path printed with Windows separators only.
out=$work/plain
run --video -d "$(windows_path "$out")" "$site/watch?v=demo"
expect_status 0 "video download"
file=$(ls "$out" 2>/dev/null | grep -v '\.part$' | head -n1 || true)
[ "$file" = "Melodrift Demo Test Tone.mp4" ] || fail "video download: made '$file'"
expect_result "$(windows_path "$out")\\Melodrift Demo Test Tone.mp4" "video download"
grep -q '/' "$work/out" && fail "a printed path mixes in '/'"

# A title and a folder outside the ANSI code page, and a save folder many levels deep.
out=$work/Vidéo\ 日本/Müsik/d1/d2/d3
run --video -d "$(windows_path "$out")" "$site/watch?v=unicode-title"
expect_status 0 "non-ASCII title and folder"
[ -f "$out/Café Ünïcode 日本 ♫.mp4" ] || fail "non-ASCII: folder holds '$(ls -R "$work/Vidéo 日本" 2>/dev/null | tr '\n' ' ')'"

# A title that Windows reads as a device ("CON.mp4" is the console) still makes a file.
out=$work/device
run --video -d "$(windows_path "$out")" "$site/watch?v=device-title"
expect_status 0 "device-name title"
[ -f "$out/_CON.mp4" ] || fail "device-name title: folder holds '$(ls "$out" 2>/dev/null | tr '\n' ' ')'"

# The same deep folder written with '/' and relative to the current folder.
mkdir -p "$work/cwd"
(cd "$work/cwd" && run --video -d "rel/a/b\\c" "$site/watch?v=demo"; echo "$status" >"$work/status")
status=$(cat "$work/status")
expect_status 0 "relative deep folder"
[ -f "$work/cwd/rel/a/b/c/Melodrift Demo Test Tone.mp4" ] || fail "relative deep folder not made"

# A reset after 1000 bytes is a failed download (of the network), never "completed".
run --video -d "$(windows_path "$work/reset")" "$site/watch?v=media-reset"
expect_status 4 "reset"
expect_text "Download failed." "reset"
grep -qF "Job completed successfully." "$work/err" && fail "reset: reported as completed"

# --limit-rate holds WinINet's downloads to one budget too: two videos of 68117 bytes at 34K
# together take four seconds, however fast the site sends them.
started=$(date +%s.%N)
run --video --limit-rate 34K -d "$(windows_path "$work/limited")" "$site/watch?v=demo" "$site/watch?v=fmt-18"
took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
expect_status 0 "limit-rate"
awk -v t="$took" 'BEGIN { exit !(t >= 3.6) }' || fail "limit-rate: 136 KB at 34 KiB/s took $took s"
[ "$(grep -c . "$work/out")" = 2 ] || fail "limit-rate: results '$(cat "$work/out")'"

# The sound through the converter beside the program, started hidden in the save folder.
out=$work/music
run --audio --quality 0 -d "$(windows_path "$out")" "$site/watch?v=demo"
expect_status 0 "conversion"
[ -f "$out/Melodrift Demo Test Tone.mp3" ] || fail "conversion: no MP3 in '$(ls "$out" 2>/dev/null | tr '\n' ' ')'"
[ -f "$out/converter-record.txt" ] || fail "conversion: the converter did not run in the save folder"
if [ -f "$out/converter-record.txt" ]; then
  record_folder=$(sed -n 2p "$out/converter-record.txt")
  [ "$record_folder" = "$(windows_path "$out")" ] || fail "conversion: ran in '$record_folder'"
  head -n1 "$out/converter-record.txt" | grep -qF "\"$(windows_path "$work")\\Melodrift\\ffmpeg\\ffmpeg.exe\" -v error -i \"" ||
    fail "conversion: command line '$(head -n1 "$out/converter-record.txt")'"
fi

# Ctrl-C twice in a row while a download runs: the run ends, and what arrived is written out
# and noted for a later run of the link.
out=$work/twice
start --video -d "$(windows_path "$out")" "$site/watch?v=media-slow"
wait_for_text "Downloading.." || fail "two Ctrl-C: no download began: $(cat "$work/out.crlf" "$work/err")"
sleep 1
kill -INT "$pid"
kill -INT "$pid"
finish
expect_status 130 "two Ctrl-C"
expect_noted_part "$(ls "$out"/*.part 2>/dev/null | head -n1)" "two Ctrl-C"

# The console window closes while one job converts and another downloads: the converter ends
# at once and its partial output goes, the video stays; the download keeps its part and note.
out=$work/closed
export MELODRIFT_TEST_CONVERTER_WAITS=1
start --audio --quality 1 --keep-video -d "$(windows_path "$out")" "$site/watch?v=demo" "$site/watch?v=media-slow"
unset MELODRIFT_TEST_CONVERTER_WAITS
wait_for_text "[2] Downloading.." || fail "close: no download began: $(cat "$work/out.crlf" "$work/err")"
for _ in $(seq 600); do [ -s "$out/converter-id.txt" ] && break; sleep 0.1; done
converter_id=$(cat "$out/converter-id.txt" 2>/dev/null || true)
[ -n "$converter_id" ] || fail "close: the converter did not start: $(cat "$work/err.crlf")"
"$wine_run" "$control" close melodrift-cli.exe || fail "close: the event could not be sent ($?)"
finish
expect_status 130 "close"
if [ -n "$converter_id" ] && "$wine_run" "$control" alive "$converter_id"; then
  fail "close: the converter runs on"
  "$wine_run" "$control" kill "$converter_id" || true
fi
[ "$(size_of "$out/Melodrift Demo Test Tone.flv")" = 69065 ] || fail "close: the video was not kept: $(ls "$out")"
ls "$out" | grep -q '\.mp3' && fail "close: the partial audio stayed: $(ls "$out")"
expect_noted_part "$out/Media Fault rate=20000.mp4.part" "close"

# A converter that cannot start: the system's reason on the job's lines, the video kept.
rm -rf "$work/Melodrift/ffmpeg"
out=$work/noconv
run --audio --quality 0 -d "$(windows_path "$out")" "$site/watch?v=demo"
expect_status 9 "no converter"
expect_text "File not found." "no converter"
[ -n "$(ls "$out" 2>/dev/null | grep -v '\.part$' | grep '\.flv$' || true)" ] || fail "no converter: the video was not kept"

# --check-update asks the site's update service (the version resource is read first).
MELODRIFT_UPDATE_URL=$site/php/update.php run --check-update
expect_status 0 "check-update"
grep -qiE 'version|up to date|newest' "$work/out" || fail "check-update: '$(cat "$work/out" "$work/err")'"

# --help tells what holds on Windows: no signals, no converter looked for elsewhere; the
# settings are not the command line's.
run --help
expect_status 0 "help"
for linux_only in SIGTERM SIGHUP MELODRIFT_REGISTRY "else ffmpeg"; do
  grep -qF "$linux_only" "$work/out" && fail "--help on Windows names $linux_only"
done
expect_help "console window closes" "help"
expect_help "Ctrl-Break" "help"

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "cli under Wine: all passed"
