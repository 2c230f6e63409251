// LzDecompress on sheet-like data against memcpy of the same output size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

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

void BM_LzDecompressSheet(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    std::vector<std::uint8_t> output(fixture.original.size());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const qar::LzResult result = qar::LzDecompress(fixture.compressed, output);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (qar::LzDecompress(fixture.compressed, output).written != fixture.original.size() ||
        output != fixture.original) {
        state.SkipWithError("the expansion does not give the original back");
        return;
    }
    const auto outputBytes = static_cast<std::int64_t>(fixture.original.size());
    state.SetBytesProcessed(state.iterations() * outputBytes);
    state.counters["compressed_bytes"] = static_cast<double>(fixture.compressed.size());
    state.counters["output_bytes"] = static_cast<double>(outputBytes);
    state.counters["memcpy_bytes_per_second"] = fixture.memcpyBytesPerSecond;
    // The expansion's speed as a share of memcpy's, both timed by the clock.
    const double lzBytesPerSecond =
        static_cast<double>(state.iterations()) * static_cast<double>(outputBytes) / took.count();
    state.counters["share_of_memcpy"] = lzBytesPerSecond / fixture.memcpyBytesPerSecond;
}
BENCHMARK(BM_LzDecompressSheet)->Unit(benchmark::kMillisecond);

void BM_MemcpySameOutputSize(benchmark::State& state) {
    const Fixture& fixture = TheFixture();
    std::vector<std::uint8_t> output(fixture.original.size());
    for (auto _ : state) CopyOnce(output, fixture.original);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture.original.size()));
}
BENCHMARK(BM_MemcpySameOutputSize)->Unit(benchmark::kMillisecond);

}  // namespace
