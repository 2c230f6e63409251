// Uncompressed BMP files with a 40-byte information header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/byte_reader.h"
#include "engine/conversion_context.h"
#include "engine/pixel_layout.h"

namespace qar {

// The name suffix of a picture number: three upper-case hexadecimal digits
// (000 to FFF), more digits for 4096 and above so that no name repeats, and
// nothing for a negative index. `out` holds at least 9 characters.
void FormatBmpSuffix(int index, char* out);

// Size of the BMP file of a width x height picture in `layout` (Indexed16
// needs an even width), or -1 for a layout that cannot be written. May pass
// 32 bits; WriteBmp refuses such a picture.
std::int64_t BmpFileSize(int width, int height, PixelLayout layout);

// Bits per pixel of a BMP file in `layout`: 24, 8 or 4; 0 for a bad layout.
int BmpBitsPerPixel(PixelLayout layout);

// A caption area large enough to show a name that passes the 255-character
// limit of output paths.
inline constexpr std::size_t kBmpCaptionCapacity = 1024;

// OutputFolder + prefix + suffix + ".BMP" (".PNG" for PictureFormat::Png)
// into `out`; false when the path passes 255 characters (the text is still
// there, cut to `out`, for a caption).
bool FormatPicturePath(const ConversionContext& context, std::span<char> out, const char* prefix, int index,
                       PictureFormat format);
bool FormatBmpPath(const ConversionContext& context, std::span<char> out, const char* prefix, int index);

// Shows "ファイルが書けません." with the name the picture would have had in
// context.Pictures and returns -1: for a picture that image output refuses
// before writing.
int RefusePicture(ConversionContext& context, const char* prefix, int index);

// The file's header, palette, rows and zero pad bytes are gathered in a
// staging block of this size, one per thread and made once, and go to the
// system whenever it fills and at the end: one system call for the row and
// one for its pad dominated the cost of the small pictures that make up most
// of a job. A row larger than the block is written where it lies.
inline constexpr std::size_t kBmpStagingSize = std::size_t{64} * 1024;

// Writes OutputFolder + prefix + suffix + ".BMP" from rows top row first:
// TrueColour takes 3 bytes per pixel here (blue, green, red), Indexed256 one
// index per pixel, Indexed16 two indices per byte with the left pixel in the
// high nibble; the palette of ColourCount(layout) entries comes from
// WorkPalette. OutputHandle holds the file while it is
// open, and a stop request cuts it short within one staging block. 0, or -1
// after "ファイルが書けません." (also for a layout that cannot be written, a
// file that would pass 4 GiB, `pixels` shorter than the picture, or a write
// that fails after the file was created, which FinishOutput then removes;
// a full disk and the output limits get CreateOutput's and FinishOutput's
// warnings instead).
int WriteBmp(ConversionContext& context, Bytes pixels, const char* prefix, int index, PixelLayout layout);

// Tells context.ListingSink of the file that WriteBmp would write in `layout`,
// after the refusals it would make before writing and the output limits of
// ListOutput. 0, or -1 after the warning.
int ListBmp(ConversionContext& context, const char* prefix, int index, PixelLayout layout, bool translucent);

}  // namespace qar
