// The inverse of DecodeAdx: an encoder of ADX streams for the sample disc,
// tests and benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qar::sample {

// Signature offset D of the streams written here: "(c)CRI" at D - 2, so the
// header is D + 4 = 36 bytes long and the frames follow it.
inline constexpr std::uint16_t kAdxDefaultSignatureOffset = 0x20;
// The lowest D whose signature lies behind every field written.
inline constexpr std::uint16_t kAdxMinSignatureOffset = 0x16;

// Encodes interleaved 16-bit samples (`channels` 1 or 2) into ADX frames, one
// scale per frame chosen for the least error, with the decoder's own
// arithmetic tracking its state, so that DecodeAdx yields the closest
// samples the format allows. The last frame is padded with silence. Scales
// stay below 0x8000, which some readers take for an end mark.
std::vector<std::uint8_t> EncodeAdxFrames(std::span<const std::int16_t> samples, int channels);

// A whole stream: the big-endian header (0x80 mark, D, channel count, rate,
// samples per channel, "(c)CRI" at D - 2) followed by the frames. A D below
// kAdxMinSignatureOffset is raised to it.
std::vector<std::uint8_t> EncodeAdx(std::span<const std::int16_t> samples, int channels, std::uint32_t sampleRate,
                                    std::uint16_t signatureOffset = kAdxDefaultSignatureOffset);

}  // namespace qar::sample
