// Tiled true-colour pictures: 128 x 128 blocks of red, green, blue, alpha.
#pragma once

#include <cstdint>
#include <span>

#include "engine/byte_reader.h"
#include "engine/media.h"

namespace qar {

// De-tiles an expanded block picture (header first) into the start of
// `destination` as blue, green, red, alpha rows, and describes it in
// `picture` (TrueColour, no palette). Fault::Unreadable, with nothing
// changed, when the blocks do not lie inside `source` or the picture does not
// fit `destination`.
Fault DetileBlockPicture(Bytes source, std::span<std::uint8_t> destination, Picture& picture);

// Over the whole file's bytes, the one true-colour picture to `sink`: a
// gallery GRC file (expanded into scratch.decode, built in scratch.raw, where
// the file's bytes may lie) and a LOGO or SECRET DAT file (built in
// scratch.decode, where the file's bytes must not lie).
Fault DecodeGalleryPictureBytes(Scratch& scratch, Bytes file, const PictureSink& sink);
Fault DecodeScreenPictureBytes(Scratch& scratch, Bytes file, const PictureSink& sink);

}  // namespace qar
