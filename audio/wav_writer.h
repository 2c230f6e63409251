// 16-bit PCM WAV files with a 44-byte header.
#pragma once

#include <cstdint>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"

namespace qar {

// The decimal name suffix of a stream number: 007, 123, A00 .. Z99, nothing
// for a negative index. `out` holds at least 9 characters.
void FormatWavSuffix(int index, char* out);

// Writes OutputFolder + prefix + suffix + ".WAV" holding `samples`.
// 0, or -1 after "ファイルが書けません.".
int WriteWav(ConversionContext& context, Bytes samples, const char* prefix, int index, std::int32_t sampleRate,
             int channels);

}  // namespace qar
