#!/usr/bin/env bash
# native_vs_win32.sh NATIVE_QARCONV WIN32_QARCONV_EXE WORK_DIR
# Writes the sample disc with both builds, checks that the two discs are the
# same, converts every job with both and compares the output trees.
set -euo pipefail
native=$1 win32=$2 work=$3
[ -x "$native" ] || { echo "native_vs_win32: no native build at $native (build the native preset first)" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/native" "$work/win32"
to_windows() { winepath -w "$1" 2>/dev/null; }

"$native" sample-disc "$work/disc-native" >/dev/null
wine "$win32" sample-disc "$(to_windows "$work")\\disc-win32" >/dev/null
diff -r "$work/disc-native" "$work/disc-win32"
echo "sample disc: both builds write the same $(find "$work/disc-native" -type f | wc -l) files"

status=0
"$native" convert --game "$work/disc-native/DVKT_418.06" --out "$work/native" all 2>"$work/native.log" || status=$?
[ "$status" -eq 0 ] || { echo "native convert exited $status" >&2; tail "$work/native.log" >&2; exit 1; }
wine "$win32" convert --game "$(to_windows "$work/disc-native/DVKT_418.06")" --out "$(to_windows "$work/win32")" all \
  2>"$work/win32.log" || status=$?
[ "$status" -eq 0 ] || { echo "win32 convert exited $status" >&2; tail "$work/win32.log" >&2; exit 1; }

files=$(find "$work/native" -type f | wc -l)
[ "$files" -gt 0 ] || { echo "native convert wrote nothing" >&2; exit 1; }
diff -r "$work/native" "$work/win32"
echo "convert all: both builds write the same $files files, byte for byte"
