// PNG files that keep what BMP output flattens: the palette with each entry's
// alpha, and true colour with its alpha. The encoder puts the file into a
// ByteOut and knows no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/byte_out.h"
#include "engine/listing.h"
#include "engine/media.h"

namespace qar {

// A file's chunks are gathered in an output block of this size, which is put
// out whenever it fills and at the end; the deflated rows go out as they lie
// in the deflater's buffer.
inline constexpr std::size_t kPngStagingSize = std::size_t{64} * 1024;

// PNG holds no picture without pixels.
constexpr bool PngHolds(int width, int height) {
    return width > 0 && height > 0;
}

// The compressor of one level and the buffers of a picture's filtered rows
// and of their deflated stream, made once and used for every file after;
// the buffers grow to the largest picture encoded (two bytes a pixel or so
// for true colour, a little more than one for palette pictures) and stay.
struct PngDeflater;
PngDeflater* MakePngDeflater(PngCompression compression = PngCompression::Fast);  // null when memory is refused
void ReleasePngDeflater(PngDeflater* deflater);

// What the encoder works in, lent by whoever owns it (the run's destination).
struct PngScratch {
    PngDeflater* deflater = nullptr;
    std::span<std::uint8_t, kPngStagingSize> out;
};

// Puts the PNG file of `picture` into `out`: its rows top row first, in the
// layouts that the BMP encoder takes but true colour: Indexed16 (left pixel
// in the high nibble) and Indexed256 become palette PNGs of bit depth 4 and 8
// whose PLTE holds all 16 or 256 entries of picture.palette, with a tRNS
// chunk only when one of those entries has an alpha below kOpaqueAlpha (254
// and 255 are written as 255); TrueColour takes 4 bytes per pixel (blue,
// green, red, alpha) and becomes 8-bit RGBA with the alpha unchanged.
// Fault::None, the fault of `out`, or Fault::WriteFailed for a picture that
// PNG cannot hold (PngHolds, a bad layout or width, pixels or a palette
// shorter than the picture) or a deflate stream that fails.
Fault EncodePng(const Picture& picture, PngScratch& scratch, const ByteOut& out);

// width x height indices in `pixels` (rows top row first, without gaps) and
// the first `entries` (1 to 256) blue, green, red, alpha entries of `palette`.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Bytes palette;
    int entries = 0;
};

// A palette PNG of bit depth 8 of `picture`, PLTE and tRNS as EncodePng
// writes them; the same faults.
Fault EncodeIndexedPng(const IndexedPicture& picture, PngScratch& scratch, const ByteOut& out);

}  // namespace qar
