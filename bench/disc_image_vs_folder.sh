#!/usr/bin/env bash
# `qarconv convert all` from a disc image against the same from the folder it
# was made from: the sample disc, mastered by genisoimage as game DVDs are
# (ISO 9660 level 1 with a UDF bridge), timed by hyperfine. The image may cost
# at most 1.02 times the folder; the script prints both means and the ratio,
# and exits 1 above that bound.
# usage: bench/disc_image_vs_folder.sh [BUILD_DIR]   (default: build/native)
set -euo pipefail

build=${1:-build/native}
qarconv=$build/qarconv
[ -x "$qarconv" ] || { echo "disc_image_vs_folder: build qarconv first ($qarconv)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$qarconv" sample-disc "$work/disc" >/dev/null
genisoimage -quiet -udf -iso-level 1 -o "$work/disc.iso" "$work/disc"

# Each run writes into a fresh folder, so both sides create every file.
hyperfine --warmup 2 --min-runs 10 --export-json "$work/times.json" \
  --prepare "rm -rf $work/out" \
  -n folder "$qarconv convert --quiet --game $work/disc --out $work/out all" \
  -n image "$qarconv convert --quiet --game $work/disc.iso --out $work/out all"

python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
folder, image = results["folder"], results["image"]
ratio = image["mean"] / folder["mean"]
print(f"folder: {folder['mean'] * 1000:.1f} ms ± {folder['stddev'] * 1000:.1f}")
print(f"image:  {image['mean'] * 1000:.1f} ms ± {image['stddev'] * 1000:.1f}")
print(f"image / folder: {ratio:.3f} (bound 1.02)")
sys.exit(0 if ratio <= 1.02 else 1)
PY
