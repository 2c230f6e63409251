#include "audio/adx_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

struct Coefficients {
    std::int64_t first;
    std::int64_t second;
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
inline std::int64_t Step(AdxChannelState& state, std::int64_t weightedCode, Coefficients c) {
    const std::int64_t early = weightedCode - c.second * state.s2;
    std::int64_t value = (early + c.first * state.s1) >> kAdxFractionBits;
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

constexpr std::size_t kMonoFrameOut = kAdxSamplesPerFrame * kBytesPerSample;
constexpr std::size_t kStereoPairOut = 2 * kMonoFrameOut;

// The pair's right frame, written beside the held left samples.
void FinishHeldPair(AdxDecoder& decoder, const std::uint8_t* frame, std::uint8_t* out, Coefficients c) {
    std::int64_t right[kAdxSamplesPerFrame];
    WeightedCodes(frame, right);
    for (int k = 0; k < kAdxSamplesPerFrame; ++k) {
        Put(out, decoder.heldLeft[k]);
        Put(out + kBytesPerSample, Step(decoder.state[1], right[k], c));
        out += 2 * kBytesPerSample;
    }
    decoder.leftHeld = false;
}

void HoldLeft(AdxDecoder& decoder, const std::uint8_t* frame, Coefficients c) {
    std::int64_t left[kAdxSamplesPerFrame];
    WeightedCodes(frame, left);
    for (int k = 0; k < kAdxSamplesPerFrame; ++k) {
        decoder.heldLeft[k] = static_cast<std::int16_t>(Step(decoder.state[0], left[k], c));
    }
    decoder.leftHeld = true;
}

}  // namespace

AdxCoefficients AdxCoefficientsFor(std::uint32_t cutoffHz, std::uint32_t sampleRate) {
    if (sampleRate == 0) return {};
    if (cutoffHz == kAdxFixedCutoffHz && sampleRate == kAdxFixedSampleRate) return kAdxFixedCoefficients;
    // The second-order high-pass that the encoder's prediction follows, with
    // the published scaling: floor(c x 8192) and floor(-c^2 x 4096) in 12
    // fraction bits; four times that is the same pair in 14.
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kSqrt2 = 1.41421356237309504880;
    constexpr int kPublishedFractionBits = 12;
    constexpr double kPublishedOne = 1 << kPublishedFractionBits;
    constexpr std::int64_t kToOurs = std::int64_t{1} << (kAdxFractionBits - kPublishedFractionBits);
    const double a = kSqrt2 - std::cos(2.0 * kPi * cutoffHz / sampleRate);
    const double b = kSqrt2 - 1.0;
    const double c = (a - std::sqrt((a + b) * (a - b))) / b;
    const auto first = static_cast<std::int64_t>(std::floor(c * 2.0 * kPublishedOne));
    const auto second = static_cast<std::int64_t>(std::floor(-c * c * kPublishedOne));
    return {first * kToOurs, -second * kToOurs};
}

AdxDecoder StartAdxDecoder(AdxCoefficients coefficients, int channels) {
    AdxDecoder decoder;
    decoder.coefficients = coefficients;
    decoder.channels = channels == 1 ? 1 : 2;
    return decoder;
}

AdxPiece DecodeAdxPiece(AdxDecoder& decoder, Bytes frames, std::span<std::uint8_t> destination) {
    const Coefficients c{decoder.coefficients.first, decoder.coefficients.second};
    std::size_t available = frames.size() / kAdxFrameBytes;
    const std::uint8_t* frame = frames.data();
    std::uint8_t* out = destination.data();
    std::size_t room = destination.size();
    AdxPiece piece;
    std::int64_t first[kAdxSamplesPerFrame];
    std::int64_t second[kAdxSamplesPerFrame];
    if (decoder.channels == 1) {
        const std::size_t count = std::min(available, room / kMonoFrameOut);
        AdxChannelState state = decoder.state[0];
        for (std::size_t f = 0; f < count; ++f, frame += kAdxFrameBytes) {
            WeightedCodes(frame, first);
            for (const std::int64_t code : first) {
                Put(out, Step(state, code, c));
                out += kBytesPerSample;
            }
        }
        decoder.state[0] = state;
        return {count, count * kMonoFrameOut};
    }

    if (decoder.leftHeld) {
        if (available == 0 || room < kStereoPairOut) return piece;
        FinishHeldPair(decoder, frame, out, c);
        frame += kAdxFrameBytes;
        out += kStereoPairOut;
        --available;
        room -= kStereoPairOut;
        piece = {1, kStereoPairOut};
    }
    // Left and right frames alternate and their samples interleave within
    // each 64-value block. The two predictors depend on nothing of each
    // other, so their steps go side by side, each stored straight at its
    // place in the destination.
    const std::size_t pairs = std::min(available / 2, room / kStereoPairOut);
    AdxChannelState left = decoder.state[0];
    AdxChannelState right = decoder.state[1];
    for (std::size_t f = 0; f < pairs; ++f, frame += 2 * kAdxFrameBytes) {
        WeightedCodes(frame, first);
        WeightedCodes(frame + kAdxFrameBytes, second);
        for (int k = 0; k < kAdxSamplesPerFrame; ++k) {
            Put(out, Step(left, first[k], c));
            Put(out + kBytesPerSample, Step(right, second[k], c));
            out += 2 * kBytesPerSample;
        }
    }
    decoder.state[0] = left;
    decoder.state[1] = right;
    piece.framesRead += 2 * pairs;
    piece.bytesWritten += pairs * kStereoPairOut;
    // A lone left frame is held only when the destination could have taken its pair.
    if (available - 2 * pairs == 1 && room - pairs * kStereoPairOut >= kStereoPairOut) {
        HoldLeft(decoder, frame, c);
        ++piece.framesRead;
    }
    return piece;
}

std::int32_t DecodeAdx(Bytes source, std::span<std::uint8_t> destination, std::int32_t sampleCount, int channels) {
    if (sampleCount <= 0) return 0;
    const std::size_t channelCount = channels == 1 ? 1 : 2;
    // Whole frames: the last one is decoded in full even when the count ends inside it.
    const std::uint64_t frames = (std::uint64_t(sampleCount) + kAdxSamplesPerFrame - 1) / kAdxSamplesPerFrame;
    const std::uint64_t values = frames * kAdxSamplesPerFrame * channelCount;
    if (!Holds(source, 0, frames * kAdxFrameBytes * channelCount)) return -1;
    if (values * kBytesPerSample > destination.size()) return -1;
    if (values > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return -1;

    AdxDecoder decoder = StartAdxDecoder(kAdxFixedCoefficients, channels);
    DecodeAdxPiece(decoder, source.first(frames * kAdxFrameBytes * channelCount),
                   destination.first(values * kBytesPerSample));
    return static_cast<std::int32_t>(values);
}

}  // namespace qar
