// 16-bit PCM WAV files with a 44-byte header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"
#include "engine/output_sink.h"

namespace qar {

inline constexpr std::size_t kWavHeaderSize = 44;

// Room for the longest suffix, ten decimal digits, and its terminator.
inline constexpr std::size_t kWavSuffixCapacity = 11;

// The decimal name suffix of a stream number: 007, 123, A00 .. Z99 for 0 to
// 3599, then the plain decimal number (3600, 3601, ...), which is longer than
// every three-character suffix and so never repeats one; nothing for a
// negative index.
void FormatWavSuffix(int index, char (&out)[kWavSuffixCapacity]);

// Writes OutputFolder + prefix + suffix + ".WAV" holding the sound's
// samples. A channel count other than 1 is written as 2, the layout DecodeAdx
// produces for it. Fault::None, or Fault::WriteFailed after "ファイルが書けません."
// (a path over 255 characters, a file that cannot be created, a write that
// fails); a stop fails without warning.
Fault WriteWav(ConversionContext& context, const Sound& sound);
// Tells context.ListingSink of the file WriteWav would write, after the same
// refusals of the path and the size, and writes nothing.
Fault ListWav(ConversionContext& context, const Sound& sound);
// WriteWav, then, once the file is on disk, its record with the size written
// to context.ListingSink.
Fault WriteAndTellWav(ConversionContext& context, const Sound& sound);

}  // namespace qar
