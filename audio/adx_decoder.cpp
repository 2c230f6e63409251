#include "audio/adx_decoder.h"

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

constexpr std::int64_t kCodeWeight = std::int64_t{1} << kAdxFractionBits;

constexpr std::int64_t kSampleMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kSampleMax = std::numeric_limits<std::int16_t>::max();

constexpr std::size_t kBytesPerSample = 2;

struct Predictor {
    std::int64_t s1 = 0;  // the latest output sample
    std::int64_t s2 = 0;  // the one before it
};

constexpr std::int64_t SignedNibble(unsigned nibble) {
    return nibble >= 8 ? std::int64_t(nibble) - 16 : nibble;
}

// The sum is formed in 64 bits: with 32 bits it wraps for scales above 5766
// and the saturation below would never see the true value. `>>` on a negative
// value rounds toward minus infinity, as the format's decoders do.
constexpr std::int64_t Step(Predictor& state, std::int64_t code, std::int64_t scale) {
    const std::int64_t sum = code * scale * kCodeWeight + kAdxCoefficient1 * state.s1 - kAdxCoefficient2 * state.s2;
    std::int64_t value = sum >> kAdxFractionBits;
    if (value < kSampleMin) value = kSampleMin;
    if (value > kSampleMax) value = kSampleMax;
    state.s2 = state.s1;
    state.s1 = value;
    return value;
}

// Decodes one frame into every `stride`-th sample slot from `out` on.
void DecodeFrame(const std::uint8_t* frame, Predictor& state, std::uint8_t* out, std::size_t stride) {
    const std::int64_t scale = frame[kScaleOffset] << 8 | frame[kScaleOffset + 1];
    const std::size_t step = stride * kBytesPerSample;
    for (std::size_t i = 0; i < kCodeBytes; ++i) {
        const unsigned codes = frame[kCodesOffset + i];
        for (const unsigned nibble : {codes >> 4, codes & 0xFu}) {
            const auto sample = static_cast<std::uint16_t>(Step(state, SignedNibble(nibble), scale));
            out[0] = static_cast<std::uint8_t>(sample);
            out[1] = static_cast<std::uint8_t>(sample >> 8);
            out += step;
        }
    }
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

    // One channel: frames follow each other. Two: left and right frames
    // alternate and their samples interleave within each 64-value block.
    Predictor states[2];
    const std::uint8_t* frame = source.data();
    std::uint8_t* block = destination.data();
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (std::size_t channel = 0; channel < channelCount; ++channel) {
            DecodeFrame(frame, states[channel], block + channel * kBytesPerSample, channelCount);
            frame += kAdxFrameBytes;
        }
        block += kAdxSamplesPerFrame * channelCount * kBytesPerSample;
    }
    return static_cast<std::int32_t>(values);
}

}  // namespace qar
