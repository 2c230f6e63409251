// PNG files that keep what BMP output flattens: the palette with each entry's
// alpha, and true colour with its alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/conversion_context.h"
#include "engine/media.h"

namespace qar {

// Pictures are gathered into PNG chunks in a staging block of this size, one
// per thread and made once, and the block goes to the system whenever it
// fills and at the end; the deflated rows fill IDAT chunks of at most this size.
inline constexpr std::size_t kPngStagingSize = std::size_t{64} * 1024;

// Writes OutputFolder + prefix + suffix + ".PNG" from `picture`'s rows, top
// row first, in the layouts that WriteBmp takes except true colour: Indexed16
// (left pixel in the high nibble) and Indexed256 become palette PNGs of bit
// depth 4 and 8 whose PLTE holds all 16 or 256 entries of picture.palette,
// with a tRNS chunk only when one of those entries has an alpha below
// kOpaqueAlpha (254 and 255 are written as 255); TrueColour takes 4 bytes per
// pixel (blue, green, red, alpha) and becomes 8-bit RGBA with the alpha
// unchanged. A picture that PNG cannot hold (PngHolds) is not written:
// Fault::None without a file. Otherwise Fault::None, or Fault::WriteFailed
// after "ファイルが書けません." (for what PlanPicture refuses, pixels or a
// palette shorter than the picture, a write that fails after the file was
// created, which FinishOutput then removes; a full disk and the output limits
// get CreateOutput's and FinishOutput's warnings instead; a stop is silent).
// The deflate state is made at the context's first PNG and kept in its
// SinkState until ReleaseBuffers.
Fault WritePng(ConversionContext& context, const Picture& picture);

// Writes `path` as a palette PNG of bit depth 8: width x height indices in
// `pixels` (rows top row first, without gaps), PLTE with the first `entries`
// (1 to 256) blue, green, red, alpha entries of `palette` and tRNS as WritePng
// writes it. Fault::None, or Fault::WriteFailed after its warning (a picture
// PNG cannot hold or too few pixels or entries: "ファイルが書けません.",
// otherwise as WritePng).
Fault WriteIndexedPng(ConversionContext& context, const char* path, int width, int height, Bytes pixels, Bytes palette,
                      int entries);
// The size of the file WritePng would write for `picture`, found by
// deflating it into the staging block and counting, with nothing written;
// 0 for a picture that WritePng would not write.
std::uint64_t PngFileSize(ConversionContext& context, const Picture& picture);

}  // namespace qar
