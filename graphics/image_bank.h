// Indexed image banks (256 x 256 pictures of 256 colours) and the 16-colour
// mission pictures.
#pragma once

#include <cstdint>
#include <span>

#include "engine/media.h"

namespace qar {

// Over the whole file's bytes, every picture to `sink`: a BIN bank of
// Indexed256 pictures, a BGUM bank (expanded into scratch.decode first) and a
// mission picture of 16 colours. Fault::Unreadable for a bank whose
// directory or an image lies outside it (the pictures before that image have
// gone to the sink) and for a mission picture cut short; or the sink's fault.
Fault DecodeImageBankBytes(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink);
Fault DecodeCompressedImageBankBytes(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink);
Fault DecodeMissionPictureBytes(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink);

}  // namespace qar
