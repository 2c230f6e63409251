#include "audio/adx_header.h"

#include <cstring>

namespace qar {
namespace {

// ADX stream header, big-endian, from the header's first byte:
//   0x00  1  0x80
//   0x02  2  signature offset D: "(c)CRI" at D - 2, frames from D + 4
//   0x04  1  encoding type: 2 fixed coefficients, 3 standard, 4 exponential
//            scale, 0x10 and 0x11 AHX
//   0x05  1  frame size: 18
//   0x06  1  bits per code: 4
//   0x07  1  channel count
//   0x08  4  sample rate, of which only the low 16 bits (0x0A) are taken
//   0x0C  4  samples per channel, signed
//   0x10  2  high-pass cutoff in Hz: with the rate, it gives the predictor
//   0x12  1  version: 3, 4, or 5 (5 carries no loop)
//   0x13  1  flags: 0x08 and 0x09 mark encrypted scales
// Version 3 (when the room before the signature holds them):
//   0x18  4  loop flag, 0x1C 4 loop start sample, 0x24 4 loop end sample
// Version 4, behind an 8-byte history at 0x18:
//   0x24  4  loop flag, 0x28 4 loop start sample, 0x30 4 loop end sample
constexpr std::size_t kSignatureOffsetField = 0x02;
constexpr std::size_t kEncodingField = 0x04;
constexpr std::size_t kFrameSizeField = 0x05;
constexpr std::size_t kCodeBitsField = 0x06;
constexpr std::size_t kChannelsField = 0x07;
constexpr std::size_t kSampleRateLowField = 0x0A;
constexpr std::size_t kSampleCountField = 0x0C;
constexpr std::size_t kCutoffField = 0x10;
constexpr std::size_t kVersionField = 0x12;
constexpr std::size_t kFlagsField = 0x13;
constexpr char kSignature[] = {'(', 'c', ')', 'C', 'R', 'I'};
constexpr std::int64_t kSignatureBeforeD = 2;
constexpr std::int64_t kFramesAfterD = 4;
constexpr std::uint32_t kCodeBits = 4;

struct LoopFields {
    std::uint32_t version;
    std::size_t flag;
    std::size_t start;
    std::size_t end;
};
constexpr LoopFields kLoopFields[] = {
    {3, 0x18, 0x1C, 0x24},
    {4, 0x24, 0x28, 0x30},
};
constexpr std::uint32_t kLastVersionWithoutLoops = 5;

// Flags of the two known encryptions of the scales: decoding those with
// plain scales gives noise.
constexpr std::uint32_t kEncryptedFlags[] = {0x08, 0x09};

bool Encrypted(std::uint32_t flags) {
    for (const std::uint32_t f : kEncryptedFlags)
        if (flags == f) return true;
    return false;
}

// The loop of the header's version when the header (before the signature)
// holds its fields, the flag is set and the loop lies inside the samples.
AdxLoop ReadLoop(Bytes bytes, std::uint64_t header, std::uint32_t version, std::uint64_t signature,
                 std::int32_t sampleCount) {
    for (const LoopFields& fields : kLoopFields) {
        if (fields.version != version || header + fields.end + 4 > signature) continue;
        const auto flag = ReadBe32(bytes, header + fields.flag);
        const auto start = ReadBe32(bytes, header + fields.start);
        const auto end = ReadBe32(bytes, header + fields.end);
        if (!flag || !start || !end || *flag == 0) return {};
        if (*start > *end || sampleCount <= 0 || *end >= static_cast<std::uint32_t>(sampleCount)) return {};
        return {true, *start, *end};
    }
    return {};
}

}  // namespace

AdxHeader ReadAdxHeader(Bytes bytes, std::uint64_t header) {
    AdxHeader out;
    const auto d = ReadBe16(bytes, header + kSignatureOffsetField);
    const auto channels = ReadU8(bytes, header + kChannelsField);
    const auto rate = ReadBe16(bytes, header + kSampleRateLowField);
    const auto count = ReadBe32(bytes, header + kSampleCountField);
    if (!d || !channels || !rate || !count) return out;

    const auto signature = static_cast<std::int64_t>(header) + *d - kSignatureBeforeD;
    if (signature < 0 || !Holds(bytes, static_cast<std::uint64_t>(signature), sizeof kSignature)) return out;
    if (std::memcmp(bytes.data() + signature, kSignature, sizeof kSignature) != 0) return out;

    // Every field read below lies before the signature, so it is held.
    out.encoding = ReadU8(bytes, header + kEncodingField).value_or(0);
    out.version = ReadU8(bytes, header + kVersionField).value_or(0);
    const std::uint32_t frameSize = ReadU8(bytes, header + kFrameSizeField).value_or(0);
    const std::uint32_t codeBits = ReadU8(bytes, header + kCodeBitsField).value_or(0);
    const std::uint32_t flags = ReadU8(bytes, header + kFlagsField).value_or(0);
    out.channels = static_cast<int>(*channels);
    out.sampleRate = *rate;
    out.sampleCount = static_cast<std::int32_t>(*count);
    out.cutoffHz = ReadBe16(bytes, header + kCutoffField).value_or(0);
    out.framesOffset = *d + kFramesAfterD;
    out.loop = ReadLoop(bytes, header, out.version, static_cast<std::uint64_t>(signature), out.sampleCount);
    out.coefficients = AdxCoefficientsFor(out.cutoffHz, out.sampleRate);

    const bool known = out.encoding == kAdxEncodingStandard && out.version >= kLoopFields[0].version &&
                       out.version <= kLastVersionWithoutLoops && frameSize == kAdxFrameBytes &&
                       codeBits == kCodeBits && !Encrypted(flags) && out.sampleRate != 0;
    out.verdict = known ? AdxVerdict::Decode : AdxVerdict::Refused;
    return out;
}

const char* AdxEncodingName(std::uint32_t encoding) {
    switch (encoding) {
        case kAdxEncodingFixedCoefficients: return "adx-fixed";
        case kAdxEncodingStandard: return "adx";
        case kAdxEncodingExponentialScale: return "adx-exponential";
        case kAdxEncodingAhx:
        case kAdxEncodingAhxMpeg: return "ahx";
        default: return "unknown";
    }
}

}  // namespace qar
