#!/usr/bin/env bash
# The sounds job's scan of a disc image against reading the image once: the
# sample disc, and the sample disc with 6,000 more files of 64 KiB in 60
# folders (none of them a sound), both mastered by genisoimage as game DVDs
# are. hyperfine times `cat IMAGE` into /dev/null (the image read once, from
# the page cache as the scan reads it) and `qarconv list sounds` (the walk,
# the first bytes of every file, and the listing of every sound); strace
# counts the bytes that the listing reads. Prints a table of means and bytes.
# usage: bench/sounds_scan.sh [BUILD_DIR]   (default: build/native)
set -euo pipefail

build=${1:-build/native}
qarconv=$build/qarconv
[ -x "$qarconv" ] || { echo "sounds_scan: build qarconv first ($qarconv)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$qarconv" sample-disc "$work/disc" >/dev/null 2>&1
genisoimage -quiet -udf -iso-level 1 -o "$work/disc.iso" "$work/disc"
cp -r "$work/disc" "$work/many"
python3 - "$work/many" <<'PY'
import os, sys
root = sys.argv[1]
for folder in range(60):
    path = os.path.join(root, "FILLER", "F%02d" % folder)
    os.makedirs(path)
    for n in range(100):
        # Neither "AFS\0" nor an ADX mark at the start.
        body = bytes([(folder * 7 + n + i) % 251 + 1 for i in range(256)]) * 256
        with open(os.path.join(path, "D%03d.BIN" % n), "wb") as out:
            out.write(body)
PY
genisoimage -quiet -udf -iso-level 1 -o "$work/many.iso" "$work/many"

hyperfine --warmup 2 --min-runs 10 --output=null --export-json "$work/times.json" \
  -n "read disc.iso once" "cat $work/disc.iso" \
  -n "list sounds of disc.iso" "$qarconv list --quiet --game $work/disc.iso sounds" \
  -n "read many.iso once" "cat $work/many.iso" \
  -n "list sounds of many.iso" "$qarconv list --quiet --game $work/many.iso sounds" >/dev/null

# The bytes each listing reads (read and pread, every thread).
read_bytes() {
  strace -f -qq -e trace=read,pread64 -e signal=none -o "$work/trace" \
    "$qarconv" list --quiet --game "$1" sounds >/dev/null 2>&1
  awk -F'= ' '/^[0-9]+ +p?read/ { n = $NF + 0; if (n > 0) sum += n } END { print sum + 0 }' "$work/trace"
}
disc_read=$(read_bytes "$work/disc.iso")
many_read=$(read_bytes "$work/many.iso")

python3 - "$work/times.json" "$(stat -c %s "$work/disc.iso")" "$disc_read" \
  "$(stat -c %s "$work/many.iso")" "$many_read" "$(find "$work/many" -type f | wc -l)" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
disc_size, disc_read, many_size, many_read, many_files = map(int, sys.argv[2:7])
def ms(name):
    r = results[name]
    return f"{r['mean'] * 1000:7.1f} ms ± {r['stddev'] * 1000:4.1f}"
print(f"{'':28} {'time':>17} {'image bytes':>13} {'bytes read':>12}")
print(f"{'read disc.iso once':28} {ms('read disc.iso once'):>17} {disc_size:13,} {disc_size:12,}")
print(f"{'list sounds of disc.iso':28} {ms('list sounds of disc.iso'):>17} {disc_size:13,} {disc_read:12,}")
print(f"{'read many.iso once':28} {ms('read many.iso once'):>17} {many_size:13,} {many_size:12,}")
print(f"{'list sounds of many.iso':28} {ms('list sounds of many.iso'):>17} {many_size:13,} {many_read:12,}")
print(f"many.iso holds {many_files:,} files")
PY
