#include "graphics/lz_decompress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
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

}  // namespace
}  // namespace qar
