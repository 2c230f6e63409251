#include "audio/adx_decoder.h"

#include <bit>
#include <cstring>
#include <limits>

namespace qar {
namespace {

// Frame layout:
//   0x00  2   scale, big-endian, used as stored (0..65535)
//   0x02  16  32 four-bit two's-complement codes, high nibble first
constexpr std::size_t kScaleOffset = 0x00;
constexpr std::size_t kCodesOffset = 0x02;
constexpr std::size_t kCodeBytes = 16;
static_assert(kCodesOffset + kCodeBytes == kAdxFrameBytes);
static_assert(kCodeBytes * 2 == kAdxSamplesPerFrame, "two codes per byte");
constexpr unsigned kNibbleBits = 4;

constexpr std::int64_t kSampleMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kSampleMax = std::numeric_limits<std::int16_t>::max();

constexpr std::size_t kBytesPerSample = 2;

constexpr std::int64_t kCodeWeight = std::int64_t{1} << kAdxFractionBits;

struct Predictor {
    std::int64_t s1 = 0;  // the latest output sample
    std::int64_t s2 = 0;  // the one before it
};

// The sum is formed in 64 bits: with 32 bits it wraps for scales above 5766
// and the saturation below would never see the true value. `>>` on a
// negative value rounds toward minus infinity, as the format's decoders do.
//
// A step waits on the one before it, so its latency is the decoder's speed.
// The weighted code and the older sample's term are added first: neither
// waits for the latest sample, which leaves one multiply, one add and the
// shift after it. Saturation is the rare case: a test the processor predicts
// costs the chain nothing, while a compare-and-move clamp puts two more
// dependent pairs of instructions on it (about 450 against 690 M samples per
// second on two channels here).
inline std::int64_t Step(Predictor& state, std::int64_t weightedCode) {
    const std::int64_t early = weightedCode - kAdxCoefficient2 * state.s2;
    std::int64_t value = (early + kAdxCoefficient1 * state.s1) >> kAdxFractionBits;
    constexpr auto kSpan = static_cast<std::uint64_t>(kSampleMax - kSampleMin);
    if (static_cast<std::uint64_t>(value - kSampleMin) > kSpan) [[unlikely]] {
        value = value < 0 ? kSampleMin : kSampleMax;
    }
    state.s2 = state.s1;
    state.s1 = value;
    return value;
}

// A frame's 32 codes at once, each times the frame's scale and 2^14. A code
// byte as a signed char holds the high code in its top nibble and, shifted up
// by four, the low one: arithmetic shifts down give both with their signs.
inline void WeightedCodes(const std::uint8_t* frame, std::int64_t (&weighted)[kAdxSamplesPerFrame]) {
    const std::int64_t scale = (frame[kScaleOffset] << 8 | frame[kScaleOffset + 1]) * kCodeWeight;
    for (std::size_t i = 0; i < kCodeBytes; ++i) {
        const auto codes = static_cast<std::int8_t>(frame[kCodesOffset + i]);
        weighted[2 * i] = (codes >> kNibbleBits) * scale;
        weighted[2 * i + 1] = (static_cast<std::int8_t>(codes << kNibbleBits) >> kNibbleBits) * scale;
    }
}

// Stores a sample as 16-bit little-endian PCM.
inline void Put(std::uint8_t* out, std::int64_t value) {
    auto sample = static_cast<std::uint16_t>(value);
    if constexpr (std::endian::native == std::endian::big)
        sample = static_cast<std::uint16_t>(sample << 8 | sample >> 8);
    std::memcpy(out, &sample, sizeof sample);
}

}  // namespace

std::int32_t DecodeAdx(Bytes source, std::span<std::uint8_t> destination, std::int32_t sampleCount, int channels) {
    if (sampleCount <= 0) return 0;
    const std::size_t channelCount = channels == 1 ? 1 : 2;
    // Whole frames: the last one is decoded in full even when the count ends inside it.
    const std::uint64_t frames = (std::uint64_t(sampleCount) + kAdxSamplesPerFrame - 1) / kAdxSamplesPerFrame;
    const std::uint64_t values = frames * kAdxSamplesPerFrame * channelCount;
    if (!Holds(source, 0, frames * kAdxFrameBytes * channelCount)) return -1;
    if (values * kBytesPerSample > destination.size()) return -1;
    if (values > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return -1;

    const std::uint8_t* frame = source.data();
    std::uint8_t* out = destination.data();
    std::int64_t first[kAdxSamplesPerFrame];
    std::int64_t second[kAdxSamplesPerFrame];
    if (channelCount == 1) {
        Predictor state;
        for (std::uint64_t f = 0; f < frames; ++f, frame += kAdxFrameBytes) {
            WeightedCodes(frame, first);
            for (const std::int64_t code : first) {
                Put(out, Step(state, code));
                out += kBytesPerSample;
            }
        }
        return static_cast<std::int32_t>(values);
    }
    // Two channels: left and right frames alternate and their samples
    // interleave within each 64-value block. The two predictors depend on
    // nothing of each other, so their steps go side by side, each stored
    // straight at its place in the destination.
    Predictor left;
    Predictor right;
    for (std::uint64_t f = 0; f < frames; ++f, frame += 2 * kAdxFrameBytes) {
        WeightedCodes(frame, first);
        WeightedCodes(frame + kAdxFrameBytes, second);
        for (int k = 0; k < kAdxSamplesPerFrame; ++k) {
            Put(out, Step(left, first[k]));
            Put(out + kBytesPerSample, Step(right, second[k]));
            out += 2 * kBytesPerSample;
        }
    }
    return static_cast<std::int32_t>(values);
}

}  // namespace qar
