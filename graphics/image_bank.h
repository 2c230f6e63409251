// Indexed image banks (256 x 256 pictures of 256 colours) and the 16-colour
// mission pictures.
#pragma once

#include "engine/conversion_context.h"

namespace qar {

// A BIN bank; 0, or -1 when writing a picture failed.
int DecodeImageBank(ConversionContext& context, const char* prefix);

// A BGUM GRC bank, LZ-compressed as a whole; 0 or -1 as above.
int DecodeCompressedImageBank(ConversionContext& context, const char* prefix);

// A MISnn.BIN picture, 512 x 256 with its own palette; the result of EmitPicture.
int DecodeMissionPicture(ConversionContext& context, const char* prefix);

}  // namespace qar
