// Tiled true-colour pictures: 128 x 128 blocks of red, green, blue, alpha.
#pragma once

#include <cstdint>
#include <span>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"
#include "graphics/picture_sink.h"

namespace qar {

// De-tiles an expanded block picture (header first) into `destination` as
// blue, green, red, alpha rows and sets ImageWidth and ImageHeight.
// Fault::Unreadable when the blocks do not lie inside `source` or the
// picture does not fit; DecodeBlockPicture shows its warning and gives -1.
Fault DetileBlockPicture(ConversionContext& context, Bytes source, std::span<std::uint8_t> destination);
int DecodeBlockPicture(ConversionContext& context, Bytes source, std::span<std::uint8_t> destination);

// The cores over the whole file's bytes (picture_sink.h): a gallery GRC file
// and a LOGO or SECRET DAT file. The file's bytes must not lie in the
// DecodeBuffer; a gallery file's may lie in the RawBuffer.
Fault DecodeGalleryPictureBytes(ConversionContext& context, Bytes file, const PictureSink& sink);
Fault DecodeScreenPictureBytes(ConversionContext& context, Bytes file, const PictureSink& sink);

// A gallery GRC file (LZ-compressed block picture); the result of EmitPicture.
int DecodeGalleryPicture(ConversionContext& context, const char* prefix);

// A LOGO or SECRET DAT file (20 blocks, 640 x 448); the result of EmitPicture.
int DecodeScreenPicture(ConversionContext& context, const char* prefix);

}  // namespace qar
