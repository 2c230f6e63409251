/*
 * Runs the compressor's output through the engine's own decoder and compares the result with the
 * input, so both sides must agree on the stream format. Other tests bound the compressed size for
 * repetitive and repeat-free input, and check that padding a stream to a wanted size leaves its
 * data intact apart from one filler byte. The random inputs come from fixed seeds, so a failure
 * can be repeated with the same bytes.
 */
#include "sampledisc/lz_compress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "graphics/lz_decompress.h"

namespace qar::sample {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Expands with the engine's decoder into an area with room to spare, so that
// any stray output past the data would show.
ByteVector Expand(const ByteVector& compressed, std::size_t room) {
    ByteVector area(room, 0xEE);
    const LzResult result = LzDecompress(compressed, area);
    EXPECT_EQ(result.end, LzEnd::Complete);
    // Cutting to the reported count makes the caller's comparison test the length too: a decoder
    // that wrote one byte too many gives a longer vector.
    area.resize(result.written);
    return area;
}

ByteVector RandomBytes(std::size_t size, std::uint32_t seed) {
    // The C++ standard fixes the sequence of mt19937 for a given seed, so these bytes are the same
    // on every platform.
    std::mt19937 generator(seed);
    ByteVector bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Rows of 4-bit pixels with repeated tiles and long stretches of one value,
// as the fighter sheets are laid out.
ByteVector SheetLike() {
    ByteVector bytes;
    std::mt19937 generator(7);
    for (int tile = 0; tile < 300; ++tile) {
        // Drawn once per tile, so all 128 bytes of a tile follow one pattern.
        const int kind = static_cast<int>(generator() % 4);
        for (int i = 0; i < 128; ++i) {
            switch (kind) {
                case 0: bytes.push_back(0x00); break;
                // Eight equal bytes at a time, both nibbles alike: i = 20 gives 20 / 8 = 2 and so
                // 0x22.
                case 1: bytes.push_back(static_cast<std::uint8_t>(0x11 * (i / 8 % 16))); break;
                case 2: bytes.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0xF2 : 0x2F)); break;
                default: bytes.push_back(static_cast<std::uint8_t>(generator())); break;
            }
        }
        // The tile number, low byte first, breaks up neighbouring tiles of the same kind: tile 299
        // is 0x012B and ends in 2B 01.
        bytes.push_back(static_cast<std::uint8_t>(tile));
        bytes.push_back(static_cast<std::uint8_t>(tile >> 8));
    }
    return bytes;
}

struct RoundTripCase {
    std::string name;
    ByteVector data;
};

std::vector<RoundTripCase> RoundTripCases() {
    ByteVector highBytes;
    for (int value = 0xC0; value <= 0xFF; ++value) highBytes.push_back(static_cast<std::uint8_t>(value));
    ByteVector highRepeated;
    for (int round = 0; round < 20; ++round)
        highRepeated.insert(highRepeated.end(), highBytes.begin(), highBytes.end());
    ByteVector runs;
    for (int value : {0x00, 0xC0, 0xFF, 0x41}) runs.insert(runs.end(), 1000, static_cast<std::uint8_t>(value));
    ByteVector pattern;
    // The index runs from 0 to 2 and so never reaches the literal's closing zero. The cast turns a
    // possibly negative char back into 0xC7.
    for (int i = 0; i < 5000; ++i) pattern.push_back(static_cast<std::uint8_t>("\x01\xC7\x02"[i % 3]));
    ByteVector farRepeat = RandomBytes(255, 3);
    // Inserting a vector's own range into itself is not allowed, since growth can invalidate the
    // iterators, so the block is repeated from a copy. Each repeat lies exactly 255 bytes after
    // its source.
    const ByteVector farCopy = farRepeat;
    farRepeat.insert(farRepeat.end(), farCopy.begin(), farCopy.end());
    farRepeat.insert(farRepeat.end(), farCopy.begin(), farCopy.end());
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"one escaped byte", {0xC0}},
        {"random", RandomBytes(100000, 1)},
        {"runs", runs},
        {"all high bytes once", highBytes},
        {"all high bytes repeated", highRepeated},
        {"three-byte pattern", pattern},
        {"repeat at the farthest distance", farRepeat},
        {"sheet-like", SheetLike()},
    };
}

TEST(LzCompress, RoundTripsThroughTheDecoder) {
    for (const auto& [name, data] : RoundTripCases()) {
        SCOPED_TRACE(name);
        const ByteVector compressed = LzCompress(data);
        EXPECT_EQ(Expand(compressed, data.size() + 64), data);
    }
}

TEST(LzCompress, CompressesRepeats) {
    // 64 bytes per copy token at most (a literal then 63), so a run of 10,000
    // must come out near 10,000 / 63 * 2 bytes; a plain literal stream would be
    // 10,000.
    const ByteVector run(10000, 0x00);
    EXPECT_LE(LzCompress(run).size(), 10000u / 63 * 2 + 4);
    const ByteVector sheet = SheetLike();
    // Tiles of random bytes hardly shrink, so the bound for the mixed sheet is much looser than
    // that for a plain run.
    EXPECT_LT(LzCompress(sheet).size(), sheet.size() * 3 / 4);
}

TEST(LzCompress, HighBytesCostAtMostTwoBytesEach) {
    // Random high bytes have no repeats; each is stored as 0xC1 b.
    ByteVector high = RandomBytes(4096, 9);
    for (auto& byte : high) byte |= 0xC0;
    EXPECT_LE(LzCompress(high).size(), high.size() * 2);
}

TEST(PadCompressedTo, ReachesTheExactSizeAndExpandsToTheData) {
    const ByteVector data = SheetLike();
    const ByteVector compressed = LzCompress(data);
    for (std::size_t extra : {0u, 1u, 2u, 3u, 1000u, 1001u}) {
        SCOPED_TRACE(extra);
        // Padding changes the vector in place, so each round starts again from the unpadded
        // stream.
        ByteVector padded = compressed;
        PadCompressedTo(padded, compressed.size() + extra);
        ASSERT_EQ(padded.size(), compressed.size() + extra);
        ByteVector expected = data;
        // An extra of 3 leaves one zero byte after the data, while an extra of 2 leaves none.
        if (extra % 2 != 0) expected.push_back(0x00);  // the odd filler literal
        EXPECT_EQ(Expand(padded, data.size() + 64), expected);
    }
}

TEST(PadCompressedTo, LeavesALargerStreamAlone) {
    ByteVector compressed = LzCompress(RandomBytes(100, 5));
    const ByteVector before = compressed;
    // The target is ten bytes below the present size; cutting the stream down to it would lose
    // data.
    PadCompressedTo(compressed, compressed.size() - 10);
    EXPECT_EQ(compressed, before);
}

}  // namespace
}  // namespace qar::sample
