// The one door through which every decoded picture leaves the engine.
#pragma once

#include <cstdint>
#include <span>

#include "engine/conversion_context.h"
#include "engine/pixel_layout.h"

namespace qar {

// Decoders hand over Indexed16 pictures with the left pixel of each pair in
// the low nibble.

// Bytes the layout takes for ImageWidth x ImageHeight, or -1 for a bad layout.
std::int64_t PictureBytes(int width, int height, PixelLayout layout);

// Hands the picture to the sink that context chooses. BMP: chooses the output
// form (indexed with its palette when opaque, otherwise flattened onto
// BackgroundColour), fills PreviewPixels, raises RefreshPreview and writes the
// BMP. PNG: writes the picture as it is (WritePng), without a preview. Listing
// (ListingSink set): tells the listing of the file that the chosen format
// would give, and writes nothing. With Indexed16 the nibbles of `pixels` may
// be swapped in place. The result of the writer or listing, or -1.
int EmitPicture(ConversionContext& context, std::span<std::uint8_t> pixels, const char* prefix, int index,
                PixelLayout layout);

}  // namespace qar
