// CRI ADX: 4-bit ADPCM with a fixed second-order predictor, 18-byte frames.
#pragma once

#include <cstdint>
#include <span>

#include "engine/byte_reader.h"

namespace qar {

inline constexpr std::size_t kAdxFrameBytes = 18;
inline constexpr int kAdxSamplesPerFrame = 32;

// The fixed second-order predictor, 14 fraction bits: the latest sample weighs
// about 1.7905, the one before it about -0.8018, whatever the stream's rate.
inline constexpr int kAdxFractionBits = 14;
inline constexpr std::int64_t kAdxCoefficient1 = 0x7298;  // 29336
inline constexpr std::int64_t kAdxCoefficient2 = 0x3350;  // 13136, subtracted

// Decodes sampleCount samples per channel (whole frames; channels 1 is mono,
// every other value two interleaved channels) into `destination` as 16-bit
// little-endian PCM. Returns the number of 16-bit values written, 0 when
// sampleCount is 0 or less, and -1 (writing nothing) when the frames do not
// lie inside `source` or the samples do not fit `destination`.
std::int32_t DecodeAdx(Bytes source, std::span<std::uint8_t> destination, std::int32_t sampleCount, int channels);

}  // namespace qar
