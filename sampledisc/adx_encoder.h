// The inverse of DecodeAdx: an encoder of ADX streams for the sample disc,
// tests and benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio/adx_decoder.h"

namespace qar::sample {

// Signature offset D of the streams written here: "(c)CRI" at D - 2, so the
// header is D + 4 = 36 bytes long and the frames follow it.
inline constexpr std::uint16_t kAdxDefaultSignatureOffset = 0x20;
// The lowest D whose signature lies behind every field written.
inline constexpr std::uint16_t kAdxMinSignatureOffset = 0x16;

// The high-pass cutoff that every stream written here carries in its header.
inline constexpr std::uint16_t kAdxEncoderCutoffHz = 500;

// Encodes interleaved 16-bit samples (`channels` 1 or 2) into ADX frames, one
// scale per frame chosen for the least error, with the decoder's own
// arithmetic (and the predictor `coefficients`) tracking its state, so that
// the decoder yields the closest samples the format allows. The last frame
// is padded with silence. Scales stay below 0x8000, which some readers take
// for an end mark.
std::vector<std::uint8_t> EncodeAdxFrames(std::span<const std::int16_t> samples, int channels,
                                          AdxCoefficients coefficients = kAdxFixedCoefficients);

// What a stream's header says beyond its samples: the version (3 or 4) and
// an optional forward loop, in samples per channel, `loopEnd` its last sample.
struct AdxStreamOptions {
    std::uint16_t signatureOffset = kAdxDefaultSignatureOffset;
    std::uint8_t version = 3;
    bool loop = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
};

// A whole stream: the big-endian header (0x80 mark, D, encoding 3, channel
// count, rate, samples per channel, cutoff, version, the loop fields when
// asked for, "(c)CRI" at D - 2) followed by the frames, encoded with the
// predictor that the header's cutoff and rate give. A D below the fields
// written is raised to just behind them.
std::vector<std::uint8_t> EncodeAdx(std::span<const std::int16_t> samples, int channels, std::uint32_t sampleRate,
                                    const AdxStreamOptions& options);
std::vector<std::uint8_t> EncodeAdx(std::span<const std::int16_t> samples, int channels, std::uint32_t sampleRate,
                                    std::uint16_t signatureOffset = kAdxDefaultSignatureOffset);

}  // namespace qar::sample
