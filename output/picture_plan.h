// What a picture's file will be before a byte of it is written: its name,
// its size, and whether it can be written at all. Every picture is planned
// here once, whatever the destination, so that a listing refuses exactly
// what writing would refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/conversion_context.h"
#include "engine/listing.h"
#include "engine/media.h"
#include "output/png_encoder.h"

namespace qar {

// The name suffix of a picture number: three upper-case hexadecimal digits
// (000 to FFF), more digits for 4096 and above so that no name repeats, and
// nothing for a negative index. `out` holds at least 9 characters.
void FormatBmpSuffix(int index, char* out);

// A caption area large enough to show a name that passes the 255-character
// limit of output paths.
inline constexpr std::size_t kBmpCaptionCapacity = 1024;

// OutputFolder + prefix + suffix + ".BMP" (".PNG" for PictureFormat::Png)
// into `out`: Fault::None, or silently Fault::WriteFailed when the path
// passes 255 characters (the text is still there, cut to `out`, for a caption).
Fault FormatPicturePath(const ConversionContext& context, std::span<char> out, const char* prefix, int index,
                        PictureFormat format);

// Size of the BMP file of a width x height picture in `layout` (Indexed16
// needs an even width), or Fault::WriteFailed for a layout that cannot be
// written. May pass 32 bits; such a picture is refused.
OrFault<std::uint64_t> BmpFileSize(int width, int height, PixelLayout layout);

// Bits per pixel of a BMP file in `layout`: 24, 8 or 4; 0 for a bad layout.
int BmpBitsPerPixel(PixelLayout layout);

enum class PlanVerdict {
    Write,   // the file can be written
    Skip,    // no file and nothing wrong: a PNG of a picture without pixels
    Refuse,  // "ファイルが書けません." with `path`: too long a path, a bad
             // layout or width, a BMP past 4 GiB
};

struct PicturePlan {
    PlanVerdict verdict = PlanVerdict::Refuse;
    char path[kBmpCaptionCapacity] = {};
    // The file's size, 0 where it is known only once written (PNG).
    std::uint64_t bytes = 0;
    // Of the BMP form `fileLayout`, also for PNG output: 4, 8 or 24.
    int bitsPerPixel = 0;
};

// The file of `picture` written in `format` from rows in `fileLayout` (the
// picture's own layout, or TrueColour for a flattened picture).
PicturePlan PlanPicture(const ConversionContext& context, const Picture& picture, PictureFormat format,
                        PixelLayout fileLayout);

// Shows "ファイルが書けません." with the planned path; Fault::WriteFailed.
Fault RefusePlanned(ConversionContext& context, const PicturePlan& plan);

}  // namespace qar
