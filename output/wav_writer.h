// 16-bit PCM WAV files: a 44-byte header, or with one loop a sample chunk
// between the format and the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"
#include "engine/media.h"
#include "engine/output_sink.h"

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

// The header that goes before `sound.dataBytes` bytes of samples: 44 bytes
// without a loop, kWavLoopHeaderSize with one. Returns its size.
std::size_t BuildWavHeader(std::span<std::uint8_t, kWavLoopHeaderSize> out, const Sound& sound);

// A WAV file written piece by piece: BeginWav, any number of WriteWavPiece,
// EndWav. Between them OutputHandle holds the file. BeginWav builds
// OutputFolder + prefix + suffix + ".WAV" into stream.path and creates the
// file with its header: Fault::None, or Fault::WriteFailed after its warning
// ("ファイルが書けません." for a path over 255 characters, a file that cannot
// be created or data over the 4 GiB a RIFF size can tell; a stop fails
// without warning). A failed piece is remembered and told by EndWav, which
// closes the file: Fault::None, or Fault::WriteFailed after the warning; a
// stream that is not `complete` (its input ended early) is dropped without a
// word. A file that passes the game file's output limit fails in EndWav.
Fault BeginWav(ConversionContext& context, const Sound& sound, SoundStream& stream);
Fault WriteWavPiece(ConversionContext& context, SoundStream& stream, Bytes samples);
Fault EndWav(ConversionContext& context, SoundStream& stream, bool complete);

// EndWav, then, for a file written whole, ListingSink told of it with its
// size on disk (a catalogue of what a run wrote).
Fault EndAndTellWav(ConversionContext& context, SoundStream& stream, bool complete);

// The listing's BeginSound: tells context.Settings.ListingSink of the file BeginWav
// would write, after the same refusals of the path, the size and the output
// limits, and writes nothing.
Fault ListWav(ConversionContext& context, const Sound& sound, SoundStream& stream);

// The three steps at once for samples in memory (their size is the sound's).
Fault WriteWav(ConversionContext& context, Sound sound, Bytes samples);

}  // namespace qar
