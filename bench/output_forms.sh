#!/usr/bin/env bash
# The three forms of image output on the whole sample disc, timed by
# hyperfine: convert all (BMP), convert --format png all, and list all, which
# writes nothing. Prints the mean times, their ratios and the total sizes of
# the BMP and PNG files. The files go to a folder in memory when /dev/shm is
# there, so that the disk of a busy machine does not drown the difference.
# usage: bench/output_forms.sh [BUILD_DIR]   (default: build/native)
set -euo pipefail

build=${1:-build/native}
qarconv=$build/qarconv
if [ ! -x "$qarconv" ]; then
  echo "output_forms: build qarconv first ($qarconv)" >&2
  exit 1
fi

base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/qarconv-forms.XXXXXX")
trap 'rm -rf "$work"' EXIT
game=$("$qarconv" sample-disc "$work/disc")

hyperfine --warmup 2 --min-runs 15 -N --export-json "$work/times.json" \
  -n bmp "$qarconv convert -q --game $game --out $work/bmp all" \
  -n png "$qarconv convert -q --format png --game $game --out $work/png all" \
  -n list "$qarconv list --game $game all" >&2

bmpBytes=$(find "$work/bmp" -name '*.BMP' -printf '%s\n' | awk '{s += $1} END {print s}')
pngBytes=$(find "$work/png" -name '*.PNG' -printf '%s\n' | awk '{s += $1} END {print s}')
python3 - "$work/times.json" "$bmpBytes" "$pngBytes" <<'PY'
import json, sys
mean = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
bmp_bytes, png_bytes = int(sys.argv[2]), int(sys.argv[3])
for name in ("bmp", "png", "list"):
    print(f"{name:5s} {mean[name] * 1000:8.1f} ms")
print(f"png / bmp time: {mean['png'] / mean['bmp']:.2f} (at most 2)")
print(f"list / bmp time: {mean['list'] / mean['bmp']:.2f} (at most 0.5)")
print(f"BMP files {bmp_bytes / 1e6:.1f} MB, PNG files {png_bytes / 1e6:.1f} MB ({png_bytes / bmp_bytes:.1%})")
PY
