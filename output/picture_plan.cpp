#include "output/picture_plan.h"

#include <cstdio>
#include <limits>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"

namespace qar {
namespace {

constexpr char kBmpExtension[] = ".BMP";
constexpr char kPngExtension[] = ".PNG";
constexpr std::size_t kSuffixCapacity = 9;  // 8 hexadecimal digits of a positive int and the NUL

// The BMP file header (14 bytes), the information header (40) and 4 bytes a
// palette entry; rows start on 4-byte boundaries.
constexpr std::int64_t kBmpHeaderSize = 54;
constexpr std::int64_t kBmpPaletteEntrySize = 4;
constexpr std::int64_t kBmpRowAlignment = 4;

}  // namespace

void FormatBmpSuffix(int index, char* out) {
    if (index < 0) {
        out[0] = '\0';
        return;
    }
    std::snprintf(out, kSuffixCapacity, "%03X", static_cast<unsigned>(index));
}

Fault FormatPicturePath(const ConversionContext& context, std::span<char> out, const char* prefix, int index,
                        PictureFormat format) {
    char stem[kBmpCaptionCapacity];
    char suffix[kSuffixCapacity];
    FormatBmpSuffix(index, suffix);
    const int length = std::snprintf(stem, sizeof stem, "%s%s", prefix, suffix);
    const bool stemFits = length >= 0 && static_cast<std::size_t>(length) < sizeof stem;
    const char* extension = format == PictureFormat::Png ? kPngExtension : kBmpExtension;
    const Fault fault = FormatOutputPath(context, out, stem, extension);
    return stemFits ? fault : Fault::WriteFailed;
}

int BmpBitsPerPixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::TrueColour: return 24;
        case PixelLayout::Indexed256: return 8;
        case PixelLayout::Indexed16: return 4;
    }
    return 0;
}

OrFault<std::uint64_t> BmpFileSize(int width, int height, PixelLayout layout) {
    const int bitsPerPixel = BmpBitsPerPixel(layout);
    if (bitsPerPixel == 0 || width < 0 || height < 0) return {0, Fault::WriteFailed};
    const std::int64_t bits = static_cast<std::int64_t>(width) * bitsPerPixel;
    // Two 4-bit pixels share a byte; a lone pixel at the end of a row has no
    // place in the rows that the decoders hand over without gaps.
    if (bits % 8 != 0) return {0, Fault::WriteFailed};
    const std::int64_t rowBytes = bits / 8;
    const std::int64_t pad = (kBmpRowAlignment - rowBytes % kBmpRowAlignment) % kBmpRowAlignment;
    return {static_cast<std::uint64_t>(kBmpHeaderSize + kBmpPaletteEntrySize * ColourCount(layout) +
                                       height * (rowBytes + pad))};
}

PicturePlan PlanPicture(const ConversionContext& context, const Picture& picture, PictureFormat format,
                        PixelLayout fileLayout) {
    PicturePlan plan;
    plan.bitsPerPixel = BmpBitsPerPixel(fileLayout);
    if (format == PictureFormat::Png && picture.width >= 0 && picture.height >= 0 &&
        !PngHolds(picture.width, picture.height)) {
        plan.verdict = PlanVerdict::Skip;
        return plan;
    }
    const bool pathFits = FormatPicturePath(context, plan.path, picture.prefix, picture.index, format) == Fault::None;
    // The BMP form's geometry also tells whether PNG rows can be cut from the
    // pixels: an odd width of 16 colours cannot.
    const OrFault<std::uint64_t> bmpSize = BmpFileSize(picture.width, picture.height, fileLayout);
    const bool fits =
        bmpSize.ok() && (format == PictureFormat::Png || bmpSize.value <= std::numeric_limits<std::uint32_t>::max());
    if (!pathFits || !fits) return plan;
    plan.verdict = PlanVerdict::Write;
    plan.bytes = format == PictureFormat::Bmp ? bmpSize.value : 0;
    return plan;
}

Fault RefusePlanned(ConversionContext& context, const PicturePlan& plan) {
    ShowWarning(context, messages::kFileUnwritable, plan.path);
    return Fault::WriteFailed;
}

}  // namespace qar
