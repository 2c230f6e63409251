// Tiled true-colour pictures: 128 x 128 blocks of red, green, blue, alpha.
#pragma once

#include <cstdint>
#include <span>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"

namespace qar {

// De-tiles an expanded block picture (header first) into `destination` as
// blue, green, red, alpha rows and sets ImageWidth and ImageHeight. -1 when
// the blocks do not lie inside `source` or the picture does not fit.
int DecodeBlockPicture(ConversionContext& context, Bytes source, std::span<std::uint8_t> destination);

// A gallery GRC file (LZ-compressed block picture); the result of EmitPicture.
int DecodeGalleryPicture(ConversionContext& context, const char* prefix);

// A LOGO or SECRET DAT file (20 blocks, 640 x 448); the result of EmitPicture.
int DecodeScreenPicture(ConversionContext& context, const char* prefix);

}  // namespace qar
