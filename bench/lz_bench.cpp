// LzDecompress on the sample disc's own fighter sheets, on sheet-like data and
// on streams of one token kind each, against memcpy of the same output sizes
// and the byte-by-byte expansion.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <span>
#include <vector>

#include "bench/bench_support.h"
#include "graphics/lz_decompress.h"
#include "sampledisc/lz_compress.h"

namespace {

constexpr std::size_t kTileBytes = 128;
constexpr std::size_t kTileLineBytes = 8;
constexpr std::size_t kSheetBytes = 4 * 1024 * 1024;  // about what the largest sheets expand to

// Tiles as fighter sheets hold them: transparent lines (runs of zero), lines
// that repeat the one above, lines drawn in runs of a few colours, and now and
// then a tile that repeats the one before.
std::vector<std::uint8_t> SheetLikeData() {
    std::mt19937 random(0x5EED);
    std::vector<std::uint8_t> data;
    data.reserve(kSheetBytes);
    while (data.size() + kTileBytes <= kSheetBytes) {
        // Only the tile just before lies within the 255-byte reach of a copy.
        if (data.size() >= kTileBytes && random() % 8 == 0) {
            const std::size_t from = data.size() - kTileBytes;
            for (std::size_t i = 0; i < kTileBytes; ++i) data.push_back(data[from + i]);
            continue;
        }
        const unsigned colours = 2 + random() % 6;
        const unsigned base = random() % 10;
        unsigned colour = base;
        for (std::size_t line = 0; line < kTileBytes / kTileLineBytes; ++line) {
            const unsigned kind = random() % 10;
            for (std::size_t b = 0; b < kTileLineBytes; ++b) {
                if (kind < 3) {
                    data.push_back(0x00);
                } else if (kind < 6 && line > 0) {
                    data.push_back(data[data.size() - kTileLineBytes]);
                } else {
                    unsigned pixels[2];
                    for (unsigned& pixel : pixels) {
                        if (random() % 3 == 0) colour = base + random() % colours;
                        pixel = colour & 0xF;
                    }
                    data.push_back(static_cast<std::uint8_t>(pixels[0] | pixels[1] << 4));
                }
            }
        }
    }
    return data;
}

struct Fixture {
    std::vector<std::uint8_t> original = SheetLikeData();
    std::vector<std::uint8_t> compressed = qar::sample::LzCompress(original);
    double memcpyBytesPerSecond = 0;
};

void CopyOnce(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& from) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
}

// memcpy's speed on this machine, the median of a few rounds, so that the LZ
// benchmark can state its speed as a share of it.
double MeasureMemcpy(const std::vector<std::uint8_t>& from) {
    std::vector<std::uint8_t> to(from.size());
    CopyOnce(to, from);
    std::vector<double> rates;
    for (int round = 0; round < 51; ++round) {
        const auto start = std::chrono::steady_clock::now();
        CopyOnce(to, from);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        rates.push_back(static_cast<double>(from.size()) / took.count());
    }
    std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
    return rates[rates.size() / 2];
}

const Fixture& TheFixture() {
    static Fixture fixture = [] {
        Fixture f;
        f.memcpyBytesPerSecond = MeasureMemcpy(f.original);
        return f;
    }();
    return fixture;
}

using Expansion = qar::LzResult (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);

// The expansion's speed as a share of memcpy's, both timed by the clock.
void CountShare(benchmark::State& state, std::chrono::steady_clock::time_point start, std::size_t outputBytes) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double bytesPerSecond =
        static_cast<double>(state.iterations()) * static_cast<double>(outputBytes) / took.count();
    state.counters["share_of_memcpy"] = bytesPerSecond / TheFixture().memcpyBytesPerSecond;
}

// LzDecompress, and the byte-by-byte expansion it must agree with, on the
// same sheet-like stream.
template <Expansion Expand>
void BM_LzDecompressSheet(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    std::vector<std::uint8_t> output(fixture.original.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const qar::LzResult result = Expand(fixture.compressed, output);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    CountShare(state, start, fixture.original.size());
    if (Expand(fixture.compressed, output).written != fixture.original.size() || output != fixture.original) {
        state.SkipWithError("the expansion does not give the original back");
        return;
    }
    const auto outputBytes = static_cast<std::int64_t>(fixture.original.size());
    state.SetBytesProcessed(state.iterations() * outputBytes);
    state.counters["compressed_bytes"] = static_cast<double>(fixture.compressed.size());
    state.counters["output_bytes"] = static_cast<double>(outputBytes);
    state.counters["memcpy_bytes_per_second"] = fixture.memcpyBytesPerSecond;
}
BENCHMARK(BM_LzDecompressSheet<qar::LzDecompress>)->Name("BM_LzDecompressSheet")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzDecompressSheet<qar::sample::LzExpandByteByByte>)
    ->Name("BM_LzByteByByteSheet")
    ->Unit(benchmark::kMillisecond);

void BM_MemcpySameOutputSize(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    std::vector<std::uint8_t> output(fixture.original.size());
    for (auto _ : state) CopyOnce(output, fixture.original);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture.original.size()));
}
BENCHMARK(BM_MemcpySameOutputSize)->Unit(benchmark::kMillisecond);

// Every OBJ and OBJ2 sheet of the sample disc as the converter reads it, and
// each expanded: what the fighter job's expansion works on.
struct DiscSheets {
    std::vector<std::vector<std::uint8_t>> compressed;
    std::vector<std::vector<std::uint8_t>> expanded;
    std::size_t expandedBytes = 0;
    std::size_t largest = 0;
    double memcpyBytesPerSecond = 0;
    const char* failure = nullptr;
};

// One memcpy of each sheet's expanded size, into one area as the expansion
// writes into the one decode buffer.
void CopySheetsOnce(const DiscSheets& sheets, std::vector<std::uint8_t>& area) {
    for (const std::vector<std::uint8_t>& sheet : sheets.expanded) {
        std::memcpy(area.data(), sheet.data(), sheet.size());
        benchmark::DoNotOptimize(area.data());
        benchmark::ClobberMemory();
    }
}

const DiscSheets& TheDiscSheets() {
    static const DiscSheets sheets = [] {
        DiscSheets s;
        const qar::bench::SampleDisc& disc = qar::bench::FighterDisc();
        if (!disc.written) {
            s.failure = "the sample disc could not be written";
            return s;
        }
        for (const char* folder : {"DATA/OBJ", "DATA/OBJ2"}) {
            std::vector<qar::bench::fs::path> paths;
            for (const auto& entry : qar::bench::fs::directory_iterator(disc.root / folder)) {
                paths.push_back(entry.path());
            }
            std::sort(paths.begin(), paths.end());
            for (const qar::bench::fs::path& path : paths) {
                std::vector<std::uint8_t> file(qar::bench::fs::file_size(path));
                std::ifstream(path, std::ios::binary)
                    .read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
                s.compressed.push_back(std::move(file));
            }
        }
        std::vector<std::uint8_t> area(qar::kDecodeBufferSize);
        for (const std::vector<std::uint8_t>& file : s.compressed) {
            const qar::LzResult result = qar::sample::LzExpandByteByByte(file, area);
            s.expanded.emplace_back(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(result.written));
            s.expandedBytes += result.written;
            s.largest = std::max(s.largest, result.written);
        }
        if (s.compressed.empty()) s.failure = "the sample disc holds no sheets";
        // memcpy's speed over the same sizes, the median of a few rounds.
        std::vector<std::uint8_t> to(s.largest);
        CopySheetsOnce(s, to);
        std::vector<double> rates;
        for (int round = 0; round < 21; ++round) {
            const auto start = std::chrono::steady_clock::now();
            CopySheetsOnce(s, to);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            rates.push_back(static_cast<double>(s.expandedBytes) / took.count());
        }
        std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
        s.memcpyBytesPerSecond = rates[rates.size() / 2];
        return s;
    }();
    return sheets;
}

// LzDecompress of every sheet of the sample disc in turn, into one area of
// the decode buffer's size; share_of_memcpy against memcpy of the same sizes.
void BM_LzDecompressDiscSheets(benchmark::State& state) {
    const DiscSheets& sheets = TheDiscSheets();
    if (!qar::bench::Ready(state, sheets.failure)) return;
    std::vector<std::uint8_t> area(qar::kDecodeBufferSize);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const std::vector<std::uint8_t>& file : sheets.compressed) {
            benchmark::DoNotOptimize(qar::LzDecompress(file, area));
            benchmark::ClobberMemory();
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double bytesPerSecond =
        static_cast<double>(state.iterations()) * static_cast<double>(sheets.expandedBytes) / took.count();
    for (std::size_t i = 0; i < sheets.compressed.size(); ++i) {
        const qar::LzResult result = qar::LzDecompress(sheets.compressed[i], area);
        if (result.written != sheets.expanded[i].size() ||
            !std::equal(sheets.expanded[i].begin(), sheets.expanded[i].end(), area.begin())) {
            state.SkipWithError("the expansion does not agree with the byte-by-byte one");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheets.expandedBytes));
    state.counters["share_of_memcpy"] = bytesPerSecond / sheets.memcpyBytesPerSecond;
    state.counters["memcpy_bytes_per_second"] = sheets.memcpyBytesPerSecond;
    state.counters["sheets"] = static_cast<double>(sheets.compressed.size());
    state.counters["output_bytes"] = static_cast<double>(sheets.expandedBytes);
    state.counters["compressed_bytes"] = 0;
    for (const auto& file : sheets.compressed) state.counters["compressed_bytes"] += static_cast<double>(file.size());
}
BENCHMARK(BM_LzDecompressDiscSheets)->Unit(benchmark::kMillisecond);

// The copies of a sheet's own stream, re-encoded as an lz4 block: what the
// fastest decoder Debian has does with the same parse. lz4 has no copy
// shorter than 4 bytes, so shorter copies (and those of distance 0, which
// keep what the area held) go as literals, as do copies in the last 12 bytes,
// where an lz4 block allows none.
std::vector<std::uint8_t> Lz4BlockOf(const std::vector<std::uint8_t>& stream,
                                     const std::vector<std::uint8_t>& expanded) {
    constexpr std::size_t kMinMatch = 4;
    constexpr std::size_t kLastLiterals = 12;
    std::vector<std::uint8_t> block;
    auto length = [&block](std::size_t rest) {
        for (; rest >= 255; rest -= 255) block.push_back(255);
        block.push_back(static_cast<std::uint8_t>(rest));
    };
    std::size_t literalsFrom = 0;
    auto sequence = [&](std::size_t at, std::size_t count, std::size_t distance) {
        const std::size_t literals = at - literalsFrom;
        const std::size_t match = count - kMinMatch;
        block.push_back(
            static_cast<std::uint8_t>(std::min<std::size_t>(literals, 15) << 4 | std::min<std::size_t>(match, 15)));
        if (literals >= 15) length(literals - 15);
        block.insert(block.end(), expanded.begin() + static_cast<std::ptrdiff_t>(literalsFrom),
                     expanded.begin() + static_cast<std::ptrdiff_t>(at));
        block.push_back(static_cast<std::uint8_t>(distance));
        block.push_back(static_cast<std::uint8_t>(distance >> 8));
        if (match >= 15) length(match - 15);
        literalsFrom = at + count;
    };
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < stream.size()) {
        const std::uint8_t first = stream[in];
        if (first < 0xC0) {
            ++in;
            ++out;
            continue;
        }
        const std::size_t count = first & 0x3F;
        const std::size_t distance = in + 1 < stream.size() ? stream[in + 1] : 0;
        in += 2;
        if (count >= kMinMatch && distance != 0 && out + count + kLastLiterals <= expanded.size()) {
            sequence(out, count, distance);
        }
        out += count;
    }
    // The last sequence: literals only.
    const std::size_t literals = expanded.size() - literalsFrom;
    block.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(literals, 15) << 4));
    if (literals >= 15) length(literals - 15);
    block.insert(block.end(), expanded.begin() + static_cast<std::ptrdiff_t>(literalsFrom), expanded.end());
    return block;
}

// Every sheet's lz4 block decoded by liblz4, as BM_LzDecompressDiscSheets
// decodes our own; share_of_ours is ours against this (row 4 of compare.sh).
void BM_Lz4DecompressDiscSheets(benchmark::State& state) {
    const DiscSheets& sheets = TheDiscSheets();
    if (!qar::bench::Ready(state, sheets.failure)) return;
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t i = 0; i < sheets.compressed.size(); ++i) {
        blocks.push_back(Lz4BlockOf(sheets.compressed[i], sheets.expanded[i]));
    }
    std::vector<std::uint8_t> area(qar::kDecodeBufferSize);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const int got =
            LZ4_decompress_safe(reinterpret_cast<const char*>(blocks[i].data()), reinterpret_cast<char*>(area.data()),
                                static_cast<int>(blocks[i].size()), static_cast<int>(area.size()));
        if (got != static_cast<int>(sheets.expanded[i].size()) ||
            !std::equal(sheets.expanded[i].begin(), sheets.expanded[i].end(), area.begin())) {
            state.SkipWithError("the lz4 block does not give the sheet back");
            return;
        }
    }
    for (auto _ : state) {
        for (const std::vector<std::uint8_t>& block : blocks) {
            benchmark::DoNotOptimize(
                LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(area.data()),
                                    static_cast<int>(block.size()), static_cast<int>(area.size())));
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheets.expandedBytes));
    state.counters["compressed_bytes"] = 0;
    for (const auto& block : blocks) state.counters["compressed_bytes"] += static_cast<double>(block.size());
}
BENCHMARK(BM_Lz4DecompressDiscSheets)->Unit(benchmark::kMillisecond);

void BM_MemcpyDiscSheetSizes(benchmark::State& state) {
    const DiscSheets& sheets = TheDiscSheets();
    if (!qar::bench::Ready(state, sheets.failure)) return;
    std::vector<std::uint8_t> area(sheets.largest);
    for (auto _ : state) CopySheetsOnce(sheets, area);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheets.expandedBytes));
}
BENCHMARK(BM_MemcpyDiscSheetSizes)->Unit(benchmark::kMillisecond);

// Streams of one token kind each, written straight as tokens, so that each
// shape's speed shows on its own.
enum class TokenMix {
    Literals,     // runs of 1 to 16 literals, 1 in 16 an escaped byte
    ShortCopies,  // copies of 2 to 9 bytes from 9 to 255 back
    LongCopies,   // copies of 32 to 63 bytes from 64 to 255 back
    Runs,         // copies of 8 to 63 bytes from 1 back
    Patterns,     // copies of 4 to 63 bytes from 2 to 15 back
};

constexpr std::uint8_t kToken = 0xC0;

std::vector<std::uint8_t> MixStream(TokenMix mix) {
    std::mt19937 random(static_cast<unsigned>(mix) + 1);
    std::vector<std::uint8_t> stream;
    std::size_t produced = 0;
    auto literal = [&] {
        if (random() % 16 == 0) {
            stream.push_back(kToken | 1);
            stream.push_back(static_cast<std::uint8_t>(kToken + random() % 0x40));
        } else {
            stream.push_back(static_cast<std::uint8_t>(random() % kToken));
        }
        ++produced;
    };
    auto copy = [&](unsigned count, unsigned distance) {
        stream.push_back(static_cast<std::uint8_t>(kToken | count));
        stream.push_back(static_cast<std::uint8_t>(distance));
        produced += count;
    };
    auto between = [&](unsigned low, unsigned high) { return low + random() % (high - low + 1); };
    while (produced < kSheetBytes - 64) {
        if (produced < 256 || mix == TokenMix::Literals) {
            for (unsigned n = between(1, 16); n > 0; --n) literal();
            continue;
        }
        literal();
        switch (mix) {
            case TokenMix::Literals: break;
            case TokenMix::ShortCopies: copy(between(2, 9), between(9, 255)); break;
            case TokenMix::LongCopies: copy(between(32, 63), between(64, 255)); break;
            case TokenMix::Runs: copy(between(8, 63), 1); break;
            case TokenMix::Patterns: copy(between(4, 63), between(2, 15)); break;
        }
    }
    return stream;
}

void BM_LzDecompressMix(benchmark::State& state) {
    const auto mix = static_cast<TokenMix>(state.range(0));
    const std::vector<std::uint8_t> stream = MixStream(mix);
    std::vector<std::uint8_t> output(kSheetBytes);
    const qar::LzResult first = qar::LzDecompress(stream, output);
    if (first.end != qar::LzEnd::Complete) {
        state.SkipWithError("the stream does not expand whole");
        return;
    }
    TheFixture();  // memcpy is measured before the clock starts
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qar::LzDecompress(stream, output));
        benchmark::ClobberMemory();
    }
    CountShare(state, start, first.written);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(first.written));
}
BENCHMARK(BM_LzDecompressMix)
    ->ArgName("mix")
    ->DenseRange(static_cast<int>(TokenMix::Literals), static_cast<int>(TokenMix::Patterns))
    ->Unit(benchmark::kMillisecond);

}  // namespace
