#include "graphics/lz_decompress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sampledisc/lz_compress.h"

namespace qar {
namespace {

using ByteList = std::vector<std::uint8_t>;

// Output areas are pre-filled with this, so that untouched bytes show.
constexpr std::uint8_t kUntouched = 0xEE;

struct Expansion {
    ByteList output;  // the bytes written
    LzEnd end;
    ByteList area;  // the whole output area afterwards
};

Expansion Expand(const ByteList& input, std::size_t areaSize = 256) {
    ByteList area(areaSize, kUntouched);
    const LzResult result = LzDecompress(input, area);
    EXPECT_LE(result.written, area.size());
    return {ByteList(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(result.written)), result.end, area};
}

const char* Name(LzEnd end) {
    switch (end) {
        case LzEnd::Complete: return "Complete";
        case LzEnd::TruncatedToken: return "TruncatedToken";
        case LzEnd::ReferenceBeforeStart: return "ReferenceBeforeStart";
        case LzEnd::OutputFull: return "OutputFull";
    }
    return "?";
}

struct Case {
    const char* what;
    ByteList input;
    ByteList output;
    LzEnd end;
    std::size_t areaSize = 256;
};

void CheckCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Expansion got = Expand(c.input, c.areaSize);
        EXPECT_EQ(got.output, c.output) << c.what;
        EXPECT_STREQ(Name(got.end), Name(c.end)) << c.what;
        // Nothing is stored past the bytes reported.
        for (std::size_t i = got.output.size(); i < got.area.size(); ++i) {
            ASSERT_EQ(got.area[i], kUntouched) << c.what << ": byte " << i;
        }
    }
}

TEST(LzDecompress, ExpandsLiteralsEscapesAndCopies) {
    CheckCases({
        {"empty input", {}, {}, LzEnd::Complete},
        {"copy of 4 from distance 2 repeats a pair",
         {0x41, 0x42, 0xC4, 0x02},
         {0x41, 0x42, 0x41, 0x42, 0x41, 0x42},
         LzEnd::Complete},
        {"copy of 5 from distance 1 is a run", {0x33, 0xC5, 0x01}, ByteList(6, 0x33), LzEnd::Complete},
        {"count 1 stores its argument", {0xC1, 0xD7}, {0xD7}, LzEnd::Complete},
        {"highest literal", {0xBF}, {0xBF}, LzEnd::Complete},
        {"count 0 expands to nothing", {0xC0, 0x05}, {}, LzEnd::Complete},
        {"longest copy", {0x33, 0xFF, 0x01}, ByteList(64, 0x33), LzEnd::Complete},
        {"copy from farther back than its length", {1, 2, 3, 4, 0xC2, 0x04}, {1, 2, 3, 4, 1, 2}, LzEnd::Complete},
        {"distance equal to the output so far", {7, 8, 0xC2, 0x02, 9}, {7, 8, 7, 8, 9}, LzEnd::Complete},
        {"count 0 ignores its argument even at the start", {0xC0, 0xFF, 0x10}, {0x10}, LzEnd::Complete},
    });
}

TEST(LzDecompress, LongestDistanceReachesTheFirstByte) {
    ByteList input;
    for (int i = 0; i < 255; ++i) input.push_back(static_cast<std::uint8_t>(i % 0xC0));
    input.insert(input.end(), {0xC3, 0xFF});
    const Expansion got = Expand(input, 512);
    ASSERT_EQ(got.end, LzEnd::Complete);
    ASSERT_EQ(got.output.size(), 258u);
    EXPECT_EQ(ByteList(got.output.end() - 3, got.output.end()), (ByteList{0, 1, 2}));
}

// Each limit stops the expansion right before the offending token: the bytes
// before it stay, nothing of it is stored, the rest of the input is dropped.
TEST(LzDecompress, StopsAtEachLimit) {
    CheckCases({
        {"token opened by the last byte", {0x41, 0xC5}, {0x41}, LzEnd::TruncatedToken},
        {"escape opened by the last byte", {0x41, 0xC1}, {0x41}, LzEnd::TruncatedToken},
        {"empty token opened by the last byte", {0xC0}, {}, LzEnd::TruncatedToken},
        {"copy reaching one byte before the start", {0x41, 0xC3, 0x02, 0x42}, {0x41}, LzEnd::ReferenceBeforeStart},
        {"copy at the very start", {0xC2, 0x01, 0x42}, {}, LzEnd::ReferenceBeforeStart},
        {"copy that would pass the area", {0x41, 0x42, 0xC4, 0x02, 0x43}, {0x41, 0x42}, LzEnd::OutputFull, 4},
        {"literal with no room", {0x41, 0x42, 0x43}, {0x41, 0x42}, LzEnd::OutputFull, 2},
        {"escape with no room", {0x41, 0xC1, 0xD7}, {0x41}, LzEnd::OutputFull, 1},
        {"empty area", {0x41}, {}, LzEnd::OutputFull, 0},
        {"copy that fills the area exactly",
         {0x41, 0x42, 0xC4, 0x02},
         {0x41, 0x42, 0x41, 0x42, 0x41, 0x42},
         LzEnd::Complete,
         6},
        {"empty token after a full area", {0x41, 0xC0, 0x00}, {0x41}, LzEnd::Complete, 1},
    });
}

TEST(LzDecompress, DistanceZeroKeepsWhatTheAreaHeld) {
    CheckCases({
        {"in the middle", {0x41, 0xC3, 0x00, 0x42}, {0x41, kUntouched, kUntouched, kUntouched, 0x42}, LzEnd::Complete},
        {"at the start", {0xC2, 0x00}, {kUntouched, kUntouched}, LzEnd::Complete},
        {"still bounded by the area", {0x41, 0xC3, 0x00}, {0x41}, LzEnd::OutputFull, 3},
    });
}

// The expansion as the format describes it, one byte at a time, for streams
// that break no limit.
ByteList ExpandPlainly(const ByteList& input) {
    ByteList output;
    for (std::size_t in = 0; in < input.size();) {
        const std::uint8_t b = input[in++];
        if (b < 0xC0) {
            output.push_back(b);
            continue;
        }
        const unsigned n = b & 0x3F;
        const unsigned x = input[in++];
        if (n == 1) {
            output.push_back(static_cast<std::uint8_t>(x));
        } else {
            for (unsigned i = 0; i < n; ++i) output.push_back(output[output.size() - x]);
        }
    }
    return output;
}

// Copies of every count and distance (short ones that repeat a pattern,
// runs, copies from farther back than their length), in every order.
TEST(LzDecompress, CopiesOfEveryShapeMatchTheByteByByteExpansion) {
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        ByteList input;
        std::size_t produced = 0;
        while (input.size() < 400) {
            if (produced == 0 || random() % 3 == 0) {
                input.push_back(static_cast<std::uint8_t>(random() % 0xC0));
                ++produced;
                continue;
            }
            const unsigned count = 2 + random() % 62;
            const unsigned distance = 1 + random() % std::min<std::size_t>(produced, 255);
            input.push_back(static_cast<std::uint8_t>(0xC0 | count));
            input.push_back(static_cast<std::uint8_t>(distance));
            produced += count;
        }
        const Expansion got = Expand(input, produced + 16);
        ASSERT_EQ(got.end, LzEnd::Complete);
        ASSERT_EQ(got.output, ExpandPlainly(input)) << "round " << round;
    }
}

// Arbitrary streams into a small window of a larger area: the expansion
// never writes outside its window, whatever the bytes.
TEST(LzDecompress, ArbitraryStreamsStayInsideTheirArea) {
    std::mt19937 random(20240611);
    constexpr std::size_t kGuard = 64;
    for (int round = 0; round < 2000; ++round) {
        ByteList input(random() % 64);
        for (std::uint8_t& b : input) b = static_cast<std::uint8_t>(random());
        const std::size_t window = random() % 80;
        ByteList area(kGuard + window + kGuard, kUntouched);
        const LzResult result = LzDecompress(input, std::span(area).subspan(kGuard, window));
        ASSERT_LE(result.written, window);
        for (std::size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(area[i], kUntouched);
            ASSERT_EQ(area[kGuard + window + i], kUntouched);
        }
    }
}

// Streams of every item shape at random — literal runs short and long,
// escapes, empty tokens, copies of every count and distance, now and then a
// distance of 0 or one reaching before the start, filler or a token cut off
// at the end — long enough for the wide loop, into areas that end anywhere
// and hold random bytes beforehand. The whole area, inside a guarded buffer,
// must come out as the byte-by-byte expansion leaves it.
TEST(LzDecompress, AgreesWithTheByteByByteExpansionOnRandomStreams) {
    std::mt19937 random(0x1A2B3C);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    constexpr std::size_t kGuard = 32;
    for (int round = 0; round < 3000; ++round) {
        ByteList input;
        std::size_t produced = 0;
        const std::size_t length = below(round % 10 == 0 ? 20000 : 3000);
        // Where a copy breaks a limit: a distance of 0, or one past the start.
        const std::size_t keepAt = below(length + 1);
        const std::size_t reachAt = random() % 4 == 0 ? below(300) : length;
        while (input.size() < length) {
            const std::size_t kind = below(16);
            if (kind < 6 || produced == 0) {
                for (std::size_t n = 1 + below(kind == 0 ? 80 : 12); n > 0; --n, ++produced) {
                    input.push_back(static_cast<std::uint8_t>(below(0xC0)));
                }
            } else if (kind < 8) {
                const auto count = static_cast<std::uint8_t>(below(2));  // escape or empty token
                input.push_back(0xC0 | count);
                input.push_back(static_cast<std::uint8_t>(random()));
                produced += count;
            } else {
                const auto count = static_cast<unsigned>(2 + below(kind < 12 ? 15 : 62));
                auto distance =
                    static_cast<std::size_t>(1 + below(std::min<std::size_t>(produced, kind % 2 ? 255 : 16)));
                if (input.size() >= keepAt && input.size() < keepAt + 2) distance = 0;
                if (input.size() >= reachAt && produced < 255) distance = produced + 1;
                input.push_back(static_cast<std::uint8_t>(0xC0 | count));
                input.push_back(static_cast<std::uint8_t>(distance));
                produced += count;
            }
        }
        if (random() % 4 == 0) input.insert(input.end(), 2 * below(100), 0xC0);               // filler
        if (random() % 8 == 0) input.push_back(static_cast<std::uint8_t>(0xC0 | below(64)));  // cut-off token

        const std::size_t window = random() % 2 == 0 ? produced + below(200) : below(produced + 1);
        ByteList area(kGuard + window + kGuard);
        for (std::uint8_t& b : area) b = static_cast<std::uint8_t>(random());
        ByteList expected = area;
        const LzResult want = sample::LzExpandByteByByte(input, std::span(expected).subspan(kGuard, window));
        const LzResult got = LzDecompress(input, std::span(area).subspan(kGuard, window));
        ASSERT_EQ(got.written, want.written) << "round " << round;
        ASSERT_STREQ(Name(got.end), Name(want.end)) << "round " << round;
        ASSERT_EQ(area, expected) << "round " << round;
    }
}

// Whether a copy of distance 0 lies within the first `written` bytes the
// stream expands to: what keptHeldBytes must say.
bool KeepsHeldBytes(const ByteList& input, std::size_t written) {
    std::size_t produced = 0;
    for (std::size_t in = 0; in + 1 < input.size() && produced < written;) {
        if (input[in] < 0xC0) {
            ++in;
            ++produced;
            continue;
        }
        const unsigned count = input[in] & 0x3F;
        if (count >= 2 && input[in + 1] == 0 && produced + count <= written) return true;
        produced += count;
        in += 2;
    }
    return false;
}

// The edges of the expansion's 64-byte blocks: each shape repeated from every
// offset against the blocks (after enough literals that copies may reach far
// back) for some thousands of output bytes, ended by a run or by filler that
// makes nothing (as sheets are padded), into areas that end right at the
// expansion's end, a little past it, far past it (as the decode buffer does)
// and just before it. Shapes: copies of each
// distance up to 17 with counts around the 16-byte chunks (overlapping ones
// repeat a pattern), copies from the farthest back, runs of token bytes whose
// arguments look like tokens, blocks that make almost nothing, distance-0
// copies, long literal runs.
TEST(LzDecompress, BlockEdgesAgreeWithTheByteByByteExpansion) {
    struct Shape {
        std::string what;
        ByteList body;
    };
    std::vector<Shape> shapes;
    for (unsigned d = 1; d <= 17; ++d) {
        for (unsigned n : {2, 15, 16, 17, 33, 63}) {
            shapes.push_back({"copy of " + std::to_string(n) + " from " + std::to_string(d),
                              {static_cast<std::uint8_t>(0xC0 | n), static_cast<std::uint8_t>(d), 0x41}});
        }
    }
    ByteList longLiterals(70);
    for (std::size_t i = 0; i < longLiterals.size(); ++i) longLiterals[i] = static_cast<std::uint8_t>(i + 1);
    const std::vector<Shape> others = {
        {"copies from 255 back", {0xFF, 0xFF, 0xC3, 0xFE, 0x41}},
        {"escapes of token bytes", {0xC1, 0xC1, 0xC1, 0xFF, 0xC1, 0xC0, 0xE0, 0x09}},
        {"empty tokens with token bytes as arguments", {0xC0, 0xC0, 0xC0, 0xC1, 0xC2, 0x05, 0xE0, 0x01}},
        {"blocks of little output", {0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC1, 0x00, 0x42}},
        {"distance 0 among copies", {0xC5, 0x00, 0xC9, 0x03, 0x41, 0xF0, 0x20}},
        {"long literal runs", longLiterals},
    };
    shapes.insert(shapes.end(), others.begin(), others.end());
    const ByteList run = {0xFF, 0x01};
    const ByteList filler(100, 0xC0);

    constexpr std::size_t kGuard = 32;
    constexpr std::size_t kOutput = 3500;  // well past what the wide loop needs ahead of it
    // What the areas hold beforehand.
    std::mt19937 random(0xB10C);
    ByteList noise(4 * kOutput + 8192);
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
    for (const Shape& shape : shapes) {
        ByteList whole(4 * kOutput);
        ByteList once(256, 0x41);
        once.insert(once.end(), shape.body.begin(), shape.body.end());
        const std::size_t perRepeat = sample::LzExpandByteByByte(once, whole).written - 256;
        ByteList body;
        for (std::size_t made = 0; made < kOutput; made += perRepeat) {
            body.insert(body.end(), shape.body.begin(), shape.body.end());
        }
        for (std::size_t lead = 256; lead < 256 + 64; ++lead) {
            for (const ByteList* tail : {&run, &filler}) {
                ByteList input;
                for (std::size_t i = 0; i < lead; ++i) input.push_back(static_cast<std::uint8_t>(i % 0xC0));
                input.insert(input.end(), body.begin(), body.end());
                input.insert(input.end(), tail->begin(), tail->end());
                const std::size_t produced = sample::LzExpandByteByByte(input, whole).written;
                for (const std::size_t window : {produced, produced + 16, produced + 4096, produced - 1}) {
                    ByteList area(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(kGuard + window + kGuard));
                    ByteList expected = area;
                    const LzResult want =
                        sample::LzExpandByteByByte(input, std::span(expected).subspan(kGuard, window));
                    const LzResult got = LzDecompress(input, std::span(area).subspan(kGuard, window));
                    SCOPED_TRACE(shape.what + ", lead " + std::to_string(lead) + ", area " + std::to_string(window));
                    ASSERT_EQ(got.written, want.written);
                    ASSERT_STREQ(Name(got.end), Name(want.end));
                    ASSERT_EQ(got.keptHeldBytes, KeepsHeldBytes(input, got.written));
                    ASSERT_EQ(area, expected);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qar
