// Uncompressed BMP files with a 40-byte information header, encoded into a
// ByteOut: the encoder knows no file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/byte_out.h"
#include "engine/conversion_context.h"
#include "engine/media.h"

namespace qar {

// The file's header, palette, rows and zero pad bytes are gathered in a
// staging block of this size and put out whenever it fills and at the end:
// one system call for the row and one for its pad dominated the cost of the
// small pictures that make up most of a job. A row larger than the block is
// put out where it lies.
inline constexpr std::size_t kBmpStagingSize = std::size_t{64} * 1024;

// Whether the BMP form keeps the picture's palette: an indexed picture whose
// entries the layout can use are all opaque. Any other picture is flattened
// onto the background into 24-bit rows.
bool BmpKeepsPalette(const Picture& picture);

// A picture's colours flattened onto a background, worked out once a picture:
// per channel (source * alpha + background * (255 - alpha)) / 255 with the
// remainder dropped, and for an indexed picture each entry so flattened.
struct Flattening {
    std::array<std::array<unsigned, 256>, 3> background{};   // blue, green, red terms per alpha
    std::array<std::array<std::uint8_t, 4>, 256> entries{};  // blue, green, red and a spare byte
};
void PrepareFlattening(const Picture& picture, Rgb background, Flattening& flattening);

// Pixels `first` to `first + count` of the picture (counted row after row;
// `first` even for Indexed16) flattened to blue, green, red into `out`, which
// holds 3 x count bytes.
void FlattenPixels(const Picture& picture, const Flattening& flattening, std::size_t first, std::size_t count,
                   std::uint8_t* out);

// Puts the BMP file of `picture` into `out`: its rows top row first in its
// layout (Indexed16 with the left pixel in the high nibble) and the
// ColourCount(layout) entries of its palette, in the indexed form when
// BmpKeepsPalette, else flattened onto `background`. Fault::None, the fault
// of `out`, or Fault::WriteFailed with nothing put for a picture that BMP
// cannot hold (a bad layout or width, pixels or a palette shorter than the
// picture, a file past 4 GiB). The bytes are gathered in `staging`
// (kBmpStagingSize for the fewest pieces).
Fault EncodeBmp(const Picture& picture, Rgb background, std::span<std::uint8_t> staging, const ByteOut& out);

}  // namespace qar
