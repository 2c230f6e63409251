#!/usr/bin/env bash
# Side by side, in one run, best of five, on /dev/shm: the converter against
# its I/O floor, its voice job against ffmpeg's ADX decoder, the decoders in
# memory, peak memory and how the workers scale. Builds Release first.
# usage: bench/compare.sh [BUILD_DIR]   (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=5

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qarconv io_floor adx_decode qarbench >/dev/null
qarconv=$(pwd)/$build/qarconv
floor=$(pwd)/$build/bench/io_floor
qarbench=$(pwd)/$build/bench/qarbench

work=$(mktemp -d /dev/shm/qarcompare.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
cores=$(nproc)
has_jobs=no
"$qarconv" --help | grep -q -- --jobs && has_jobs=yes

game=$("$qarconv" sample-disc disc | tail -n 1)
[ -f "$game" ] || game=disc/DVKT_418.06
"$qarconv" convert --quiet --game "$game" --out finished all 2>/dev/null ||
  "$qarconv" convert --game "$game" --out finished all 2>/dev/null

# Best wall-clock seconds of `runs` runs of a command, each into a fresh out/.
best() {
  hyperfine --style none --runs "$runs" --prepare 'rm -rf out' --export-json times.json "$1" >/dev/null 2>&1
  python3 -c 'import json,sys; print(min(json.load(open("times.json"))["results"][0]["times"]))'
}
convert() { echo "$qarconv convert --game $game --out out $* all"; }

floor_best=$(for _ in $(seq "$runs"); do "$floor" disc finished floor-out; done | awk '{print $6}' | sort -g | head -n 1)

if [ "$has_jobs" = yes ]; then one=$(best "$(convert --jobs 1)"); else one=$(best "$(convert)"); fi
default=n/a
[ "$has_jobs" = yes ] && default=$(best "$(convert)")

# One 5-minute stereo 44.1 kHz stream, encoded by ffmpeg, alone in a voice
# archive beside the sample disc's executable and palettes; and a 60-minute
# one, its frames twelve times over, in a game folder of its own.
seconds=300
rate=44100
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
  -i "aevalsrc=0.6*sin(2*PI*(100+3*t)*t)+0.05*(random(0)-0.5)|0.4*sin(2*PI*880*t)*sin(2*PI*3*t):s=$rate:d=$seconds" \
  -c:a adpcm_adx long.adx
mkdir -p voice/DATA/ZDX
cp "$game" voice/
cp disc/DATA/DEF.PAL disc/DATA/FRONT.PAL voice/DATA/
mkdir -p hour/DATA/ZDX
cp "$game" hour/
cp disc/DATA/DEF.PAL disc/DATA/FRONT.PAL hour/DATA/
python3 - long.adx voice/DATA/ZDX/QAR98BGM.AFS hour/DATA/ZDX/QAR98BGM.AFS <<'PY'
import struct, sys
stream = open(sys.argv[1], "rb").read()
def archive(path, stream):
    start = 0x800
    header = b"AFS\0" + struct.pack("<I", 1) + struct.pack("<II", start, len(stream)) + struct.pack("<II", 0, 0)
    with open(path, "wb") as out:
        out.write(header.ljust(start, b"\0"))
        out.write(stream)
archive(sys.argv[2], stream)
# The same frames twelve times, the sample count twelve times larger; the
# end frame that ffmpeg appends (a scale of 0x8000) is left out of the copies.
d = struct.unpack(">H", stream[2:4])[0]
channels = stream[7]
count = struct.unpack(">I", stream[12:16])[0]
frames = stream[d + 4 : d + 4 + (count + 31) // 32 * 18 * channels]
head = bytearray(stream[: d + 4])
head[12:16] = struct.pack(">I", count * 12)
archive(sys.argv[3], bytes(head) + frames * 12)
PY
voice_game=voice/$(basename "$game")
hour_game=hour/$(basename "$game")
voice=$(best "$qarconv convert --game $voice_game --out out voice")
ffmpeg_voice=$(best "ffmpeg -nostdin -loglevel error -f adx -i long.adx -f wav -y ffmpeg.wav")
rm -f ffmpeg.wav
samples=$((seconds * rate * 2))
voice_rss() { /usr/bin/time -f %M "$qarconv" convert --game "$1" --out rss-out voice 2>&1 >/dev/null | tail -n 1; rm -rf rss-out; }
rss_five=$(voice_rss "$voice_game")
rss_hour=$(voice_rss "$hour_game")
rm -rf hour

"$qarbench" --benchmark_filter='DecodeAdxStereo|LzDecompressDiscSheets|LzByteByByteSheet|LzDecompressMix|Memcpy' \
  --benchmark_repetitions="$runs" --benchmark_format=json >bench.json 2>/dev/null

rss() { /usr/bin/time -f %M "$qarconv" convert --game "$game" --out rss-out "$@" all 2>&1 >/dev/null | tail -n 1; rm -rf rss-out; }
if [ "$has_jobs" = yes ]; then rss_one=$(rss --jobs 1); else rss_one=$(rss); fi
rss_default=n/a
[ "$has_jobs" = yes ] && rss_default=$(rss)

scaling=""
for n in 1 2 4 8 "$cores"; do
  if [ "$has_jobs" = yes ]; then
    scaling="$scaling $n:$(best "$(convert --jobs "$n")")"
  else
    scaling="$scaling $n:n/a"
  fi
done

python3 - "$floor_best" "$one" "$default" "$voice" "$ffmpeg_voice" "$samples" "$rss_one" "$rss_default" \
  "$has_jobs" "$cores" "$scaling" bench.json "$rss_five" "$rss_hour" <<'PY'
import json, sys
(floor, one, default, voice, ffmpeg, samples, rss_one, rss_default, has_jobs, cores, scaling, bench, rss_five,
 rss_hour) = sys.argv[1:]
floor, one, voice, ffmpeg, samples = float(floor), float(one), float(voice), float(ffmpeg), int(samples)
results = json.load(open(bench))["benchmarks"]
def best(name, key):
    values = [r[key] for r in results if r.get("run_type") == "iteration" and r["name"].split("/repeats")[0] == name]
    return max(values) if values else float("nan")
def ratio(value):
    return "n/a" if value == "n/a" else f"{float(value) / floor:.2f}"
def mib(kib):
    return "n/a" if kib == "n/a" else f"{int(kib) / 1024:.0f} MiB"
one_label = "convert --jobs 1 all" if has_jobs == "yes" else "convert all (no --jobs: one worker)"
rows = [
    ("1", f"{one_label} / I/O floor", f"{one:.3f} s / {floor:.3f} s = {one / floor:.2f}", "<= 1.5"),
    ("2", "convert all, default workers / I/O floor",
     "n/a" if default == "n/a" else f"{float(default):.3f} s / {floor:.3f} s = {ratio(default)}", f"<= 1.0 ({cores} cores)"),
    ("3", "voice job, 5-minute stereo stream / ffmpeg -f wav, same tmpfs",
     f"{samples / voice / 1e6:.0f} / {samples / ffmpeg / 1e6:.0f} M samples/s = {ffmpeg / voice:.2f}", ">= 3"),
    ("4a", "DecodeAdx in memory, one core", f"{best('DecodeAdxStereo', 'samples/s') / 1e6:.0f} M samples/s", ""),
    ("4b", "LZ expansion, the sample disc's sheets / memcpy of their sizes",
     f"{best('BM_LzDecompressDiscSheets', 'bytes_per_second') / 1e9:.2f} / "
     f"{best('BM_LzDecompressDiscSheets', 'memcpy_bytes_per_second') / 1e9:.1f} GB/s = "
     f"{best('BM_LzDecompressDiscSheets', 'share_of_memcpy'):.3f}"
     f" (byte by byte, sheet-like {best('BM_LzByteByByteSheet', 'bytes_per_second') / 1e6:.0f} MB/s)", ">= 0.25"),
]
mixes = ["literals", "short copies", "long copies", "runs", "patterns"]
for i, mix in enumerate(mixes):
    rows.append((f"4{chr(ord('c') + i)}", f"LZ expansion, {mix} / memcpy",
                 f"{best(f'BM_LzDecompressMix/mix:{i}', 'bytes_per_second') / 1e6:.0f} MB/s = "
                 f"{best(f'BM_LzDecompressMix/mix:{i}', 'share_of_memcpy'):.3f}", ""))
rows.append(("5", "peak RSS, one worker / default", f"{mib(rss_one)} / {mib(rss_default)}", "<= 100 MiB"))
rows.append(("6", "convert all by --jobs N (s)", " ".join(
    f"{n}:{t if t == 'n/a' else f'{float(t):.3f}'}" for n, t in (item.split(":") for item in scaling.split())), ""))
rows.append(("7", "peak RSS, voice job, 60-minute / 5-minute stereo stream",
             f"{mib(rss_hour)} / {mib(rss_five)} = {int(rss_hour) / int(rss_five):.2f}", "<= 64 MiB, <= 1.10"))
width = max(len(r[1]) for r in rows)
print(f"{'#':3} {'measure':{width}}  {'result':58} goal")
for number, what, result, goal in rows:
    print(f"{number:3} {what:{width}}  {result:58} {goal}")
PY
