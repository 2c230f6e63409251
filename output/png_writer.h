// PNG files that keep what BMP output flattens: the palette with each entry's
// alpha, and true colour with its alpha.
#pragma once

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"
#include "engine/pixel_layout.h"

namespace qar {

// Pictures are gathered into PNG chunks in a staging block of this size, one
// per thread and made once, and the block goes to the system whenever it
// fills and at the end; the deflated rows fill IDAT chunks of at most this size.
inline constexpr std::size_t kPngStagingSize = std::size_t{64} * 1024;

// PNG holds no picture without pixels.
constexpr bool PngHolds(int width, int height) {
    return width > 0 && height > 0;
}

// Writes OutputFolder + prefix + suffix + ".PNG" from rows top row first, in
// the layouts that WriteBmp takes except true colour: Indexed16 (left pixel in
// the high nibble) and Indexed256 become palette PNGs of bit depth 4 and 8
// whose PLTE holds all 16 or 256 WorkPalette entries, with a tRNS chunk only
// when one of those entries has an alpha below 254 (254 and 255 are written as
// 255, both counting as opaque); TrueColour takes 4 bytes per pixel (blue,
// green, red, alpha) and becomes 8-bit RGBA with the alpha unchanged. A
// picture that PNG cannot hold (PngHolds) is not written: 0 without a file.
// Otherwise 0, or -1 after "ファイルが書けません." (for a path that is too
// long, a bad layout, `pixels` shorter than the picture, a write that fails
// after the file was created, which FinishOutput then removes; a full disk and
// the output limits get CreateOutput's and FinishOutput's warnings instead;
// a stop is silent).
int WritePng(ConversionContext& context, Bytes pixels, const char* prefix, int index, PixelLayout layout);

// Tells context.ListingSink of the file that WritePng would write, after the
// refusals it would make before writing and the output limits of
// ListOutput; `bmpForm` is the layout the BMP of
// the same picture is written in. 0, or -1 after the warning.
// Gives back the deflate state that WritePng made for `context`, if any.
void ReleasePngDeflater(ConversionContext& context);

int ListPng(ConversionContext& context, const char* prefix, int index, PixelLayout bmpForm, bool translucent);

}  // namespace qar
