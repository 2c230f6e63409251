// CRI ADX: 4-bit ADPCM with a second-order predictor, 18-byte frames.
#pragma once

#include <cstdint>
#include <span>

#include "engine/byte_reader.h"

namespace qar {

inline constexpr std::size_t kAdxFrameBytes = 18;
inline constexpr int kAdxSamplesPerFrame = 32;

// The predictor's two coefficients, 14 fraction bits: the latest sample
// weighs `first`, the one before it `second`, subtracted.
inline constexpr int kAdxFractionBits = 14;
struct AdxCoefficients {
    std::int64_t first = 0;
    std::int64_t second = 0;
};

// The pair of a 500 Hz cutoff at 44,100 Hz: about 1.7905 and 0.8018, given
// exactly so by AdxCoefficientsFor to the streams whose header asks for that
// cutoff and rate, and the pair of a decoder given no other.
inline constexpr std::int64_t kAdxCoefficient1 = 0x7298;  // 29336
inline constexpr std::int64_t kAdxCoefficient2 = 0x3350;  // 13136, subtracted
inline constexpr AdxCoefficients kAdxFixedCoefficients = {kAdxCoefficient1, kAdxCoefficient2};
inline constexpr std::uint32_t kAdxFixedCutoffHz = 500;
inline constexpr std::uint32_t kAdxFixedSampleRate = 44100;

// The pair a stream's header gives by its high-pass cutoff and sample rate,
// as the format defines it (in 12 fraction bits, each rounded down, then
// scaled to 14). A rate of 0 has no pair: {0, 0}.
AdxCoefficients AdxCoefficientsFor(std::uint32_t cutoffHz, std::uint32_t sampleRate);

// What one stream carries from one piece of its frames to the next: the
// predictor of each channel, and with two channels a left frame whose right
// frame has not arrived yet.
struct AdxChannelState {
    std::int64_t s1 = 0;  // the latest output sample
    std::int64_t s2 = 0;  // the one before it
};
struct AdxDecoder {
    AdxCoefficients coefficients = kAdxFixedCoefficients;
    int channels = 1;  // 1, or 2 for every other count
    AdxChannelState state[2];
    bool leftHeld = false;
    std::int16_t heldLeft[kAdxSamplesPerFrame] = {};
};
AdxDecoder StartAdxDecoder(AdxCoefficients coefficients, int channels);

struct AdxPiece {
    std::size_t framesRead = 0;
    std::size_t bytesWritten = 0;
};

// Decodes the whole frames at the start of `frames` (left and right
// alternating with two channels) into `destination` as 16-bit little-endian
// PCM, as many as it has room for: 64 bytes per mono frame, 128 per stereo
// pair. A piece may end between the two frames of a pair: the left one is
// held and written with its right frame in the next piece. Decoding a stream
// in any number of pieces gives the bytes of decoding it in one.
AdxPiece DecodeAdxPiece(AdxDecoder& decoder, Bytes frames, std::span<std::uint8_t> destination);

// Decodes sampleCount samples per channel (whole frames; channels 1 is mono,
// every other value two interleaved channels) with the fixed pair into
// `destination`. Returns the number of 16-bit values written, 0 when
// sampleCount is 0 or less, and -1 (writing nothing) when the frames do not
// lie inside `source` or the samples do not fit `destination`.
std::int32_t DecodeAdx(Bytes source, std::span<std::uint8_t> destination, std::int32_t sampleCount, int channels);

}  // namespace qar
