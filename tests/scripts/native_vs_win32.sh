#!/usr/bin/env bash
# native_vs_win32.sh NATIVE_QARCONV WIN32_QARCONV_EXE WORK_DIR
# Writes the sample disc with both builds, checks that the two discs are the
# same, converts every job with both and compares the output trees, and
# checks that both tell a refusal in the user's language.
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
"$native" convert --game "$work/disc-native/DVKT_418.06" --out "$work/native" all sounds 2>"$work/native.log" || status=$?
[ "$status" -eq 0 ] || { echo "native convert exited $status" >&2; tail "$work/native.log" >&2; exit 1; }
wine "$win32" convert --game "$(to_windows "$work/disc-native/DVKT_418.06")" --out "$(to_windows "$work/win32")" all sounds \
  2>"$work/win32.log" || status=$?
[ "$status" -eq 0 ] || { echo "win32 convert exited $status" >&2; tail "$work/win32.log" >&2; exit 1; }

files=$(find "$work/native" -type f | wc -l)
[ "$files" -gt 0 ] || { echo "native convert wrote nothing" >&2; exit 1; }
diff -r "$work/native" "$work/win32"
echo "convert all sounds: both builds write the same $files files, byte for byte"

# PNG output (libdeflate linked statically into the .exe), the catalogue page of
# the tree layout, and the listing.
mkdir -p "$work/native-png" "$work/win32-png"
"$native" convert -q --format png --layout tree --catalogue --game "$work/disc-native/DVKT_418.06" \
  --out "$work/native-png" all sounds
wine "$win32" convert -q --format png --layout tree --catalogue --game "$(to_windows "$work/disc-native/DVKT_418.06")" \
  --out "$(to_windows "$work/win32-png")" all sounds
[ -s "$work/native-png/index.html" ] || { echo "native convert --catalogue wrote no index.html" >&2; exit 1; }
diff -r "$work/native-png" "$work/win32-png"
echo "convert --format png --layout tree --catalogue all sounds: both builds write the same $(find "$work/native-png" -type f | wc -l) files and page, byte for byte"
# Sprite atlases and their maps: the paths in the maps, the packing and the deflated atlases.
mkdir -p "$work/native-sheets" "$work/win32-sheets"
"$native" convert -q --format png --sheets --game "$work/disc-native/DVKT_418.06" --out "$work/native-sheets" fighters
wine "$win32" convert -q --format png --sheets --game "$(to_windows "$work/disc-native/DVKT_418.06")" \
  --out "$(to_windows "$work/win32-sheets")" fighters
diff -r "$work/native-sheets" "$work/win32-sheets"
echo "convert --sheets fighters: both builds write the same $(find "$work/native-sheets" -name '*.json' | wc -l) maps and atlases, byte for byte"
# The best PNG compression: libdeflate built from the same source deflates alike.
mkdir -p "$work/native-best" "$work/win32-best"
"$native" convert -q --format png --png-compression best --game "$work/disc-native/DVKT_418.06" \
  --out "$work/native-best" fighter:1
wine "$win32" convert -q --format png --png-compression best \
  --game "$(to_windows "$work/disc-native/DVKT_418.06")" --out "$(to_windows "$work/win32-best")" fighter:1
diff -r "$work/native-best" "$work/win32-best"
echo "convert --png-compression best fighter:1: both builds write the same $(find "$work/native-best" -type f | wc -l) files, byte for byte"
"$native" list --game "$work/disc-native/DVKT_418.06" all 2>/dev/null >"$work/native.jsonl"
wine "$win32" list --game "$(to_windows "$work/disc-native/DVKT_418.06")" all 2>/dev/null | tr -d '\r' >"$work/win32.jsonl"
diff "$work/native.jsonl" "$work/win32.jsonl"
echo "list all: both builds tell the same $(wc -l <"$work/native.jsonl") files"

# Both builds speak the user's language: English, or Japanese when the locale
# says so (Windows takes it from the user's display language, which Wine sets
# from LANG).
refusal() { # LOCALE PROGRAM... : the refusal of a missing game file, without its path
  local locale=$1 path=$2 message
  shift 2
  message=$(env -u LC_ALL -u LC_MESSAGES LANG="$locale" "$@" convert --game "$path" fighter:0 2>&1 >/dev/null | tr -d '\r' || true)
  printf '%s' "${message%": $path"}"
}
absent=$work/absent-game
english=$(refusal C.UTF-8 "$absent" "$native")
japanese=$(refusal ja_JP.UTF-8 "$absent" "$native")
[ "$english" = "qarconv: error: cannot read the file" ] || { echo "native, English: $english" >&2; exit 1; }
[ "$japanese" = "qarconv: エラー: ファイルが読めません" ] || { echo "native, Japanese: $japanese" >&2; exit 1; }
for locale in C.UTF-8 ja_JP.UTF-8; do
  expected=$([ "$locale" = C.UTF-8 ] && echo "$english" || echo "$japanese")
  got=$(refusal "$locale" "$(to_windows "$absent")" wine "$win32")
  [ "$got" = "$expected" ] || { echo "win32 under LANG=$locale: '$got', not '$expected'" >&2; exit 1; }
done
echo "messages: both builds refuse in English under C.UTF-8 and in Japanese under ja_JP.UTF-8"
