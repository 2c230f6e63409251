#!/usr/bin/env bash
# Side by side, in one run, on /dev/shm: the converter against its I/O floor
# on as many threads as it has workers, its voice job against ffmpeg writing
# a WAV file, the decoders in memory (the LZ expansion against liblz4 on the
# same output), peak memory, how the workers scale, what PNG output costs
# against BMP and how small it is against optipng -o2, and a cold disc image
# against a warm one. The commands of a row run interleaved
# (bench/interleaved.py), on every processor and on two (taskset -c 0,1, the
# "2 CPUs" column), and each shows its best and median of five. Builds
# Release first.
# usage: [RUNS=N] bench/compare.sh [BUILD_DIR]   (default: build/release; N runs a row, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-5}
interleaved=$(pwd)/bench/interleaved.py

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qarconv io_floor adx_decode qarbench >/dev/null
qarconv=$(pwd)/$build/qarconv
floor=$(pwd)/$build/bench/io_floor
qarbench=$(pwd)/$build/bench/qarbench

work=$(mktemp -d /dev/shm/qarcompare.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The cold image lies on the build's own file system: pages of a tmpfs
# cannot be dropped.
cold=$(mktemp -d "$(pwd)/$build/qarcold.XXXXXX")
trap 'rm -rf "$work" "$cold"' EXIT
cd "$work"
cores=$(nproc)
two="taskset -c 0,1"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The converter's own default for BMP files: one worker per processor, at
# most 8 (jobs/parallel_run.h, WorkersForRun).
bmp_workers=$((cores < 8 ? cores : 8))

game=$("$qarconv" sample-disc disc | tail -n 1)
[ -f "$game" ] || game=disc/DVKT_418.06
"$qarconv" convert --quiet --game "$game" --out finished all
"$qarconv" convert --quiet --format png --game "$game" --out finished-png all
png_bytes=$(find finished-png -name '*.PNG' -printf '%s\n' | awk '{s += $1} END {print s}')

convert() { echo "$qarconv convert --quiet --game $game --out out $* all"; }

# Rows 1, 2, 6 and 7 in one interleaved set: the floors (also with files
# made as the converter makes them: without a name, linked when whole), and
# BMP and PNG output with 1, 2, 4, 8 and all workers and with the default.
set_args=("self:floor1=$floor disc finished floor-out 1" "self:floorD=$floor disc finished floor-out $bmp_workers"
  "self:unnamed1=$floor --unnamed disc finished floor-out 1"
  "self:unnamedD=$floor --unnamed disc finished floor-out $bmp_workers")
for format in bmp png; do
  for n in $(printf '%s\n' 1 2 4 8 "$cores" | sort -nu); do set_args+=("$format$n=$(convert --format "$format" --jobs "$n")"); done
  set_args+=("${format}D=$(convert --format "$format")")
done
# The same on two processors: one worker and the default (which counts the
# processors it may run on), the floors on one thread and on two.
set_args+=("self:floor1@2=$two $floor disc finished floor-out 1" "self:floorD@2=$two $floor disc finished floor-out 2")
for format in bmp png; do
  set_args+=("${format}1@2=$two $(convert --format "$format" --jobs 1)" "${format}D@2=$two $(convert --format "$format")")
done
python3 "$interleaved" --runs "$runs" --prepare 'rm -rf out' "${set_args[@]}" >runs.json

# Row 8: the run from a disc image whose pages were dropped from the cache
# (POSIX_FADV_DONTNEED over the image alone) against the same run with the
# image read into it just before.
genisoimage -quiet -udf -iso-level 1 -o "$cold/disc.iso" disc
drop="python3 -c 'import os, sys; f = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(f, 0, 0, os.POSIX_FADV_DONTNEED)' $cold/disc.iso"
warm="cat $cold/disc.iso >/dev/null"
image() { echo "$qarconv convert --quiet --game $cold/disc.iso --out out all"; }
python3 "$interleaved" --runs "$runs" --prepare 'rm -rf out' \
  --prepare-for cold "$drop" --prepare-for warm "$warm" --prepare-for cold@2 "$drop" --prepare-for warm@2 "$warm" \
  "cold=$(image)" "warm=$(image)" "cold@2=$two $(image)" "warm@2=$two $(image)" >cold.json
rm -rf "$cold"

# Row 7b: the best PNG compression against optipng -o2 over the default
# output, each on one processor, by size and time.
best_flag=""
"$qarconv" convert --help 2>&1 | grep -q -- '--png-compression' && best_flag="--png-compression best"
if [ -n "$best_flag" ]; then
  "$qarconv" convert --quiet --format png $best_flag --game "$game" --out finished-best all
  best_bytes=$(find finished-best -name '*.PNG' -printf '%s\n' | awk '{s += $1} END {print s}')
else
  best_bytes=0
fi
optipng_all="rm -rf opt && cp -r finished-png opt && find opt -name '*.PNG' -print0 | xargs -0 optipng -quiet -o2"
best_args=("optipng=taskset -c 0 sh -c \"$optipng_all\"")
[ -n "$best_flag" ] && best_args+=("best=taskset -c 0 $(convert --format png $best_flag --jobs 1)")
python3 "$interleaved" --runs 3 --prepare 'rm -rf out' "${best_args[@]}" >best.json
opt_bytes=$(find opt -name '*.PNG' -printf '%s\n' | awk '{s += $1} END {print s}')
rm -rf opt finished-best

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
# Both write a WAV file into the same tmpfs folder.
python3 "$interleaved" --runs "$runs" --prepare 'rm -rf out ffmpeg.wav' \
  "voice=$qarconv convert --quiet --game $voice_game --out out voice" \
  "ffmpeg=ffmpeg -nostdin -loglevel error -f adx -i long.adx -f wav -y ffmpeg.wav" \
  "voice@2=$two $qarconv convert --quiet --game $voice_game --out out voice" \
  "ffmpeg@2=$two ffmpeg -nostdin -loglevel error -f adx -i long.adx -f wav -y ffmpeg.wav" >voice.json
rm -f ffmpeg.wav
samples=$((seconds * rate * 2))
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; rm -rf rss-out; }
rss_five=$(peak "$qarconv" convert --quiet --game "$voice_game" --out rss-out voice)
rss_hour=$(peak "$qarconv" convert --quiet --game "$hour_game" --out rss-out voice)
rm -rf hour

# The LZ expansion of the sample disc's own sheets is its benchmark's
# (BM_LzDecompressDiscSheets) when this build has it; the other rows stay.
taskset -c 0 "$qarbench" --benchmark_filter='DecodeAdxStereo|LzDecompressSheet|LzByteByByteSheet|LzDecompressMix|DiscSheets|Memcpy' \
  --benchmark_repetitions="$runs" --benchmark_format=json >bench.json 2>/dev/null

rss=()
for format in bmp png; do
  rss+=("$(peak "$qarconv" convert --quiet --format "$format" --jobs 1 --game "$game" --out rss-out all)")
  rss+=("$(peak "$qarconv" convert --quiet --format "$format" --game "$game" --out rss-out all)")
done

# Other work on the machine skews every row; the load is told with the table.
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$cores" "$bmp_workers" "$samples" "$rss_five" "$rss_hour" "$png_bytes" "${rss[@]}" "$load_before" "$load_after" \
  "$best_bytes" "$opt_bytes" <<'PY'
import json, sys
cores, bmp_workers, samples, rss_five, rss_hour, png_bytes = (int(v) for v in sys.argv[1:7])
rss_bmp1, rss_bmpD, rss_png1, rss_pngD = (int(v) for v in sys.argv[7:11])
best_bytes, opt_bytes = int(sys.argv[13]), int(sys.argv[14])
runs = json.load(open("runs.json"))
voice = json.load(open("voice.json"))
cold = json.load(open("cold.json"))
best_runs = json.load(open("best.json"))
results = json.load(open("bench.json"))["benchmarks"]
def best(name, key):
    values = [r[key] for r in results if r.get("run_type") == "iteration" and r["name"].split("/repeats")[0] == name
              and key in r]
    return max(values) if values else float("nan")
def seconds(entry):
    return f"{entry['best']:.3f} s (median {entry['median']:.3f})"
def ratio(a, b, key):
    return a[key] / b[key]
def mib(kib):
    return f"{kib / 1024:.0f} MiB"
floor1, floorD = runs["floor1"], runs["floorD"]
unnamed1, unnamedD = runs["unnamed1"], runs["unnamedD"]
bmp1, bmpD, png1, pngD = runs["bmp1"], runs["bmpD"], runs["png1"], runs["pngD"]
def both(a, b):
    return f"{a['best'] / b['best']:.2f} (median {a['median'] / b['median']:.2f})"
def at2(label):
    return runs[f"{label}@2"]
rows = [
    ("1", "convert --jobs 1 all / I/O floor, 1 thread",
     f"{seconds(bmp1)} / {seconds(floor1)} = {both(bmp1, floor1)}", both(at2("bmp1"), at2("floor1")), "<= 2.0"),
    ("2", f"convert all, default ({bmp_workers} workers; 2 CPUs: 2) / I/O floor on as many threads",
     f"{seconds(bmpD)} / {seconds(floorD)} = {both(bmpD, floorD)}", both(at2("bmpD"), at2("floorD")),
     "<= 1.3; 2 CPUs <= 1.6"),
    ("2b", "the same against the floor of files without a name, 1 / default",
     f"{ratio(bmp1, unnamed1, 'best'):.2f} (floor {unnamed1['best']:.3f} s) / "
     f"{ratio(bmpD, unnamedD, 'best'):.2f} (floor {unnamedD['best']:.3f} s)", "", ""),
    ("3", "voice job, 5-minute stereo stream / ffmpeg -f wav file, same tmpfs",
     f"{samples / voice['voice']['best'] / 1e6:.0f} / {samples / voice['ffmpeg']['best'] / 1e6:.0f} M samples/s = "
     f"{both(voice['ffmpeg'], voice['voice'])}", both(voice["ffmpeg@2"], voice["voice@2"]), ">= 3"),
    ("3b", "peak RSS, voice job, 60-minute / 5-minute stereo stream",
     f"{mib(rss_hour)} / {mib(rss_five)} = {rss_hour / rss_five:.2f}", "", "<= 64 MiB, <= 1.10"),
    ("4a", "DecodeAdx in memory, one core", f"{best('DecodeAdxStereo', 'samples/s') / 1e6:.0f} M samples/s", "", ""),
]
def median(name, key):
    values = sorted(r[key] for r in results if r.get("run_type") == "iteration"
                    and r["name"].split("/repeats")[0] == name and key in r)
    return values[len(values) // 2] if values else float("nan")
disc_sheets, lz4_sheets = "BM_LzDecompressDiscSheets", "BM_Lz4DecompressDiscSheets"
if any(r["name"].startswith(disc_sheets) for r in results):
    rows.append(("4", "LZ expansion of the sample disc's sheets / liblz4 on the same parse, one core",
                 f"{best(disc_sheets, 'bytes_per_second') / 1e9:.2f} / {best(lz4_sheets, 'bytes_per_second') / 1e9:.2f}"
                 f" GB/s = {best(disc_sheets, 'bytes_per_second') / best(lz4_sheets, 'bytes_per_second'):.2f} (median "
                 f"{median(disc_sheets, 'bytes_per_second') / median(lz4_sheets, 'bytes_per_second'):.2f}); "
                 f"{best(disc_sheets, 'share_of_memcpy'):.3f} of memcpy", "one thread", ">= 1.0"))
else:
    rows.append(("4", "LZ expansion, the sample disc's sheets / liblz4", "n/a: no real-sheet benchmark in this build",
                 "", ">= 1.0"))
rows.append(("4b", "LZ expansion, sheet-like / memcpy",
             f"{best('BM_LzDecompressSheet', 'bytes_per_second') / 1e6:.0f} MB/s = "
             f"{best('BM_LzDecompressSheet', 'share_of_memcpy'):.3f}"
             f" (byte by byte {best('BM_LzByteByByteSheet', 'bytes_per_second') / 1e6:.0f} MB/s)", "", ""))
for i, mix in enumerate(["literals", "short copies", "long copies", "runs", "patterns"]):
    rows.append((f"4{chr(ord('c') + i)}", f"LZ expansion, {mix} / memcpy",
                 f"{best(f'BM_LzDecompressMix/mix:{i}', 'bytes_per_second') / 1e6:.0f} MB/s = "
                 f"{best(f'BM_LzDecompressMix/mix:{i}', 'share_of_memcpy'):.3f}", "", ""))
rows.append(("5", "peak RSS, one worker / default, BMP",
             f"{mib(rss_bmp1)} / {mib(rss_bmpD)}", "", "<= 100 MiB"))
rows.append(("5b", "peak RSS, one worker / default, PNG",
             f"{mib(rss_png1)} / {mib(rss_pngD)}", "", "<= 100 MiB"))
counts = sorted({1, 2, 4, 8, cores})
for format in ("bmp", "png"):
    default = runs[f"{format}D"]["best"]
    fastest = min([runs[f"{format}{n}"]["best"] for n in counts] + [default])
    rows.append(("6", f"convert --format {format} all by --jobs N, best (s)",
                 " ".join(f"{n}:{runs[f'{format}{n}']['best']:.3f}" for n in counts) +
                 f"; default {default:.3f} = {default / fastest:.2f} of the fastest", "", "default <= 1.05"))
    rows.append(("6", f"convert --format {format} all by --jobs N, median (s)",
                 " ".join(f"{n}:{runs[f'{format}{n}']['median']:.3f}" for n in counts), "", ""))
rows.append(("7", "PNG / BMP, one worker", both(png1, bmp1), both(at2("png1"), at2("bmp1")), "<= 2.0"))
rows.append(("7", "PNG / BMP, default workers", both(pngD, bmpD), both(at2("pngD"), at2("bmpD")), "<= 1.3"))
best_note = "n/a: this build has no best mode"
if best_bytes:
    best_note = (f"best mode {best_bytes:,} = {best_bytes / png_bytes:.3f} of the default, {best_bytes / opt_bytes:.3f} "
                 f"of optipng's; {best_runs['best']['best']:.2f} s against optipng's "
                 f"{best_runs['optipng']['best']:.2f} s, one processor each")
rows.append(("7b", "PNG bytes of convert --format png all; optipng -o2 over them",
             f"{png_bytes:,}; optipng {opt_bytes:,} = {opt_bytes / png_bytes:.3f}", "", "<= 0.90 of zlib's"))
rows.append(("7b", "PNG bytes, best mode / optipng -o2", best_note, "", "<= 1.0"))
rows.append(("8", "convert all from a cold disc image / warm", both(cold["cold"], cold["warm"]),
             both(cold["cold@2"], cold["warm@2"]), "<= 1.10"))
width = max(len(r[1]) for r in rows)
result_width = max(len(r[2]) for r in rows)
two_width = max(len(r[3]) for r in rows + [("", "", "", "2 CPUs")])
print(f"{cores} processors; load average before {sys.argv[11]}, after {sys.argv[12]}")
print(f"{'#':3} {'measure':{width}}  {'result':{result_width}}  {'2 CPUs':{two_width}}  goal")
for number, what, result, two, goal in rows:
    print(f"{number:3} {what:{width}}  {result:{result_width}}  {two:{two_width}}  {goal}")
PY
