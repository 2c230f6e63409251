#include "audio/adx_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace qar {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// One frame: its leading bytes as given (scale high, scale low, code bytes),
// zeros for the rest.
ByteVector Frame(std::initializer_list<std::uint8_t> leading) {
    ByteVector frame(leading);
    frame.resize(kAdxFrameBytes, 0);
    return frame;
}

ByteVector Join(std::initializer_list<ByteVector> parts) {
    ByteVector out;
    for (const ByteVector& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<std::int16_t> Samples(const ByteVector& bytes, std::size_t count) {
    std::vector<std::int16_t> out;
    for (std::size_t k = 0; k < count; ++k) {
        out.push_back(static_cast<std::int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8));
    }
    return out;
}

struct Sequence {
    const char* what;
    ByteVector source;
    std::int32_t sampleCount;
    int channels;
    std::vector<std::int16_t> first;
};

TEST(AdxDecoder, DecodesTheFormatsWorkedExamples) {
    const Sequence cases[] = {
        {"scale 256, codes +1 -1, then zeros", Frame({0x01, 0x00, 0x1F}), 32, 1, {256, 202, 156, 117, 84, 56, 32, 12}},
        // Code +1 at scale 1000 sets s1 = 1000 with s2 = 0; code-0 steps follow.
        {"code-0 steps from 1000", Frame({0x03, 0xE8, 0x10}), 32, 1, {1000, 1790, 2403, 2867, 3206}},
        {"code-0 steps from -1000 round toward minus infinity",
         Frame({0x03, 0xE8, 0xF0}),
         32,
         1,
         {-1000, -1791, -2406, -2873, -3216}},
        {"code 7 at scale 8192 saturates and the clipped value feeds the prediction",
         Frame({0x20, 0x00, 0x70}),
         32,
         1,
         {32767, 32767, 32399, 31740}},
        {"two channels interleave, each with its own state",
         Join({Frame({0x10, 0x00, 0x80}), Frame({0x20, 0x00, 0x70})}),
         32,
         2,
         {-32768, 32767, -32768, 32767, -32400, 32399, -31742, 31740}},
        // 7 x 65535 x 16384 passes 2^31: a 32-bit sum would wrap to a large
        // negative value and give -32768 here.
        {"the largest scale saturates instead of wrapping",
         Frame({0xFF, 0xFF, 0x77, 0x00, 0x80}),
         32,
         1,
         {32767, 32767, 32399, 31740, -32768, -32768, -32400}},
    };
    for (const Sequence& c : cases) {
        SCOPED_TRACE(c.what);
        ByteVector out(256, 0);
        ASSERT_GT(DecodeAdx(c.source, out, c.sampleCount, c.channels), 0);
        EXPECT_EQ(Samples(out, c.first.size()), c.first);
    }
}

TEST(AdxDecoder, CarriesThePredictorFromFrameToFrame) {
    // A silent second frame (scale 0) is pure prediction from the first frame's last two samples.
    const ByteVector source = Join({Frame({0x03, 0xE8, 0x10}), Frame({})});
    ByteVector out(128);
    ASSERT_EQ(DecodeAdx(source, out, 64, 1), 64);
    const std::vector<std::int16_t> s = Samples(out, 34);
    EXPECT_NE(s[32], 0);
    EXPECT_EQ(s[32], (29336 * s[31] - 13136 * s[30]) >> 14);
    EXPECT_EQ(s[33], (29336 * s[32] - 13136 * s[31]) >> 14);
}

TEST(AdxDecoder, DecodesWholeFramesAndReadsOnlyThoseItCounts) {
    struct Case {
        std::int32_t sampleCount;
        int channels;
        std::int32_t values;      // the result
        std::size_t sourceBytes;  // exactly what it needs: one byte less is refused
    };
    const Case cases[] = {
        {1, 1, 32, 18}, {32, 1, 32, 18}, {33, 1, 64, 36}, {10, 2, 64, 36}, {33, 2, 128, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleCount << " samples, " << c.channels << " channels");
        const ByteVector source(c.sourceBytes, 0x11);
        ByteVector out(static_cast<std::size_t>(c.values) * 2);
        EXPECT_EQ(DecodeAdx(source, out, c.sampleCount, c.channels), c.values);

        ByteVector untouched(out.size(), 0xAB);
        EXPECT_EQ(DecodeAdx(Bytes(source).first(c.sourceBytes - 1), untouched, c.sampleCount, c.channels), -1);
        ByteVector small(out.size() - 1, 0xAB);
        EXPECT_EQ(DecodeAdx(source, small, c.sampleCount, c.channels), -1);
        EXPECT_EQ(untouched, ByteVector(out.size(), 0xAB));
        EXPECT_EQ(small, ByteVector(out.size() - 1, 0xAB));
    }
}

TEST(AdxDecoder, NoSamplesWritesNothing) {
    for (const std::int32_t count : {0, -1, INT32_MIN}) {
        ByteVector out(64, 0xAB);
        EXPECT_EQ(DecodeAdx(Bytes{}, out, count, 1), 0);
        EXPECT_EQ(out, ByteVector(64, 0xAB));
    }
}

TEST(AdxDecoder, EveryChannelCountButOneDecodesAsTwo) {
    ByteVector source;
    for (int i = 0; i < 72; ++i) source.push_back(static_cast<std::uint8_t>(i * 37 + 5));
    ByteVector two(256);
    ASSERT_EQ(DecodeAdx(source, two, 64, 2), 128);
    for (const int channels : {0, 3, 255, -1}) {
        SCOPED_TRACE(channels);
        ByteVector out(256);
        EXPECT_EQ(DecodeAdx(source, out, 64, channels), 128);
        EXPECT_EQ(out, two);
    }
}

TEST(AdxDecoder, RefusesCountsWhoseFramesNoBufferHolds) {
    ByteVector source(36, 0);
    ByteVector out(128);
    EXPECT_EQ(DecodeAdx(source, out, INT32_MAX, 1), -1);
    EXPECT_EQ(DecodeAdx(source, out, INT32_MAX, 2), -1);
}

// The format read plainly: one sample at a time, the whole sum in 64 bits,
// the saturation as two tests, each frame's samples stored at their place.
std::vector<std::int16_t> DecodePlainly(const ByteVector& source, std::size_t frames, int channels,
                                        AdxCoefficients pair = {29336, 13136}) {
    std::vector<std::int16_t> out(frames * 32 * static_cast<std::size_t>(channels));
    std::int64_t s1[2] = {0, 0};
    std::int64_t s2[2] = {0, 0};
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* frame = &source[(f * static_cast<std::size_t>(channels) + c) * 18];
            const std::int64_t scale = frame[0] << 8 | frame[1];
            for (int k = 0; k < 32; ++k) {
                const int nibble = k % 2 == 0 ? frame[2 + k / 2] >> 4 : frame[2 + k / 2] & 0xF;
                const std::int64_t code = nibble >= 8 ? nibble - 16 : nibble;
                std::int64_t value = (code * scale * 16384 + pair.first * s1[c] - pair.second * s2[c]) >> 14;
                if (value > 32767) value = 32767;
                if (value < -32768) value = -32768;
                s2[c] = s1[c];
                s1[c] = value;
                out[(f * 32 + static_cast<std::size_t>(k)) * static_cast<std::size_t>(channels) + c] =
                    static_cast<std::int16_t>(value);
            }
        }
    }
    return out;
}

// Random frames of every scale, from silent to the largest, so that
// saturation at both ends and its recovery come up all the time, in one and
// two channels: the decoder must give the plain reading's samples exactly.
TEST(AdxDecoder, AgreesWithThePlainReadingOnRandomFrames) {
    std::mt19937 random(0xADC);
    for (int round = 0; round < 200; ++round) {
        const int channels = 1 + round % 2;
        const std::size_t frames = 1 + random() % 300;
        ByteVector source(frames * 18 * static_cast<std::size_t>(channels));
        for (std::size_t at = 0; at < source.size(); at += 18) {
            const std::uint32_t draw = static_cast<std::uint32_t>(random());
            const std::uint32_t scales[] = {0, 1 + draw % 64, draw % 0x800, draw % 0x10000, 0xFFFF};
            const std::uint32_t scale = scales[random() % 5];
            source[at] = static_cast<std::uint8_t>(scale >> 8);
            source[at + 1] = static_cast<std::uint8_t>(scale);
            for (std::size_t i = 2; i < 18; ++i) source[at + i] = static_cast<std::uint8_t>(random());
        }
        const auto samples = static_cast<std::int32_t>(frames * 32 - random() % 32);
        ByteVector out(frames * 64 * static_cast<std::size_t>(channels));
        ASSERT_EQ(DecodeAdx(source, out, samples, channels), static_cast<std::int32_t>(frames * 32) * channels);
        ASSERT_EQ(Samples(out, out.size() / 2), DecodePlainly(source, frames, channels)) << "round " << round;

        // The same frames with the pair of another rate, in one piece.
        const std::uint32_t rates[] = {8000, 11025, 22050, 32000, 48000, 96000};
        const AdxCoefficients pair = AdxCoefficientsFor(500, rates[round % std::size(rates)]);
        AdxDecoder decoder = StartAdxDecoder(pair, channels);
        const AdxPiece piece = DecodeAdxPiece(decoder, source, out);
        ASSERT_EQ(piece.framesRead, frames * static_cast<std::size_t>(channels));
        ASSERT_EQ(Samples(out, out.size() / 2), DecodePlainly(source, frames, channels, pair)) << "round " << round;
    }
}

// The pair follows the header's cutoff and rate, rounded down in 12 bits as
// the format defines it, which at 500 Hz and 44,100 Hz is the fixed pair.
TEST(AdxDecoder, TheHeaderGivesThePredictor) {
    struct Case {
        std::uint32_t cutoff;
        std::uint32_t rate;
        AdxCoefficients pair;
    };
    const Case cases[] = {
        {500, 44100, {29336, 13136}},
        {500, 22050, {6569 * 4, 2635 * 4}},
        {500, 48000, {7400 * 4, 3343 * 4}},
        {0, 44100, {8192 * 4, 4096 * 4}},  // no cutoff: the pair of a plain second difference
        {500, 0, {0, 0}},                  // no rate, no predictor (such a header is refused)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const AdxCoefficients pair = AdxCoefficientsFor(c.cutoff, c.rate);
        EXPECT_EQ(pair.first, c.pair.first);
        EXPECT_EQ(pair.second, c.pair.second);
    }
}

// A stream cut into pieces at every boundary that matters gives the bytes
// of one piece: a piece ending between the two frames of a pair, pieces of
// one frame, the last frame alone, and destinations too small for a pair.
TEST(AdxDecoder, PiecesGiveTheBytesOfOnePiece) {
    struct Case {
        const char* what;
        int channels;
        std::vector<std::size_t> pieceFrames;  // frames handed over each time, the last repeated
        std::size_t room;                      // destination bytes each time
    };
    constexpr std::size_t kFrames = 41;  // per channel
    const Case cases[] = {
        {"stereo, a piece ending mid pair", 2, {3}, 1 << 16},
        {"stereo, one frame at a time", 2, {1}, 1 << 16},
        {"stereo, all but the last frame, then it", 2, {2 * kFrames - 1, 1}, 1 << 16},
        {"stereo, room for one pair at a time", 2, {2 * kFrames}, 128},
        {"stereo, room for one pair and a part", 2, {5}, 200},
        {"mono, one frame at a time", 1, {1}, 1 << 16},
        {"mono, all but the last frame, then it", 1, {kFrames - 1, 1}, 1 << 16},
        {"mono, room for one frame at a time", 1, {kFrames}, 64},
    };
    std::mt19937 random(0x91ECE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t total = kFrames * static_cast<std::size_t>(c.channels);
        ByteVector source(total * 18);
        for (std::size_t at = 0; at < source.size(); ++at) source[at] = static_cast<std::uint8_t>(random());
        const AdxCoefficients pair = AdxCoefficientsFor(500, 22050);
        ByteVector whole(kFrames * 64 * static_cast<std::size_t>(c.channels));
        AdxDecoder one = StartAdxDecoder(pair, c.channels);
        ASSERT_EQ(DecodeAdxPiece(one, source, whole).bytesWritten, whole.size());

        AdxDecoder pieces = StartAdxDecoder(pair, c.channels);
        ByteVector joined;
        std::size_t read = 0;
        for (std::size_t step = 0; read < total && step < 10 * total; ++step) {
            const std::size_t asked = c.pieceFrames[std::min(step, c.pieceFrames.size() - 1)];
            const std::size_t frames = std::min(asked, total - read);
            ByteVector out(c.room, 0xEE);
            const AdxPiece piece = DecodeAdxPiece(pieces, Bytes(source).subspan(read * 18, frames * 18), out);
            ASSERT_LE(piece.framesRead, frames);
            joined.insert(joined.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(piece.bytesWritten));
            read += piece.framesRead;
        }
        EXPECT_EQ(read, total);
        EXPECT_EQ(joined, whole);
    }
}

}  // namespace
}  // namespace qar
