// Uncompressed BMP files with a 40-byte information header.
#pragma once

#include <cstddef>

#include "engine/conversion_context.h"
#include "engine/media.h"

namespace qar {

// The file's header, palette, rows and zero pad bytes are gathered in a
// staging block of this size, one per thread and made once, and go to the
// system whenever it fills and at the end: one system call for the row and
// one for its pad dominated the cost of the small pictures that make up most
// of a job. A row larger than the block is written where it lies.
inline constexpr std::size_t kBmpStagingSize = std::size_t{64} * 1024;

// Writes OutputFolder + prefix + suffix + ".BMP" from `picture`'s rows, top
// row first: TrueColour takes 3 bytes per pixel here (blue, green, red),
// Indexed256 one index per pixel, Indexed16 two indices per byte with the
// left pixel in the high nibble; the palette's ColourCount(layout) entries
// come from picture.palette. OutputHandle holds the file while it is open,
// and a stop request cuts it short within one staging block. Fault::None, or
// Fault::WriteFailed after "ファイルが書けません." (also for what PlanPicture
// refuses, pixels or a palette shorter than the picture, or a write that
// fails after the file was created, which FinishOutput then removes; a full
// disk and the output limits get CreateOutput's and FinishOutput's warnings
// instead).
Fault WriteBmp(ConversionContext& context, const Picture& picture);

}  // namespace qar
