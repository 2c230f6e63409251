// The pictures' way out: each picture planned once (its name, its BMP form,
// its size where BMP tells it), then handed with its encoder (BMP with the
// preview, or PNG) to the run's destination.
#pragma once

#include <cstdint>

#include "engine/conversion_context.h"
#include "engine/media.h"

namespace qar {

// Bytes the layout takes for width x height, or Fault::WriteFailed for a bad
// layout, a negative size or one that passes 63 bits.
OrFault<std::uint64_t> PictureBytes(int width, int height, PixelLayout layout);

// Puts `picture` to the run's destination in the run's picture format.
// Refuses, with "ファイルが書けません." and Fault::WriteFailed, a picture
// whose pixels or palette are shorter than its size and layout take, or that
// its plan refuses. When it is encoded, a 16-colour picture's nibbles are
// swapped in place, and PreviewPixels is filled as a BMP shows the
// picture (when the front end shows them), whether BMP or PNG, and
// RefreshPreview raised before its file is created. A PNG of a
// picture without pixels makes no file (OutputSkipped) and Fault::None.
Fault PutPicture(ConversionContext& context, Picture& picture);

}  // namespace qar
