#include "output/emit_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "engine/file_access.h"
#include "output/bmp_writer.h"
#include "output/picture_plan.h"
#include "output/png_writer.h"
#include "output/sprite_ground.h"
#include "platform/file.h"

namespace qar {
namespace {

constexpr std::size_t kPreviewPixelSize = 3;  // blue, green, red
constexpr std::size_t kPreviewRowBytes = kPreviewWidth * kPreviewPixelSize;
constexpr std::size_t kPreviewBytes = kPreviewRowBytes * kPreviewHeight;
static_assert(kPreviewRowBytes == 1920);
static_assert(kPreviewBytes == 860'160 && kPreviewBytes <= kPreviewPixelsSize);

// Palette entries and true-colour input pixels: blue, green, red, alpha.
constexpr std::size_t kBlue = 0;
constexpr std::size_t kGreen = 1;
constexpr std::size_t kRed = 2;
constexpr std::size_t kAlpha = 3;
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kTrueColourPixelSize = 4;
// The flattened copy holds blue, green, red.
constexpr std::size_t kFlatPixelSize = 3;

constexpr unsigned kFullAlpha = 255;
constexpr int kIndexed256Entries = 256;
constexpr unsigned kNibbleBits = 4;
constexpr std::uint8_t kLowNibble = 0x0F;

// Memory of one call, released on every way out. The flattened copy is
// written in full before it is read, so it is not cleared first.
struct TemporaryBuffer {
    explicit TemporaryBuffer(std::size_t size)
        : data(static_cast<std::uint8_t*>(size == 0 ? nullptr : platform::Allocate(size))), size(size) {}
    ~TemporaryBuffer() { platform::Release(data); }
    TemporaryBuffer(const TemporaryBuffer&) = delete;
    TemporaryBuffer& operator=(const TemporaryBuffer&) = delete;
    bool ok() const { return data != nullptr || size == 0; }
    std::span<std::uint8_t> bytes() const { return {data, size}; }

    std::uint8_t* data;
    std::size_t size;
};

bool PaletteOpaque(Bytes palette, int entries) {
    for (int entry = 0; entry < entries; ++entry) {
        if (palette[static_cast<std::size_t>(entry) * kEntrySize + kAlpha] < kOpaqueAlpha) return false;
    }
    return true;
}

// The loops below run over sizes that CheckedPicture has checked against the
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
    std::memcpy(out, entry + kBlue, kEntrySize);
}

void PutLastPreviewPixel(std::uint8_t* out, const std::uint8_t* entry) {
    static_assert(kBlue == 0 && kGreen == 1 && kRed == 2);
    std::memcpy(out, entry + kBlue, kPreviewPixelSize);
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

// Per channel, (source * alpha + background * (255 - alpha)) / 255 with the
// remainder dropped. The background's part depends on alpha alone, so it is
// worked out once per picture for each of the 256 alphas.
struct BackgroundTerms {
    std::array<unsigned, kFullAlpha + 1> blue, green, red;
};

BackgroundTerms TermsOf(Rgb background) {
    BackgroundTerms terms;
    for (unsigned alpha = 0; alpha <= kFullAlpha; ++alpha) {
        terms.blue[alpha] = background.blue * (kFullAlpha - alpha);
        terms.green[alpha] = background.green * (kFullAlpha - alpha);
        terms.red[alpha] = background.red * (kFullAlpha - alpha);
    }
    return terms;
}

// One blue, green, red, alpha pixel (a WorkPalette entry or a true-colour
// pixel) flattened to the blue, green, red of a BMP row.
void FlattenPixel(const std::uint8_t* bgra, const BackgroundTerms& terms, std::uint8_t* flat) {
    const unsigned alpha = bgra[kAlpha];
    flat[0] = static_cast<std::uint8_t>((bgra[kBlue] * alpha + terms.blue[alpha]) / kFullAlpha);
    flat[1] = static_cast<std::uint8_t>((bgra[kGreen] * alpha + terms.green[alpha]) / kFullAlpha);
    flat[2] = static_cast<std::uint8_t>((bgra[kRed] * alpha + terms.red[alpha]) / kFullAlpha);
}

// The flattened picture, top row first, in one pass from the decoder's
// layout. An indexed picture's entries are flattened once each (16 or 256),
// and each pixel is then a copy of its entry's three bytes.
void FlattenPicture(const Picture& picture, std::size_t pixelCount, const BackgroundTerms& terms, std::uint8_t* flat) {
    const std::uint8_t* pixels = picture.pixels.data();
    const PixelLayout layout = picture.layout;
    if (layout == PixelLayout::TrueColour) {
        for (std::size_t pixel = 0; pixel < pixelCount;
             ++pixel, pixels += kTrueColourPixelSize, flat += kFlatPixelSize) {
            FlattenPixel(pixels, terms, flat);
        }
        return;
    }
    // Four bytes an entry, so that each pixel is one aligned copy; the fourth
    // byte of a pixel is overwritten by the next one's first, and the last
    // pixel takes its three bytes alone.
    std::array<std::array<std::uint8_t, kEntrySize>, kIndexed256Entries> entries{};
    const auto entryCount = static_cast<std::size_t>(ColourCount(layout));
    for (std::size_t entry = 0; entry < entryCount; ++entry) {
        FlattenPixel(picture.palette.data() + entry * kEntrySize, terms, entries[entry].data());
    }
    if (pixelCount == 0) return;
    auto put = [&](std::size_t pixel, std::size_t index) {
        std::memcpy(flat + pixel * kFlatPixelSize, entries[index].data(),
                    pixel + 1 < pixelCount ? kEntrySize : kFlatPixelSize);
    };
    if (layout == PixelLayout::Indexed256) {
        for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) put(pixel, pixels[pixel]);
        return;
    }
    // Pairs of pixels, the left one in the high nibble (rows are whole bytes).
    for (std::size_t pair = 0; pair < pixelCount / 2; ++pair) {
        put(2 * pair, pixels[pair] >> kNibbleBits);
        put(2 * pair + 1, pixels[pair] & kLowNibble);
    }
}

// An alpha below 254 in any true-colour pixel.
bool AnyTranslucentPixel(std::span<const std::uint8_t> bgra) {
    for (std::size_t at = kAlpha; at < bgra.size(); at += kTrueColourPixelSize) {
        if (bgra[at] < kOpaqueAlpha) return true;
    }
    return false;
}

// A picture whose pixels and palette hold what its size and layout take, cut
// to exactly those bytes, or no value.
bool CheckPicture(const ConversionContext& context, Picture& picture) {
    const std::int64_t needed = PictureBytes(picture.width, picture.height, picture.layout);
    if (needed < 0 || static_cast<std::uint64_t>(needed) > picture.pixels.size() ||
        picture.palette.size() < PaletteBytes(picture.layout) || context.Buffers.PreviewPixels.size() < kPreviewBytes) {
        return false;
    }
    picture.pixels = picture.pixels.first(static_cast<std::size_t>(needed));
    return true;
}

// An indexed picture keeps its palette in the BMP when every entry it can use
// is opaque; any other picture is flattened.
bool KeepsPalette(const Picture& picture) {
    return picture.layout != PixelLayout::TrueColour && PaletteOpaque(picture.palette, ColourCount(picture.layout));
}

// The file of a picture the sink refuses before any other step: named as the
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

Fault EmitFlattened(ConversionContext& context, const Picture& picture, int clipWidth, int clipHeight) {
    const auto width = static_cast<std::uint64_t>(picture.width);
    const auto pixelCount = width * static_cast<std::uint64_t>(picture.height);
    // A flattened picture whose BMP could not be written is refused before its
    // copies are made.
    Picture flattened{{}, picture.width, picture.height, PixelLayout::TrueColour, {}, picture.index, picture.prefix};
    const PicturePlan plan = PlanPicture(context, flattened, PictureFormat::Bmp, PixelLayout::TrueColour);
    if (plan.verdict != PlanVerdict::Write || pixelCount > std::numeric_limits<std::size_t>::max() / kFlatPixelSize) {
        return RefusePlanned(context, plan);
    }
    const auto count = static_cast<std::size_t>(pixelCount);

    TemporaryBuffer flat(count * kFlatPixelSize);
    if (!flat.ok()) return RefusePlanned(context, plan);

    FlattenPicture(picture, count, TermsOf(BackgroundColourOf(context)), flat.data);

    const std::size_t flatRowBytes = static_cast<std::size_t>(width) * kFlatPixelSize;
    for (int row = 0; row < clipHeight && clipWidth > 0 && context.Settings.ShowsPreview; ++row) {
        std::memcpy(context.Buffers.PreviewPixels.data() + static_cast<std::size_t>(row) * kPreviewRowBytes,
                    flat.data + static_cast<std::size_t>(row) * flatRowBytes,
                    static_cast<std::size_t>(clipWidth) * kFlatPixelSize);
    }
    RefreshPreview(context);
    flattened.pixels = flat.bytes();
    return WriteBmp(context, flattened);
}

// What `format` makes of a picture that CheckPicture has passed, planned
// before a sink swaps its nibbles or flattens it.
struct PictureFile {
    PicturePlan plan;
    bool translucent = false;
};

PictureFile PlanFile(const ConversionContext& context, const Picture& picture, PictureFormat format) {
    PictureFile file;
    const bool indexed = KeepsPalette(picture);
    file.translucent = picture.layout == PixelLayout::TrueColour ? AnyTranslucentPixel(picture.pixels) : !indexed;
    if (format == PictureFormat::Png && ClearsSpriteGround(context, picture)) file.translucent = true;
    const PixelLayout bmpForm = indexed ? picture.layout : PixelLayout::TrueColour;
    file.plan = PlanPicture(context, picture, format, bmpForm);
    return file;
}

void TellListing(ConversionContext& context, const Picture& picture, const PictureFile& file, std::uint64_t bytes) {
    if (context.Settings.ListingSink == nullptr || context.Settings.ListingSink->Picture == nullptr) return;
    ListedPicture listed{file.plan.path, InputBelowRoot(context), context.Job.ConvertCommand, picture.width,
                         picture.height, file.plan.bitsPerPixel,  file.translucent,           bytes};
    context.Settings.ListingSink->Picture(context.Settings.ListingSink->user, listed);
}
}  // namespace

std::int64_t PictureBytes(int width, int height, PixelLayout layout) {
    if (width < 0 || height < 0) return -1;
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    switch (layout) {
        case PixelLayout::TrueColour:
            if (pixels > std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(kTrueColourPixelSize))
                return -1;
            return pixels * static_cast<std::int64_t>(kTrueColourPixelSize);
        case PixelLayout::Indexed256: return pixels;
        // Two pixels to the byte and rows without gaps: an odd width would put
        // the start of every other row in the middle of a byte.
        case PixelLayout::Indexed16: return width % 2 == 0 ? pixels / 2 : -1;
        default: return -1;
    }
}

Fault EmitBmp(ConversionContext& context, Picture& picture) {
    if (!CheckPicture(context, picture)) return Refuse(context, picture, PictureFormat::Bmp);
    const bool indexed = KeepsPalette(picture);
    SwapNibbles(picture);

    // The preview is cleared and drawn only for a front end that shows it.
    if (context.Settings.ShowsPreview) std::memset(context.Buffers.PreviewPixels.data(), 0, kPreviewBytes);
    const int clipWidth = std::min(picture.width, kPreviewWidth);
    const int clipHeight = std::min(picture.height, kPreviewHeight);

    if (!indexed) return EmitFlattened(context, picture, clipWidth, clipHeight);

    if (context.Settings.ShowsPreview) DrawIndexedPreview(context, picture, clipWidth, clipHeight);
    RefreshPreview(context);
    return WriteBmp(context, picture);
}

// PNG keeps palettes and alpha as they are, and shows no preview.
Fault EmitPng(ConversionContext& context, Picture& picture) {
    if (!CheckPicture(context, picture)) return Refuse(context, picture, PictureFormat::Png);
    SwapNibbles(picture);
    GroundPalette ground;
    ClearSpriteGround(context, picture, ground);
    return WritePng(context, picture);
}

Fault ListPicture(ConversionContext& context, Picture& picture, PictureFormat format) {
    if (!CheckPicture(context, picture)) return Refuse(context, picture, format);
    const PictureFile file = PlanFile(context, picture, format);
    if (file.plan.verdict == PlanVerdict::Skip) {
        ReportSkipped(context);
        return Fault::None;
    }
    if (file.plan.verdict == PlanVerdict::Refuse) return RefusePlanned(context, file.plan);
    // A PNG's size is known only once deflate has run over its rows, which
    // keep the left pixel of a pair in the high nibble, as in the file.
    std::uint64_t bytes = file.plan.bytes;
    if (format == PictureFormat::Png) {
        SwapNibbles(picture);
        GroundPalette ground;
        ClearSpriteGround(context, picture, ground);
        bytes = PngFileSize(context, picture);
        if (bytes == 0) return RefusePlanned(context, file.plan);
    }
    if (ListOutput(context, bytes) != 0) return Fault::WriteFailed;
    TellListing(context, picture, file, bytes);
    return Fault::None;
}

Fault EmitAndTell(ConversionContext& context, Picture& picture, PictureFormat format) {
    if (!CheckPicture(context, picture)) return Refuse(context, picture, format);
    const PictureFile file = PlanFile(context, picture, format);
    const Fault fault = format == PictureFormat::Png ? EmitPng(context, picture) : EmitBmp(context, picture);
    // The writer's FinishOutput has left the size of the file it finished.
    if (fault == Fault::None && file.plan.verdict == PlanVerdict::Write) {
        TellListing(context, picture, file, context.Output.OutputBytesOfFile);
    }
    return fault;
}

}  // namespace qar
