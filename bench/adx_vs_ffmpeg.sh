#!/usr/bin/env bash
# DecodeAdx against ffmpeg's own ADX decoder: both turn the same ten-minute
# stereo stream (encoded by ffmpeg) into raw 16-bit PCM, timed by hyperfine,
# and the result is given as samples per second and their ratio. Whole
# processes are timed, so start-up and file reading count on both sides.
# usage: bench/adx_vs_ffmpeg.sh [BUILD_DIR]   (default: build/native)
set -euo pipefail

build=${1:-build/native}
decoder=$build/bench/adx_decode
if [ ! -x "$decoder" ]; then
  echo "adx_vs_ffmpeg: build the adx_decode target first ($decoder)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=600
rate=44100
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
  -i "aevalsrc=0.6*sin(2*PI*(100+3*t)*t)+0.05*(random(0)-0.5)|0.4*sin(2*PI*880*t)*sin(2*PI*3*t):s=$rate:d=$seconds" \
  -c:a adpcm_adx "$work/long.adx"

hyperfine --warmup 2 --min-runs 10 --export-json "$work/times.json" \
  -n DecodeAdx "$decoder $work/long.adx /dev/null" \
  -n ffmpeg "ffmpeg -nostdin -loglevel error -f adx -i $work/long.adx -f s16le -y /dev/null"

python3 - "$work/times.json" "$((seconds * rate * 2))" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
samples = int(sys.argv[2])
for name, mean in results.items():
    print(f"{name:10s} {samples / mean / 1e6:8.1f} M samples/s ({mean * 1000:.1f} ms)")
print(f"DecodeAdx / ffmpeg: {results['ffmpeg'] / results['DecodeAdx']:.2f} x the samples per second")
PY
