// 16-bit PCM WAV files: a 44-byte header, or with one loop a sample chunk
// between the format and the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"
#include "engine/file_access.h"

namespace qar {

inline constexpr std::size_t kWavHeaderSize = 44;
// The RIFF sample chunk of one loop: 8 bytes of chunk head, 36 of sampler
// fields, 24 of the loop.
inline constexpr std::size_t kWavSampleChunkSize = 8 + 36 + 24;
inline constexpr std::size_t kWavLoopHeaderSize = kWavHeaderSize + kWavSampleChunkSize;

// Room for the longest suffix, ten decimal digits, and its terminator.
inline constexpr std::size_t kWavSuffixCapacity = 11;

// The decimal name suffix of a stream number: 007, 123, A00 .. Z99 for 0 to
// 3599, then the plain decimal number (3600, 3601, ...), which is longer than
// every three-character suffix and so never repeats one; nothing for a
// negative index.
void FormatWavSuffix(int index, char (&out)[kWavSuffixCapacity]);

// One forward loop in sample frames; `end` is the loop's last sample, as
// the RIFF sample chunk counts it.
struct WavLoop {
    bool present = false;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct WavFormat {
    std::uint32_t sampleRate = 0;
    int channels = 1;  // any count but 1 is written as 2, the layout DecodeAdx produces for it
    std::uint64_t dataBytes = 0;
    WavLoop loop;
    const char* encoding = "adx";  // what the listing tells of the source
};

// The header that goes before `format.dataBytes` bytes of samples: 44 bytes
// without a loop, kWavLoopHeaderSize with one. Returns its size.
std::size_t BuildWavHeader(std::span<std::uint8_t, kWavLoopHeaderSize> out, const WavFormat& format);

// A WAV file written piece by piece: BeginWav, any number of WriteWavPiece,
// EndWav. Between them OutputHandle holds the file.
struct WavStream {
    char path[kOutputPathCapacity * 2] = {};
    bool listed = false;  // the listing was told of it: nothing is written
    bool written = true;  // every piece so far reached the file
};

// Builds OutputFolder + prefix + suffix + ".WAV" and creates the file with
// its header (or, with context.ListingSink set, tells the listing of it
// after the same refusals). 0, or -1 after its warning: "ファイルが書けません."
// for a path over 255 characters, a file that cannot be created or data over
// the 4 GiB a RIFF size can tell. A stop fails without warning. A file that
// passes the game file's output limit fails in EndWav, as every writer's does.
int BeginWav(ConversionContext& context, WavStream& stream, const char* prefix, int index, const WavFormat& format);
// Appends samples; a failed write is remembered and told by EndWav.
void WriteWavPiece(ConversionContext& context, WavStream& stream, Bytes samples);
// Closes the file: 0, or -1 after the warning of a failed write. A stream
// that is not `complete` (its input ended early) is removed without a word.
int EndWav(ConversionContext& context, WavStream& stream, bool complete);

// The three steps at once for samples in memory, without a loop.
int WriteWav(ConversionContext& context, Bytes samples, const char* prefix, int index, std::int32_t sampleRate,
             int channels);

}  // namespace qar
