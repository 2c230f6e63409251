#!/usr/bin/env bash
# The cost of --sheets on the sample disc's fighters, timed by hyperfine:
# convert --format png fighters against the same with --sheets, which also
# trims, packs and writes one atlas and one map a sheet. Prints the mean
# times, their ratio (the goal: at most 1.3) and the sizes of the frame files
# and of the atlases. The files go to a folder in memory when /dev/shm is
# there, so that the disk of a busy machine does not drown the difference.
# usage: bench/sprite_sheets.sh [BUILD_DIR] [JOBS]   (default: build/native, 1 worker)
set -euo pipefail

build=${1:-build/native}
jobs=${2:-1}
qarconv=$build/qarconv
if [ ! -x "$qarconv" ]; then
  echo "sprite_sheets: build qarconv first ($qarconv)" >&2
  exit 1
fi

base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/qarconv-sheets.XXXXXX")
trap 'rm -rf "$work"' EXIT
game=$("$qarconv" sample-disc "$work/disc")

hyperfine --warmup 2 --min-runs 15 -N --export-json "$work/times.json" \
  -n png "$qarconv convert -q --jobs $jobs --format png --game $game --out $work/png fighters" \
  -n sheets "$qarconv convert -q --jobs $jobs --format png --sheets --game $game --out $work/sheets fighters" >&2

frameBytes=$(find "$work/png" -name '*.PNG' -printf '%s\n' | awk '{s += $1} END {print s}')
atlasBytes=$(find "$work/sheets" -name 'P??_?.PNG' -printf '%s\n' | awk '{s += $1} END {print s}')
mapBytes=$(find "$work/sheets" -name '*.json' -printf '%s\n' | awk '{s += $1} END {print s}')
python3 - "$work/times.json" "$frameBytes" "$atlasBytes" "$mapBytes" <<'PY'
import json, sys
mean = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
frames, atlases, maps = (int(v) for v in sys.argv[2:5])
for name in ("png", "sheets"):
    print(f"{name:6s} {mean[name] * 1000:8.1f} ms")
print(f"sheets / png time: {mean['sheets'] / mean['png']:.2f} (at most 1.3)")
print(f"frame PNGs {frames / 1e6:.1f} MB, atlases {atlases / 1e6:.1f} MB ({atlases / frames:.1%}), maps {maps / 1e6:.2f} MB")
PY
