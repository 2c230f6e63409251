// 16-bit PCM WAV files: a 44-byte header, or with one loop a sample chunk
// between the format and the data, then the samples as they come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/byte_out.h"
#include "engine/media.h"

namespace qar {

inline constexpr std::size_t kWavHeaderSize = 44;
// The RIFF sample chunk of one loop: 8 bytes of chunk head, 36 of sampler
// fields, 24 of the loop.
inline constexpr std::size_t kWavSampleChunkSize = 8 + 36 + 24;
inline constexpr std::size_t kWavLoopHeaderSize = kWavHeaderSize + kWavSampleChunkSize;
// The most samples a RIFF size can tell, with the sample chunk counted.
inline constexpr std::uint64_t kMaxWavDataBytes =
    std::uint64_t{0xFFFF'FFFF} - (kWavHeaderSize - 8) - kWavSampleChunkSize;

// Room for the longest suffix, ten decimal digits, and its terminator.
inline constexpr std::size_t kWavSuffixCapacity = 11;

// The decimal name suffix of a stream number: 007, 123, A00 .. Z99 for 0 to
// 3599, then the plain decimal number (3600, 3601, ...), which is longer than
// every three-character suffix and so never repeats one; nothing for a
// negative index.
void FormatWavSuffix(int index, char (&out)[kWavSuffixCapacity]);

// The header that goes before `sound.dataBytes` bytes of samples: 44 bytes
// without a loop, kWavLoopHeaderSize with one. Returns its size.
std::size_t BuildWavHeader(std::span<std::uint8_t, kWavLoopHeaderSize> out, const Sound& sound);
std::size_t WavHeaderSize(const Sound& sound);

// Puts that header into `out`; the samples follow it as they come.
Fault EncodeWavHeader(const Sound& sound, const ByteOut& out);

}  // namespace qar
