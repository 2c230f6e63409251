#!/usr/bin/env bash
# disc_images.sh QARCONV WORK_DIR
# Makes ISO 9660 images with genisoimage (level 1 with a UDF bridge, as game
# DVDs are mastered) and xorriso (level 1), of the sample disc and of small
# trees, and checks that converting from each image writes exactly what
# converting from the tree writes. The small trees hold lower-case names, and
# an executable that only SYSTEM.CNF names.
set -euo pipefail
qarconv=$1 work=$2
for tool in genisoimage xorriso; do
  command -v "$tool" >/dev/null || { echo "disc_images: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

make_images() {  # TREE NAME: NAME-genisoimage.iso and NAME-xorriso.iso
  genisoimage -quiet -udf -iso-level 1 -o "$work/$2-genisoimage.iso" "$1"
  xorriso -as mkisofs -quiet -iso-level 1 -o "$work/$2-xorriso.iso" "$1" 2>/dev/null
}

# convert_and_compare REFERENCE_OUT GAME NAME JOBS...: converts GAME into
# $work/out-NAME and compares it with REFERENCE_OUT.
convert_and_compare() {
  local reference=$1 game=$2 name=$3
  shift 3
  local status=0
  "$qarconv" convert --game "$game" --out "$work/out-$name" "$@" 2>"$work/$name.log" || status=$?
  [ "$status" -eq 0 ] || { echo "disc_images: $name exited $status" >&2; cat "$work/$name.log" >&2; exit 1; }
  diff -r "$reference" "$work/out-$name"
  echo "disc_images: $name writes the same $(find "$reference" -type f | wc -l) files"
}

# The whole sample disc: every job, the sounds job too, from the executable
# (the reference), from the folder and from both images.
"$qarconv" sample-disc "$work/disc" >/dev/null
"$qarconv" convert --game "$work/disc/DVKT_418.06" --out "$work/out-reference" all sounds 2>"$work/reference.log"
[ "$(find "$work/out-reference" -type f | wc -l)" -gt 0 ] || { echo "disc_images: the reference wrote nothing" >&2; exit 1; }
make_images "$work/disc" disc
convert_and_compare "$work/out-reference" "$work/disc" folder all sounds
convert_and_compare "$work/out-reference" "$work/disc/" folder-with-separator all sounds
convert_and_compare "$work/out-reference" "$work/disc-genisoimage.iso" disc-genisoimage all sounds
convert_and_compare "$work/out-reference" "$work/disc-xorriso.iso" disc-xorriso all sounds
# The listing tells the same files from the same game files, from an image as from the tree.
"$qarconv" list --game "$work/disc/DVKT_418.06" all sounds 2>/dev/null >"$work/list-reference.jsonl"
"$qarconv" list --game "$work/disc-genisoimage.iso" all sounds 2>/dev/null >"$work/list-image.jsonl"
diff "$work/list-reference.jsonl" "$work/list-image.jsonl"
echo "disc_images: list tells the same $(wc -l <"$work/list-reference.jsonl") files from the image"
# A small tree of the files fighter 0 and the voice job read.
parts=(DATA/DEF.PAL DATA/FRONT.PAL DATA/OBJ/P00.GRC DATA/OBJ2/P00.GRC DATA/ZDX/QAR98BGM.AFS)
small_reference() {  # the reference output of the small jobs, from the sample disc's executable
  "$qarconv" convert --game "$work/disc/DVKT_418.06" --out "$work/out-small" fighter:0 voice 2>/dev/null
}
small_reference

# An image is recognised by its signature, not by its name.
mv "$work/disc-xorriso.iso" "$work/disc-image.bin"
convert_and_compare "$work/out-small" "$work/disc-image.bin" disc-any-name fighter:0 voice
rm -f "$work/disc-image.bin" "$work/disc-genisoimage.iso"

# Lower-case names throughout.
lower="$work/lower"
for part in DVKT_418.06 "${parts[@]}"; do
  target="$lower/$(echo "$part" | tr 'A-Z' 'a-z')"
  mkdir -p "$(dirname "$target")"
  cp "$work/disc/$part" "$target"
done
make_images "$lower" lower
convert_and_compare "$work/out-small" "$lower" lower-folder fighter:0 voice
convert_and_compare "$work/out-small" "$lower/dvkt_418.06" lower-executable fighter:0 voice
convert_and_compare "$work/out-small" "$work/lower-genisoimage.iso" lower-genisoimage fighter:0 voice
convert_and_compare "$work/out-small" "$work/lower-xorriso.iso" lower-xorriso fighter:0 voice

# An executable under another name, which only SYSTEM.CNF names.
named="$work/named"
for part in "${parts[@]}"; do
  mkdir -p "$(dirname "$named/$part")"
  cp "$work/disc/$part" "$named/$part"
done
cp "$work/disc/DVKT_418.06" "$named/GAME_001.EXE"
printf 'BOOT2 = cdrom0:\\GAME_001.EXE;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n' >"$named/SYSTEM.CNF"
make_images "$named" named
convert_and_compare "$work/out-small" "$named" named-folder fighter:0 voice
convert_and_compare "$work/out-small" "$work/named-genisoimage.iso" named-genisoimage fighter:0 voice
convert_and_compare "$work/out-small" "$work/named-xorriso.iso" named-xorriso fighter:0 voice

# The same tree without SYSTEM.CNF holds no game: refused, naming the image.
rm "$named/SYSTEM.CNF"
genisoimage -quiet -udf -iso-level 1 -o "$work/unnamed.iso" "$named"
status=0
"$qarconv" convert --game "$work/unnamed.iso" --out "$work/out-unnamed" fighter:0 2>"$work/unnamed.log" || status=$?
[ "$status" -eq 2 ] || { echo "disc_images: an image without the executable exited $status, not 2" >&2; exit 1; }
grep -q "$work/unnamed.iso:DVKT_418.06" "$work/unnamed.log" ||
  { echo "disc_images: the refusal does not name the image" >&2; cat "$work/unnamed.log" >&2; exit 1; }
echo "disc_images: an image without the executable is refused"


# An image whose voice archive lies past its end: fighter 0 still converts,
# the voice job is refused naming the file inside the image, and the exit
# status is 1. The archive's record in DATA/ZDX (its name is at byte 33 of
# the record) gets the sector number 0x00FFFFFF, in both byte orders: far
# past the end.
zdx=$(isoinfo -i "$work/named-xorriso.iso" -l | awk '/^Directory listing of \/DATA\/ZDX\// { found = 1; next }
  found && / \.[ ]*$/ { gsub(/\[/, ""); print $(NF - 2); exit }')
[ -n "$zdx" ] || { echo "disc_images: isoinfo does not list DATA/ZDX" >&2; exit 1; }
name_at=$(dd if="$work/named-xorriso.iso" bs=2048 skip="$zdx" count=1 status=none | grep -obUa 'QAR98BGM\.AFS' |
  head -1 | cut -d: -f1)
[ -n "$name_at" ] || { echo "disc_images: no record of the voice archive in DATA/ZDX" >&2; exit 1; }
printf '\xff\xff\xff\x00\x00\xff\xff\xff' |
  dd of="$work/named-xorriso.iso" bs=1 seek=$((zdx * 2048 + name_at - 33 + 2)) conv=notrunc status=none
status=0
"$qarconv" convert --game "$work/named-xorriso.iso" --out "$work/out-cut" fighter:0 voice 2>"$work/cut.log" || status=$?
[ "$status" -eq 1 ] || { echo "disc_images: a cut image exited $status, not 1" >&2; cat "$work/cut.log" >&2; exit 1; }
grep -q "$work/named-xorriso.iso:DATA/ZDX/QAR98BGM.AFS" "$work/cut.log" ||
  { echo "disc_images: the warning does not name the file inside the image" >&2; cat "$work/cut.log" >&2; exit 1; }
for f in $(cd "$work/out-small" && ls P00*); do cmp "$work/out-small/$f" "$work/out-cut/$f"; done
[ -z "$(ls "$work/out-cut" | grep -v '^P00')" ] || { echo "disc_images: the cut voice archive wrote files" >&2; exit 1; }
echo "disc_images: an image cut short inside a file is refused for that file only"

rm -rf "$work"
