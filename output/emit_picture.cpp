#include "output/emit_picture.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/file_access.h"
#include "output/bmp_writer.h"
#include "platform/file.h"

namespace qar {
namespace {

constexpr std::size_t kPreviewPixelSize = 3;  // blue, green, red
constexpr std::size_t kPreviewRowBytes = kPreviewWidth * kPreviewPixelSize;
constexpr std::size_t kPreviewBytes = kPreviewRowBytes * kPreviewHeight;
static_assert(kPreviewRowBytes == 1920);
static_assert(kPreviewBytes == 860'160 && kPreviewBytes <= kPreviewPixelsSize);

// WorkPalette entries and true-colour input pixels: blue, green, red, alpha.
constexpr std::size_t kBlue = 0;
constexpr std::size_t kGreen = 1;
constexpr std::size_t kRed = 2;
constexpr std::size_t kAlpha = 3;
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kTrueColourPixelSize = 4;
// The work copy holds red, green, blue, alpha; the flattened copy blue, green, red.
constexpr std::size_t kWorkPixelSize = 4;
constexpr std::size_t kFlatPixelSize = 3;

// Alpha 254 counts as opaque as well: the console's alpha runs 0-0x80, and its
// 0x7F, doubled onto our scale, comes out as 254.
constexpr std::uint8_t kOpaqueAlpha = 254;
constexpr unsigned kFullAlpha = 255;
constexpr int kIndexed16Entries = 16;
constexpr int kIndexed256Entries = 256;
constexpr unsigned kNibbleBits = 4;
constexpr std::uint8_t kLowNibble = 0x0F;

// Memory of one call, released on every way out.
struct TemporaryBuffer {
    explicit TemporaryBuffer(std::size_t size)
        : data(static_cast<std::uint8_t*>(size == 0 ? nullptr : platform::AllocateZeroed(size))), size(size) {}
    ~TemporaryBuffer() { platform::Release(data); }
    TemporaryBuffer(const TemporaryBuffer&) = delete;
    TemporaryBuffer& operator=(const TemporaryBuffer&) = delete;
    bool ok() const { return data != nullptr || size == 0; }
    std::span<std::uint8_t> bytes() const { return {data, size}; }

    std::uint8_t* data;
    std::size_t size;
};

bool PaletteOpaque(const ConversionContext& context, int entries) {
    for (int entry = 0; entry < entries; ++entry) {
        if (context.WorkPalette[static_cast<std::size_t>(entry) * kEntrySize + kAlpha] < kOpaqueAlpha) return false;
    }
    return true;
}

const std::uint8_t* Entry(const ConversionContext& context, unsigned index) {
    return context.WorkPalette.data() + static_cast<std::size_t>(index) * kEntrySize;
}

// Palette index of picture pixel (row, column); 4-bit rows have the left pixel
// in the high nibble by now.
unsigned IndexAt(std::span<const std::uint8_t> pixels, int width, int colourCount, int row, int column) {
    const std::size_t pixel = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + column;
    if (colourCount == kIndexed256) return pixels[pixel];
    const std::uint8_t pair = pixels[pixel / 2];
    return pixel % 2 == 0 ? pair >> kNibbleBits : pair & kLowNibble;
}

void DrawIndexedPreview(ConversionContext& context, std::span<const std::uint8_t> pixels, int width, int colourCount,
                        int clipWidth, int clipHeight) {
    for (int row = 0; row < clipHeight; ++row) {
        std::uint8_t* out = context.PreviewPixels.data() + static_cast<std::size_t>(row) * kPreviewRowBytes;
        for (int column = 0; column < clipWidth; ++column, out += kPreviewPixelSize) {
            const std::uint8_t* entry = Entry(context, IndexAt(pixels, width, colourCount, row, column));
            out[0] = entry[kBlue];
            out[1] = entry[kGreen];
            out[2] = entry[kRed];
        }
    }
}

void PutWorkPixel(std::uint8_t* out, const std::uint8_t* bgra) {
    out[0] = bgra[kRed];
    out[1] = bgra[kGreen];
    out[2] = bgra[kBlue];
    out[3] = bgra[kAlpha];
}

void FillWorkCopy(const ConversionContext& context, std::span<const std::uint8_t> pixels, std::size_t pixelCount,
                  int colourCount, std::uint8_t* work) {
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel, work += kWorkPixelSize) {
        switch (colourCount) {
            case kTrueColour: PutWorkPixel(work, pixels.data() + pixel * kTrueColourPixelSize); break;
            case kIndexed256: PutWorkPixel(work, Entry(context, pixels[pixel])); break;
            default: {
                const std::uint8_t pair = pixels[pixel / 2];
                PutWorkPixel(work, Entry(context, pixel % 2 == 0 ? pair >> kNibbleBits : pair & kLowNibble));
            }
        }
    }
}

std::uint8_t Blend(std::uint8_t source, std::uint8_t alpha, std::uint8_t background) {
    return static_cast<std::uint8_t>((source * alpha + background * (kFullAlpha - alpha)) / kFullAlpha);
}

void Flatten(const std::uint8_t* work, std::size_t pixelCount, Rgb background, std::uint8_t* flat) {
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel, work += kWorkPixelSize, flat += kFlatPixelSize) {
        const std::uint8_t alpha = work[3];
        flat[0] = Blend(work[2], alpha, background.blue);
        flat[1] = Blend(work[1], alpha, background.green);
        flat[2] = Blend(work[0], alpha, background.red);
    }
}

int EmitFlattened(ConversionContext& context, std::span<const std::uint8_t> pixels, const char* prefix, int index,
                  int colourCount, int clipWidth, int clipHeight) {
    const auto width = static_cast<std::uint64_t>(context.ImageWidth);
    const auto pixelCount = width * static_cast<std::uint64_t>(context.ImageHeight);
    // A flattened picture whose BMP could not be written is refused before its
    // copies are made.
    const std::int64_t fileSize = BmpFileSize(context.ImageWidth, context.ImageHeight, kTrueColour);
    if (fileSize < 0 || fileSize > std::numeric_limits<std::uint32_t>::max() ||
        pixelCount > std::numeric_limits<std::size_t>::max() / kWorkPixelSize) {
        return RefuseBmp(context, prefix, index);
    }
    const auto count = static_cast<std::size_t>(pixelCount);

    TemporaryBuffer work(count * kWorkPixelSize);
    TemporaryBuffer flat(count * kFlatPixelSize);
    if (!work.ok() || !flat.ok()) return RefuseBmp(context, prefix, index);

    FillWorkCopy(context, pixels, count, colourCount, work.data);
    Flatten(work.data, count, BackgroundColourOf(context), flat.data);

    const std::size_t flatRowBytes = static_cast<std::size_t>(width) * kFlatPixelSize;
    for (int row = 0; row < clipHeight && clipWidth > 0; ++row) {
        std::memcpy(context.PreviewPixels.data() + static_cast<std::size_t>(row) * kPreviewRowBytes,
                    flat.data + static_cast<std::size_t>(row) * flatRowBytes,
                    static_cast<std::size_t>(clipWidth) * kFlatPixelSize);
    }
    RefreshPreview(context);
    return WriteBmp(context, flat.bytes(), prefix, index, kTrueColour);
}

}  // namespace

std::int64_t PictureBytes(int width, int height, int colourCount) {
    if (width < 0 || height < 0) return -1;
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    switch (colourCount) {
        case kTrueColour:
            if (pixels > std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(kTrueColourPixelSize))
                return -1;
            return pixels * static_cast<std::int64_t>(kTrueColourPixelSize);
        case kIndexed256: return pixels;
        // Two pixels to the byte and rows without gaps: an odd width would put
        // the start of every other row in the middle of a byte.
        case kIndexed16: return width % 2 == 0 ? pixels / 2 : -1;
        default: return -1;
    }
}

int EmitPicture(ConversionContext& context, std::span<std::uint8_t> pixels, const char* prefix, int index,
                int colourCount) {
    const int width = context.ImageWidth;
    const int height = context.ImageHeight;
    const std::int64_t needed = PictureBytes(width, height, colourCount);
    if (needed < 0 || static_cast<std::uint64_t>(needed) > pixels.size() ||
        context.PreviewPixels.size() < kPreviewBytes) {
        return RefuseBmp(context, prefix, index);
    }
    const std::span<std::uint8_t> picture = pixels.first(static_cast<std::size_t>(needed));

    std::fill_n(context.PreviewPixels.begin(), kPreviewBytes, std::uint8_t{0});
    const int clipWidth = std::min(width, kPreviewWidth);
    const int clipHeight = std::min(height, kPreviewHeight);

    bool indexed = false;
    if (colourCount == kIndexed256) {
        indexed = PaletteOpaque(context, kIndexed256Entries);
    } else if (colourCount == kIndexed16) {
        // The decoders keep the left pixel in the low nibble; BMP rows keep it
        // in the high one.
        for (std::uint8_t& pair : picture) pair = static_cast<std::uint8_t>(pair << kNibbleBits | pair >> kNibbleBits);
        indexed = PaletteOpaque(context, kIndexed16Entries);
    }

    if (!indexed) return EmitFlattened(context, picture, prefix, index, colourCount, clipWidth, clipHeight);

    DrawIndexedPreview(context, picture, width, colourCount, clipWidth, clipHeight);
    RefreshPreview(context);
    return WriteBmp(context, picture, prefix, index, colourCount);
}

}  // namespace qar
