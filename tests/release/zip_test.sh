#!/usr/bin/env bash
# zip_test.sh DIST NATIVE_QARCONV GUI_DRIVER_EXE PROBE_DLL WORK_DIR
# The Windows zip of dist/ as a user gets it, unpacked into a folder whose
# path holds a space and Japanese characters: its members, its executables'
# headers and version resources read by pefile, its texts in Windows line
# ends; under Wine its qarconv.exe writes the same files from the sample disc
# as the native build, and its qarconv-gui.exe, driven by the tests' Wine
# driver, starts, opens a disc image of the sample disc and converts from
# it. Wants Wine's environment as scripts/test.sh sets it (WINEPREFIX, a
# display, LANG=ja_JP.UTF-8). Prints one "ok -" or "not ok -" line a check
# and ends with "N passed, M failed".
set -uo pipefail
dist=$1 native=$2 driver=$3 probe=$4 work=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n -E 's/^project\(qarconv VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
zip=$dist/qarconv-$version-win32.zip
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$work"
place="$work/ダウンロード 先"
mkdir -p "$place"
source "$source_dir/tests/release/checks.sh"
[ -f "$zip" ] || { echo "not ok - no zip $zip (scripts/release.sh makes it)"; echo "0 passed, 1 failed"; exit 1; }
win() { winepath -w "$1" 2>/dev/null; }
folder=$place/qarconv-$version

unpacked() {
  /usr/bin/python3 -m zipfile -e "$zip" "$place" || return 1
  local members expected
  members=$(cd "$place" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  expected="qarconv-$version/LICENSE.txt qarconv-$version/README.txt qarconv-$version/THIRD-PARTY-NOTICES.txt qarconv-$version/qarconv-gui.exe qarconv-$version/qarconv.exe "
  [ "$members" = "$expected" ] || { echo "members: $members"; return 1; }
  echo "$place"
}
tell "the zip unpacks into a folder with a space and Japanese characters, holding just its five files" unpacked

headers() {
  /usr/bin/python3 - "$folder" "$version" <<'PY'
import sys, pefile
folder, version = sys.argv[1], sys.argv[2]
# Windows' own DLLs: a DLL of the toolchain (libwinpthread-1, libstdc++-6,
# libgcc_s, zlib1) would have to ship beside the executable.
system = {"kernel32.dll", "user32.dll", "gdi32.dll", "comdlg32.dll", "shell32.dll", "ole32.dll",
          "msvcrt.dll", "advapi32.dll"}
told = []
for exe, kind in (("qarconv.exe", "command-line"), ("qarconv-gui.exe", "Windows tool")):
    pe = pefile.PE(f"{folder}/{exe}")
    header = pe.FILE_HEADER
    assert header.Machine == 0x14C, f"{exe}: machine {header.Machine:#x}"
    assert header.TimeDateStamp == 0, f"{exe}: link time {header.TimeDateStamp} in its header"
    assert header.PointerToSymbolTable == 0 and header.NumberOfSymbols == 0, f"{exe}: not stripped"
    names = [s.Name.rstrip(b"\0").decode() for s in pe.sections]
    assert not any(n.startswith(".debug") for n in names), f"{exe}: debug sections {names}"
    dlls = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    assert dlls <= system, f"{exe}: imports {sorted(dlls - system)}"
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = tuple(int(n) for n in version.split("."))
    for name, got in (("file", (fixed.FileVersionMS, fixed.FileVersionLS)),
                      ("product", (fixed.ProductVersionMS, fixed.ProductVersionLS))):
        assert got == ((numbers[0] << 16) | numbers[1], numbers[2] << 16), f"{exe}: {name} version {got}"
    want = {"ProductName": "qarconv", "ProductVersion": version, "FileVersion": version, "OriginalFilename": exe}
    for key, value in want.items():
        assert strings.get(key) == value, f"{exe}: {key} is {strings.get(key)!r}"
    assert kind in strings.get("FileDescription", ""), f"{exe}: description {strings.get('FileDescription')!r}"
    assert "MIT" in strings.get("LegalCopyright", ""), f"{exe}: copyright {strings.get('LegalCopyright')!r}"
    told.append(f"{exe} {len(pe.__data__)} bytes")
print(", ".join(told))
PY
}
tell "both executables: stripped, no link time, only Windows' DLLs, version $version in their resources" headers

texts() {
  local file
  for file in LICENSE.txt THIRD-PARTY-NOTICES.txt README.txt; do
    [ -s "$folder/$file" ] || { echo "$file is empty"; return 1; }
    # Every line ends in CR LF: no LF without its CR before it.
    if LC_ALL=C grep -q $'[^\r]$' "$folder/$file" || LC_ALL=C grep -q '^$' "$folder/$file"; then
      echo "$file has a line without CR LF"; return 1
    fi
  done
  grep -q 'MIT License' "$folder/LICENSE.txt" || { echo "LICENSE.txt is not the licence"; return 1; }
  /usr/bin/python3 - "$folder/README.txt" "$version" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.startswith(b"\xef\xbb\xbf"), "README.txt starts without a byte order mark"
text = data[3:].decode("utf-8")
assert sys.argv[2] in text, "README.txt names no version"
for needle in ("qarconv-gui.exe", "DVKT_418.06", "ファイル", "File → Open", "qarconv.exe convert"):
    assert needle in text, f"README.txt lacks {needle}"
print(f"README.txt: {len(text.splitlines())} lines")
PY
}
tell "LICENSE.txt, THIRD-PARTY-NOTICES.txt and a Japanese and English README.txt, in CR LF" texts

same_files() {
  "$native" sample-disc "$work/disc" >/dev/null 2>&1 || return 1
  # Every job once; the other formats of the same code are compared with the
  # build tree's qarconv.exe by native_vs_win32.
  local game=$work/disc/DVKT_418.06
  "$native" convert -q --game "$game" --out "$work/native" all || { echo "native qarconv failed"; return 1; }
  (cd "$folder" && wine ./qarconv.exe convert -q --game "$(win "$game")" --out "$(win "$place/out")" all) ||
    { echo "the zip's qarconv.exe failed"; return 1; }
  diff -r "$work/native" "$place/out" >"$work/all.diff" || { head -3 "$work/all.diff"; return 1; }
  echo "$(find "$place/out" -type f | wc -l) BMP and WAV files of convert all"
}
tell "under Wine the zip's qarconv.exe converts the sample disc to the same files as the native build" same_files

# The tool, driven from the folder of the zip: it copies the tool beside the
# output folders it makes there, opens a disc image of the sample disc from
# the Open dialog and by drag and drop, and converts a fighter.
gui=$place/gui
mkdir -p "$gui/shots"
rm -rf "$gui/disc" && cp -r "$work/disc" "$gui/disc"
genisoimage -quiet -udf -iso-level 1 -o "$gui/disc.iso" "$gui/disc"
wine "$driver" "$(win "$folder/qarconv-gui.exe")" "$(win "$probe")" "$(win "$gui")" "$(win "$gui/shots")" \
  "$(win "$gui/disc.iso")" >"$work/driver.log" 2>"$work/driver.err"
# The driver's lines are in Shift-JIS, as Wine's console writes them.
tr -d '\r' <"$work/driver.log" | iconv -f CP932 -t UTF-8 -c | sed 's/^\(not \)\?ok - /&the zip'"'"'s qarconv-gui.exe: /'
passed=$((passed + $(grep -ac '^ok - ' "$work/driver.log")))
failed=$((failed + $(grep -ac '^not ok - ' "$work/driver.log")))
grep -aq '^ok - ' "$work/driver.log" || { echo "not ok - the Wine driver ran no check: $(tail -3 "$work/driver.err")"; failed=$((failed + 1)); }

finish "$work"
