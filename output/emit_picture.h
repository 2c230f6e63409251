// The one door through which every decoded picture leaves the engine.
#pragma once

#include <cstdint>
#include <span>

#include "engine/conversion_context.h"

namespace qar {

// Pixel layouts a decoder hands over, by colourCount.
inline constexpr int kTrueColour = 0;  // 4 bytes per pixel: blue, green, red, alpha
inline constexpr int kIndexed256 = 256;
inline constexpr int kIndexed16 = 16;  // two pixels per byte, the left one in the low nibble

// Bytes the layout takes for ImageWidth x ImageHeight, or -1 for a bad layout.
std::int64_t PictureBytes(int width, int height, int colourCount);

// Chooses the output form (indexed with its palette when opaque, otherwise
// flattened onto BackgroundColour), fills PreviewPixels, raises
// RefreshPreview and writes the BMP. With colourCount 16 the nibbles of
// `pixels` are swapped in place. The result of WriteBmp, or -1.
int EmitPicture(ConversionContext& context, std::span<std::uint8_t> pixels, const char* prefix, int index,
                int colourCount);

}  // namespace qar
