#include "sampledisc/adx_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "audio/adx_decoder.h"
#include "engine/byte_writer.h"

namespace qar::sample {
namespace {

// ADX stream header as written here, big-endian:
//   0x00  2  0x8000: the mark byte 0x80 and a zero
//   0x02  2  signature offset D
//   0x04  1  encoding: 3, fixed-coefficient ADPCM
//   0x05  1  frame size: 18
//   0x06  1  bits per code: 4
//   0x07  1  channel count
//   0x08  4  sample rate
//   0x0C  4  samples per channel
//   0x10  2  high-pass cutoff: 500 Hz
//   0x12  1  version: 3 or 4
//   0x13  1  flags: 0
// With a loop, version 3:
//   0x18  4  loop flag 1, 0x1C 4 start sample, 0x20 4 start byte,
//   0x24  4  end sample, 0x28 4 end byte (bytes from the header's start)
// version 4, behind an 8-byte history at 0x18 (zeros):
//   0x24  4  loop flag 1, 0x28 4 start sample, 0x2C 4 start byte,
//   0x30  4  end sample, 0x34 4 end byte
//   D-2   6  "(c)CRI"
//   D+4      frames
constexpr std::uint8_t kMark = 0x80;
constexpr std::size_t kSignatureOffsetField = 0x02;
constexpr std::size_t kEncodingField = 0x04;
constexpr std::size_t kFrameSizeField = 0x05;
constexpr std::size_t kCodeBitsField = 0x06;
constexpr std::size_t kChannelsField = 0x07;
constexpr std::size_t kSampleRateField = 0x08;
constexpr std::size_t kSampleCountField = 0x0C;
constexpr std::size_t kCutoffField = 0x10;
constexpr std::size_t kVersionField = 0x12;
constexpr std::size_t kFieldsEnd = 0x14;
constexpr std::uint8_t kEncodingFixedAdpcm = 3;
constexpr std::uint8_t kCodeBits = 4;
constexpr std::size_t kLowRateBytes = 2;  // the decoder takes the rate's low 16 bits

struct LoopLayout {
    std::uint8_t version;
    std::size_t flag;
    std::size_t startSample;
    std::size_t startByte;
    std::size_t endSample;
    std::size_t endByte;
};
constexpr LoopLayout kLoopLayouts[] = {
    {3, 0x18, 0x1C, 0x20, 0x24, 0x28},
    {4, 0x24, 0x28, 0x2C, 0x30, 0x34},
};
constexpr std::uint32_t kLoopFlag = 1;
constexpr char kSignature[] = {'(', 'c', ')', 'C', 'R', 'I'};
constexpr std::size_t kSignatureBeforeD = 2;
constexpr std::size_t kFramesAfterD = 4;
static_assert(kAdxMinSignatureOffset - kSignatureBeforeD == kFieldsEnd, "the signature follows the last field");
static_assert(kAdxDefaultSignatureOffset + kFramesAfterD == 36);

constexpr std::size_t kCodeBytes = kAdxFrameBytes - 2;
constexpr std::int64_t kCodeMin = -8;
constexpr std::int64_t kCodeMax = 7;
constexpr std::int64_t kMaxScale = 0x7FFF;
constexpr std::int64_t kCodeWeight = std::int64_t{1} << kAdxFractionBits;
constexpr std::int64_t kSampleMin = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kSampleMax = std::numeric_limits<std::int16_t>::max();

// Scales tried around the estimate from the open-loop residual, in eighths.
constexpr std::array<std::int64_t, 10> kScaleTrialsEighths = {4, 5, 6, 7, 8, 9, 10, 12, 14, 16};
constexpr std::int64_t kEighth = 8;

using FrameSamples = std::array<std::int64_t, kAdxSamplesPerFrame>;
using FrameCodes = std::array<std::int64_t, kAdxSamplesPerFrame>;

struct Predictor {
    std::int64_t s1 = 0;
    std::int64_t s2 = 0;
    AdxCoefficients coefficients = kAdxFixedCoefficients;
};

// Exactly the decoder's sample step.
std::int64_t Prediction(const Predictor& state) {
    return state.coefficients.first * state.s1 - state.coefficients.second * state.s2;
}

std::int64_t Decoded(std::int64_t code, std::int64_t scale, std::int64_t prediction) {
    return std::clamp((code * scale * kCodeWeight + prediction) >> kAdxFractionBits, kSampleMin, kSampleMax);
}

std::int64_t FloorDivide(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    if (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) --quotient;
    return quotient;
}

// Quantises one frame with `scale`, following the decoder's state sample by
// sample; returns the squared error and leaves the codes and the state after.
std::uint64_t QuantiseFrame(const FrameSamples& input, std::int64_t scale, Predictor& state, FrameCodes& codes) {
    std::uint64_t error = 0;
    for (std::size_t k = 0; k < input.size(); ++k) {
        const std::int64_t prediction = Prediction(state);
        std::int64_t best = 0;
        std::int64_t bestValue = Decoded(0, scale, prediction);
        if (scale > 0) {
            const std::int64_t below = FloorDivide(input[k] * kCodeWeight - prediction, scale * kCodeWeight);
            for (const std::int64_t candidate : {below, below + 1}) {
                const std::int64_t code = std::clamp(candidate, kCodeMin, kCodeMax);
                const std::int64_t value = Decoded(code, scale, prediction);
                if (std::abs(value - input[k]) < std::abs(bestValue - input[k])) {
                    best = code;
                    bestValue = value;
                }
            }
        }
        codes[k] = best;
        const std::int64_t miss = bestValue - input[k];
        error += static_cast<std::uint64_t>(miss * miss);
        state.s2 = state.s1;
        state.s1 = bestValue;
    }
    return error;
}

// The smallest scale that would cover the frame's residual if the decoder
// followed the input exactly; the trials around it absorb the difference.
std::int64_t EstimateScale(const FrameSamples& input, const Predictor& state) {
    Predictor open = state;
    std::int64_t scale = 0;
    for (const std::int64_t sample : input) {
        const std::int64_t residual = sample - (Prediction(open) >> kAdxFractionBits);
        const std::int64_t needed =
            residual >= 0 ? (residual + kCodeMax - 1) / kCodeMax : (-residual - kCodeMin - 1) / -kCodeMin;
        scale = std::max(scale, needed);
        open.s2 = open.s1;
        open.s1 = sample;
    }
    return scale;
}

void EncodeFrame(const FrameSamples& input, Predictor& state, std::vector<std::uint8_t>& out) {
    const std::int64_t estimate = EstimateScale(input, state);
    std::int64_t bestScale = 0;
    std::uint64_t bestError = std::numeric_limits<std::uint64_t>::max();
    FrameCodes codes{};
    for (const std::int64_t eighths : kScaleTrialsEighths) {
        const std::int64_t scale = std::min(kMaxScale, (estimate * eighths + kEighth - 1) / kEighth);
        Predictor trial = state;
        const std::uint64_t error = QuantiseFrame(input, scale, trial, codes);
        if (error < bestError) {
            bestError = error;
            bestScale = scale;
        }
        if (estimate == 0) break;
    }
    QuantiseFrame(input, bestScale, state, codes);

    out.push_back(static_cast<std::uint8_t>(bestScale >> 8));
    out.push_back(static_cast<std::uint8_t>(bestScale));
    for (std::size_t i = 0; i < kCodeBytes; ++i) {
        const auto high = static_cast<std::uint8_t>(codes[2 * i] & 0xF);
        const auto low = static_cast<std::uint8_t>(codes[2 * i + 1] & 0xF);
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeAdxFrames(std::span<const std::int16_t> samples, int channels,
                                          AdxCoefficients coefficients) {
    const std::size_t channelCount = channels == 1 ? 1 : 2;
    const std::size_t perChannel = samples.size() / channelCount;
    const std::size_t frames = (perChannel + kAdxSamplesPerFrame - 1) / kAdxSamplesPerFrame;
    std::vector<std::uint8_t> out;
    out.reserve(frames * channelCount * kAdxFrameBytes);
    Predictor states[2] = {{0, 0, coefficients}, {0, 0, coefficients}};
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t channel = 0; channel < channelCount; ++channel) {
            FrameSamples input{};
            for (std::size_t k = 0; k < input.size(); ++k) {
                const std::size_t position = f * kAdxSamplesPerFrame + k;
                if (position < perChannel) input[k] = samples[position * channelCount + channel];
            }
            EncodeFrame(input, states[channel], out);
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeAdx(std::span<const std::int16_t> samples, int channels, std::uint32_t sampleRate,
                                    const AdxStreamOptions& options) {
    const LoopLayout* layout = nullptr;
    for (const LoopLayout& l : kLoopLayouts)
        if (options.loop && l.version == options.version) layout = &l;
    const std::size_t fieldsEnd = layout != nullptr ? layout->endByte + 4 : kFieldsEnd;
    const std::size_t d = std::max<std::size_t>(options.signatureOffset, fieldsEnd + kSignatureBeforeD);
    const std::size_t channelCount = channels == 1 ? 1 : 2;
    std::vector<std::uint8_t> out(d + kFramesAfterD, 0);
    out[0] = kMark;
    ByteWriter(out, kSignatureOffsetField).Be16(static_cast<std::uint32_t>(d));
    out[kEncodingField] = kEncodingFixedAdpcm;
    out[kFrameSizeField] = kAdxFrameBytes;
    out[kCodeBitsField] = kCodeBits;
    out[kChannelsField] = static_cast<std::uint8_t>(channelCount);
    ByteWriter(out, kSampleRateField).Be32(sampleRate);
    ByteWriter(out, kSampleCountField).Be32(static_cast<std::uint32_t>(samples.size() / channelCount));
    ByteWriter(out, kCutoffField).Be16(kAdxEncoderCutoffHz);
    out[kVersionField] = options.version;
    if (layout != nullptr) {
        // The byte offsets name the frame (pair) that holds each end of the loop.
        const auto byteOf = [&](std::uint32_t sample) {
            return static_cast<std::uint32_t>(out.size() +
                                              sample / kAdxSamplesPerFrame * kAdxFrameBytes * channelCount);
        };
        ByteWriter(out, layout->flag).Be32(kLoopFlag);
        ByteWriter(out, layout->startSample).Be32(options.loopStart);
        ByteWriter(out, layout->startByte).Be32(byteOf(options.loopStart));
        ByteWriter(out, layout->endSample).Be32(options.loopEnd);
        ByteWriter(out, layout->endByte).Be32(byteOf(options.loopEnd));
    }
    std::memcpy(out.data() + d - kSignatureBeforeD, kSignature, sizeof kSignature);
    const std::uint32_t headerRate = sampleRate & ((1u << (8 * kLowRateBytes)) - 1);
    const std::vector<std::uint8_t> frames =
        EncodeAdxFrames(samples, channels, AdxCoefficientsFor(kAdxEncoderCutoffHz, headerRate));
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

std::vector<std::uint8_t> EncodeAdx(std::span<const std::int16_t> samples, int channels, std::uint32_t sampleRate,
                                    std::uint16_t signatureOffset) {
    AdxStreamOptions options;
    options.signatureOffset = signatureOffset;
    return EncodeAdx(samples, channels, sampleRate, options);
}

}  // namespace qar::sample
