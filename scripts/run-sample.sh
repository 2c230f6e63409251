#!/usr/bin/env bash
# The main job on the synthetic sample disc: installs what is missing, builds
# the command-line converter, writes a sample game tree and converts every
# fighter of it to BMP files.
#   scripts/run-sample.sh [OUTPUT_FOLDER]     (default: ./out/fighters)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-out/fighters}

scripts/install-deps.sh --native-only
cmake --preset native >/dev/null
cmake --build --preset native --target qarconv -j "$(nproc)"

disc=sample-disc
rm -rf "$disc"
build/native/qarconv sample-disc "$disc"
mkdir -p "$out"
status=0
build/native/qarconv convert --game "$disc/DVKT_418.06" --out "$out" fighters || status=$?
count=$(find "$out" -maxdepth 1 -name '*.BMP' | wc -l)
echo "qarconv: $count BMP files of the sample disc's fighters are in $(cd "$out" && pwd)"
exit "$status"
