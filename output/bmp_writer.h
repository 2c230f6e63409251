// Uncompressed BMP files with a 40-byte information header.
#pragma once

#include <cstdint>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"

namespace qar {

// The name suffix of a picture number: three upper-case hexadecimal digits
// (000 to FFF), more digits for 4096 and above so that no name repeats, and
// nothing for a negative index. `out` holds at least 9 characters.
void FormatBmpSuffix(int index, char* out);

// Writes OutputFolder + prefix + suffix + ".BMP" from rows top row first:
// colourCount 0 takes 3 bytes per pixel (blue, green, red), 256 one index per
// pixel, 16 two indices per byte with the left pixel in the high nibble; the
// palette comes from WorkPalette. 0, or -1 after "ファイルが書けません.".
int WriteBmp(ConversionContext& context, Bytes pixels, const char* prefix, int index, int colourCount);

}  // namespace qar
