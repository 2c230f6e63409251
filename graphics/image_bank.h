// Indexed image banks (256 x 256 pictures of 256 colours) and the 16-colour
// mission pictures.
#pragma once

#include <cstdint>
#include <span>

#include "engine/conversion_context.h"
#include "graphics/picture_sink.h"

namespace qar {

// The cores over the whole file's bytes (picture_sink.h): a BIN bank, a BGUM
// bank (expanded into the DecodeBuffer first) and a mission picture.
Fault DecodeImageBankBytes(ConversionContext& context, std::span<std::uint8_t> file, const PictureSink& sink);
Fault DecodeCompressedImageBankBytes(ConversionContext& context, std::span<std::uint8_t> file, const PictureSink& sink);
Fault DecodeMissionPictureBytes(ConversionContext& context, std::span<std::uint8_t> file, const PictureSink& sink);

// A BIN bank; 0, or -1 when writing a picture failed.
int DecodeImageBank(ConversionContext& context, const char* prefix);

// A BGUM GRC bank, LZ-compressed as a whole; 0 or -1 as above.
int DecodeCompressedImageBank(ConversionContext& context, const char* prefix);

// A MISnn.BIN picture, 512 x 256 with its own palette; the result of EmitPicture.
int DecodeMissionPicture(ConversionContext& context, const char* prefix);

}  // namespace qar
