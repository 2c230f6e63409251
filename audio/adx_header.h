// The header of one ADX stream, read into a plain record: what the walk needs
// to decode it, or why it cannot.
#pragma once

#include <cstdint>

#include "audio/adx_decoder.h"
#include "engine/byte_reader.h"

namespace qar {

// The header's encoding type (offset 0x04).
inline constexpr std::uint32_t kAdxEncodingFixedCoefficients = 0x02;
inline constexpr std::uint32_t kAdxEncodingStandard = 0x03;
inline constexpr std::uint32_t kAdxEncodingExponentialScale = 0x04;
inline constexpr std::uint32_t kAdxEncodingAhx = 0x10;
inline constexpr std::uint32_t kAdxEncodingAhxMpeg = 0x11;

enum class AdxVerdict {
    Decode,      // a standard stream this decoder reads
    NotAStream,  // no "(c)CRI" signature, or a header cut short: skipped without a word
    Refused,     // a stream, but of a kind not decoded: told as a file that cannot be read
};

// One forward loop, in samples per channel; `end` is the last sample played
// before the loop goes back to `start`.
struct AdxLoop {
    bool present = false;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct AdxHeader {
    AdxVerdict verdict = AdxVerdict::NotAStream;
    std::uint32_t encoding = 0;
    std::uint32_t version = 0;
    int channels = 0;              // as stored; every count but 1 decodes as two
    std::uint32_t sampleRate = 0;  // the low 16 bits of the rate field
    std::int32_t sampleCount = 0;  // per channel
    std::uint32_t cutoffHz = 0;
    std::uint64_t framesOffset = 0;  // from the header's first byte: D + 4
    AdxLoop loop;
    AdxCoefficients coefficients;
};

// Reads the header that begins at `header` of `bytes`. The frames themselves
// are not looked at: they may lie beyond `bytes`.
AdxHeader ReadAdxHeader(Bytes bytes, std::uint64_t header);

// The encoding's name for a listing: "adx" for the standard one.
const char* AdxEncodingName(std::uint32_t encoding);

}  // namespace qar
