#include "output/picture_out.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "output/bmp_encoder.h"
#include "output/destination.h"
#include "output/picture_plan.h"
#include "output/png_encoder.h"
#include "output/sprite_ground.h"

namespace qar {
namespace {

constexpr std::size_t kPreviewPixelSize = 3;  // blue, green, red
constexpr std::size_t kPreviewRowBytes = kPreviewWidth * kPreviewPixelSize;
constexpr std::size_t kPreviewBytes = kPreviewRowBytes * kPreviewHeight;
static_assert(kPreviewRowBytes == 1920);
static_assert(kPreviewBytes == 860'160 && kPreviewBytes <= kPreviewPixelsSize);

// Palette entries: blue, green, red, alpha; true-colour pixels likewise.
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kTrueColourPixelSize = 4;

constexpr unsigned kNibbleBits = 4;
constexpr std::uint8_t kLowNibble = 0x0F;

// The loops below run over sizes that CheckPicture has checked against the
// buffers once: the picture holds PictureBytes(W, H) bytes, the preview
// 448 rows of 1920 bytes, and clipW, clipH never pass W, H or the preview.
// 16-colour pictures have an even W, so their rows and clipW hold whole
// bytes of two pixels.

// Each preview pixel is stored as the 4 bytes of its palette entry, the
// entry's alpha landing on the first byte of the next pixel, which that
// pixel's own store then overwrites: one store instead of three. The last
// pixel of a row takes its 3 bytes alone, so nothing right of the picture is
// touched.
void PutPreviewPixelAndSpill(std::uint8_t* out, const std::uint8_t* entry) {
    static_assert(kEntrySize > kPreviewPixelSize);
    std::memcpy(out, entry + kBlueByte, kEntrySize);
}

void PutLastPreviewPixel(std::uint8_t* out, const std::uint8_t* entry) {
    static_assert(kBlueByte == 0 && kGreenByte == 1 && kRedByte == 2);
    std::memcpy(out, entry + kBlueByte, kPreviewPixelSize);
}

void DrawIndexedPreview(ConversionContext& context, const Picture& picture, int clipWidth, int clipHeight) {
    if (clipWidth == 0) return;
    const std::uint8_t* pixels = picture.pixels.data();
    const int width = picture.width;
    const PixelLayout layout = picture.layout;
    const std::uint8_t* palette = picture.palette.data();
    std::uint8_t* preview = context.Buffers.PreviewPixels.data();
    const bool wide = layout == PixelLayout::Indexed256;
    const std::size_t rowBytes = static_cast<std::size_t>(width) / (wide ? 1 : 2);
    const auto columns = static_cast<std::size_t>(clipWidth);
    for (std::size_t row = 0; row < static_cast<std::size_t>(clipHeight); ++row) {
        const std::uint8_t* source = pixels + row * rowBytes;
        std::uint8_t* out = preview + row * kPreviewRowBytes;
        if (wide) {
            for (std::size_t column = 0; column + 1 < columns; ++column, out += kPreviewPixelSize) {
                PutPreviewPixelAndSpill(out, palette + std::size_t{source[column]} * kEntrySize);
            }
            PutLastPreviewPixel(out, palette + std::size_t{source[columns - 1]} * kEntrySize);
            continue;
        }
        // Pairs of pixels, the left one in the high nibble.
        const std::size_t pairs = columns / 2;
        for (std::size_t pair = 0; pair < pairs; ++pair, out += 2 * kPreviewPixelSize) {
            const std::size_t left = source[pair] >> kNibbleBits;
            const std::size_t right = source[pair] & kLowNibble;
            PutPreviewPixelAndSpill(out, palette + left * kEntrySize);
            if (pair + 1 < pairs) {
                PutPreviewPixelAndSpill(out + kPreviewPixelSize, palette + right * kEntrySize);
            } else {
                PutLastPreviewPixel(out + kPreviewPixelSize, palette + right * kEntrySize);
            }
        }
    }
}

// An alpha below 254 in any true-colour pixel.
bool AnyTranslucentPixel(std::span<const std::uint8_t> bgra) {
    for (std::size_t at = kAlphaByte; at < bgra.size(); at += kTrueColourPixelSize) {
        if (bgra[at] < kOpaqueAlpha) return true;
    }
    return false;
}

// A picture whose pixels and palette hold what its size and layout take, cut
// to exactly those bytes, or no value.
bool CheckPicture(const ConversionContext& context, Picture& picture) {
    const OrFault<std::uint64_t> needed = PictureBytes(picture.width, picture.height, picture.layout);
    if (!needed.ok() || needed.value > picture.pixels.size() || picture.palette.size() < PaletteBytes(picture.layout) ||
        context.Buffers.PreviewPixels.size() < kPreviewBytes) {
        return false;
    }
    picture.pixels = picture.pixels.first(static_cast<std::size_t>(needed.value));
    return true;
}

// The file of a picture refused before any other step: named as the
// chosen format names it.
Fault Refuse(ConversionContext& context, const Picture& picture, PictureFormat format) {
    PicturePlan plan;
    FormatPicturePath(context, plan.path, picture.prefix, picture.index, format);
    return RefusePlanned(context, plan);
}

// The decoders keep the left pixel of a pair in the low nibble; BMP and PNG
// rows keep it in the high one.
void SwapNibbles(Picture& picture) {
    if (picture.layout != PixelLayout::Indexed16) return;
    for (std::uint8_t& pair : picture.pixels)
        pair = static_cast<std::uint8_t>(pair << kNibbleBits | pair >> kNibbleBits);
}

// The flattened preview: the top left of the picture as its BMP shows it.
void DrawFlattenedPreview(ConversionContext& context, const Picture& picture, Rgb background, int clipWidth,
                          int clipHeight) {
    Flattening flattening;
    PrepareFlattening(picture, background, flattening);
    const auto width = static_cast<std::size_t>(picture.width);
    for (int row = 0; row < clipHeight; ++row) {
        FlattenPixels(picture, flattening, static_cast<std::size_t>(row) * width, static_cast<std::size_t>(clipWidth),
                      context.Buffers.PreviewPixels.data() + static_cast<std::size_t>(row) * kPreviewRowBytes);
    }
}

// One picture on its way to its file, planned once.
struct PictureRecord {
    Picture& picture;
    PicturePlan plan;
    bool keepsPalette = false;
    bool translucent = false;
    Rgb background;        // read once, so that the preview and the file agree
    GroundPalette ground;  // the palette of a PNG sprite, its ground cleared
};

// Before a picture is encoded: its nibbles as the files keep them, and the
// preview as the BMP shows the picture, whichever file it makes (cleared and
// drawn only for a front end that shows it; RefreshPreview is raised either
// way).
void PrepareFile(ConversionContext& context, void* user) {
    auto& record = *static_cast<PictureRecord*>(user);
    Picture& picture = record.picture;
    SwapNibbles(picture);
    if (context.Settings.ShowsPreview) {
        std::memset(context.Buffers.PreviewPixels.data(), 0, kPreviewBytes);
        const int clipWidth = std::min(picture.width, kPreviewWidth);
        const int clipHeight = std::min(picture.height, kPreviewHeight);
        if (record.keepsPalette) {
            DrawIndexedPreview(context, picture, clipWidth, clipHeight);
        } else {
            DrawFlattenedPreview(context, picture, record.background, clipWidth, clipHeight);
        }
    }
    RefreshPreview(context);
}

// PNG keeps palettes and alpha as they are, but for a sprite's ground, which
// is cleared only once the preview has shown the palette as the game has it.
void PreparePng(ConversionContext& context, void* user) {
    PrepareFile(context, user);
    auto& record = *static_cast<PictureRecord*>(user);
    ClearSpriteGround(context, record.picture, record.ground);
}

Fault EncodeBmpFile(ConversionContext& context, void* user, const ByteOut& out) {
    const auto& record = *static_cast<const PictureRecord*>(user);
    return EncodeBmp(record.picture, record.background, BmpStagingOf(context), out);
}

Fault EncodePngFile(ConversionContext& context, void* user, const ByteOut& out) {
    PngScratch* scratch = PngScratchOf(context);
    if (scratch == nullptr) return Fault::WriteFailed;
    return EncodePng(static_cast<const PictureRecord*>(user)->picture, *scratch, out);
}

void TellPicture(ConversionContext& context, void* user, const char* path, std::uint64_t bytes) {
    if (context.Settings.Listener == nullptr || context.Settings.Listener->Picture == nullptr) return;
    const auto& record = *static_cast<const PictureRecord*>(user);
    const Picture& picture = record.picture;
    const ListedPicture listed{path,           InputBelowRoot(context),  context.Job.ConvertCommand, picture.width,
                               picture.height, record.plan.bitsPerPixel, record.translucent,         bytes};
    context.Settings.Listener->Picture(context.Settings.Listener->user, listed);
}

}  // namespace

OrFault<std::uint64_t> PictureBytes(int width, int height, PixelLayout layout) {
    constexpr OrFault<std::uint64_t> kNone{0, Fault::WriteFailed};
    if (width < 0 || height < 0) return kNone;
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    switch (layout) {
        case PixelLayout::TrueColour:
            if (pixels > std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(kTrueColourPixelSize))
                return kNone;
            return {static_cast<std::uint64_t>(pixels) * kTrueColourPixelSize};
        case PixelLayout::Indexed256: return {static_cast<std::uint64_t>(pixels)};
        // Two pixels to the byte and rows without gaps: an odd width would put
        // the start of every other row in the middle of a byte.
        case PixelLayout::Indexed16:
            return width % 2 == 0 ? OrFault<std::uint64_t>{static_cast<std::uint64_t>(pixels) / 2} : kNone;
        default: return kNone;
    }
}

Fault PutPicture(ConversionContext& context, Picture& picture) {
    const PictureFormat format = context.Settings.PictureFileFormat;
    if (!CheckPicture(context, picture)) return Refuse(context, picture, format);
    PictureRecord record{picture, {}, false, false, {}, {}};
    record.keepsPalette = BmpKeepsPalette(picture);
    record.translucent =
        picture.layout == PixelLayout::TrueColour ? AnyTranslucentPixel(picture.pixels) : !record.keepsPalette;
    if (format == PictureFormat::Png && ClearsSpriteGround(context, picture)) record.translucent = true;
    record.plan = PlanPicture(context, picture, format, record.keepsPalette ? picture.layout : PixelLayout::TrueColour);
    if (record.plan.verdict == PlanVerdict::Skip) {
        ReportSkipped(context);
        return Fault::None;
    }
    if (record.plan.verdict == PlanVerdict::Refuse) return RefusePlanned(context, record.plan);
    record.background = BackgroundColourOf(context);
    const bool bmp = format == PictureFormat::Bmp;
    // A BMP's size is known from its plan; a PNG's only once deflate has run
    // over its rows.
    const PlannedFile file{record.plan.path,
                           bmp,
                           record.plan.bytes,
                           bmp ? PrepareFile : PreparePng,
                           bmp ? EncodeBmpFile : EncodePngFile,
                           TellPicture,
                           &record};
    return DestinationOf(context).PutFile(context, file);
}

}  // namespace qar
