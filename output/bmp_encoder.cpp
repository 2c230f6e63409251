#include "output/bmp_encoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/byte_writer.h"

namespace qar {
namespace {

// The file header (14 bytes) and the information header (40 bytes):
//   0x00  2  signature "BM"
//   0x02  4  file size in bytes
//   0x06  2  reserved (0)
//   0x08  2  reserved (0)
//   0x0A  4  offset of the pixel rows
//   0x0E  4  information header size (40)
//   0x12  4  width
//   0x16  4  height (positive: rows stored bottom-up)
//   0x1A  2  planes (1)
//   0x1C  2  bits per pixel
//   0x1E  4  compression (0, none)
//   0x22  4  image size (0, allowed for uncompressed rows)
//   0x26  4  horizontal resolution (0)
//   0x2A  4  vertical resolution (0)
//   0x2E  4  colours used
//   0x32  4  important colours (0)
constexpr std::size_t kSignatureOffset = 0x00;
constexpr std::size_t kFileSizeOffset = 0x02;
constexpr std::size_t kDataOffsetOffset = 0x0A;
constexpr std::size_t kInfoSizeOffset = 0x0E;
constexpr std::size_t kWidthOffset = 0x12;
constexpr std::size_t kHeightOffset = 0x16;
constexpr std::size_t kPlanesOffset = 0x1A;
constexpr std::size_t kBitsPerPixelOffset = 0x1C;
constexpr std::size_t kColoursUsedOffset = 0x2E;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::size_t kHeaderSize = kFileHeaderSize + kInfoHeaderSize;
static_assert(kHeaderSize == 54);
static_assert(kInfoSizeOffset == kFileHeaderSize);

constexpr std::uint8_t kSignature[2] = {'B', 'M'};
constexpr std::uint32_t kPlanes = 1;
constexpr std::size_t kPaletteEntrySize = 4;
// Rows of a BMP file start on 4-byte boundaries.
constexpr std::int64_t kRowAlignment = 4;

// Palette entries and true-colour input pixels: blue, green, red, alpha.
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kTrueColourPixelSize = 4;
// A flattened pixel is blue, green, red.
constexpr std::size_t kFlatPixelSize = 3;
constexpr unsigned kFullAlpha = 255;
constexpr unsigned kNibbleBits = 4;
constexpr std::uint8_t kLowNibble = 0x0F;

struct Layout {
    PixelLayout layout;
    std::uint32_t bitsPerPixel;
};

constexpr Layout kLayouts[] = {
    {PixelLayout::TrueColour, 24},
    {PixelLayout::Indexed256, 8},
    {PixelLayout::Indexed16, 4},
};

// Null for a value outside the enumeration, which a cast can still make.
const Layout* FindLayout(PixelLayout pixelLayout) {
    for (const Layout& layout : kLayouts) {
        if (layout.layout == pixelLayout) return &layout;
    }
    return nullptr;
}

struct Geometry {
    std::uint32_t bitsPerPixel = 0;
    std::int64_t rowBytes = 0;  // one row in the file, before its pad
    std::int64_t pad = 0;       // bytes after each row in the file
    std::int64_t dataOffset = 0;
    std::int64_t fileSize = 0;
};

// The geometry of the file whose rows are in `fileLayout` (TrueColour for a
// flattened picture).
bool Measure(int width, int height, PixelLayout fileLayout, Geometry& geometry) {
    const Layout* layout = FindLayout(fileLayout);
    if (layout == nullptr || width < 0 || height < 0) return false;
    const std::int64_t bits = static_cast<std::int64_t>(width) * layout->bitsPerPixel;
    // Two 4-bit pixels share a byte; a lone pixel at the end of a row has no
    // place in the rows that the decoders hand over without gaps.
    if (bits % 8 != 0) return false;
    geometry.bitsPerPixel = layout->bitsPerPixel;
    geometry.rowBytes = bits / 8;
    geometry.pad = (kRowAlignment - geometry.rowBytes % kRowAlignment) % kRowAlignment;
    geometry.dataOffset = static_cast<std::int64_t>(kHeaderSize + kPaletteEntrySize * ColourCount(fileLayout));
    geometry.fileSize = geometry.dataOffset + height * (geometry.rowBytes + geometry.pad);
    return geometry.fileSize <= std::int64_t{std::numeric_limits<std::uint32_t>::max()};
}

// The pieces of one file gathered in the staging block, put out whenever the
// block fills and at the end.
struct Staging {
    std::span<std::uint8_t> block;
    const ByteOut& out;
    std::size_t used = 0;
    Fault fault = Fault::None;
};

// Each step below gives the staging's fault: once one is kept, nothing more
// is put out.
Fault Flush(Staging& staging) {
    const std::size_t count = std::exchange(staging.used, 0);
    if (staging.fault == Fault::None && count != 0)
        staging.fault = PutBytes(staging.out, Bytes(staging.block).first(count));
    return staging.fault;
}

// A piece larger than the block is put out where it lies, after what was
// gathered before it.
Fault Put(Staging& staging, Bytes bytes) {
    if (bytes.size() > staging.block.size()) {
        if (Flush(staging) != Fault::None) return staging.fault;
        staging.fault = PutBytes(staging.out, bytes);
        return staging.fault;
    }
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), staging.block.size() - staging.used);
        std::memcpy(staging.block.data() + staging.used, bytes.data(), piece);
        staging.used += piece;
        bytes = bytes.subspan(piece);
        if (staging.used == staging.block.size() && Flush(staging) != Fault::None) return staging.fault;
    }
    return staging.fault;
}

// The pad bytes after a row (at most 3).
Fault PutZeros(Staging& staging, std::size_t count) {
    if (count > staging.block.size() - staging.used && Flush(staging) != Fault::None) return staging.fault;
    std::memset(staging.block.data() + staging.used, 0, count);
    staging.used += count;
    return staging.fault;
}

Fault PutHeader(Staging& staging, const Picture& picture, const Geometry& geometry, std::size_t colourCount) {
    std::array<std::uint8_t, kHeaderSize> header{};
    header[kSignatureOffset] = kSignature[0];
    header[kSignatureOffset + 1] = kSignature[1];
    ByteWriter(header, kFileSizeOffset).Le32(static_cast<std::uint32_t>(geometry.fileSize));
    ByteWriter(header, kDataOffsetOffset).Le32(static_cast<std::uint32_t>(geometry.dataOffset));
    ByteWriter(header, kInfoSizeOffset).Le32(kInfoHeaderSize);
    ByteWriter(header, kWidthOffset).Le32(static_cast<std::uint32_t>(picture.width));
    ByteWriter(header, kHeightOffset).Le32(static_cast<std::uint32_t>(picture.height));
    ByteWriter(header, kPlanesOffset).Le16(kPlanes);
    ByteWriter(header, kBitsPerPixelOffset).Le16(geometry.bitsPerPixel);
    ByteWriter(header, kColoursUsedOffset).Le32(static_cast<std::uint32_t>(colourCount));
    if (Put(staging, header) != Fault::None) return staging.fault;
    return Put(staging, picture.palette.first(kPaletteEntrySize * colourCount));
}

// The rows bottom-up, each as it lies in the picture, then its pad.
Fault PutIndexedRows(Staging& staging, const Picture& picture, const Geometry& geometry) {
    const auto rowBytes = static_cast<std::size_t>(geometry.rowBytes);
    const auto pad = static_cast<std::size_t>(geometry.pad);
    for (int row = picture.height - 1; row >= 0; --row) {
        if (Put(staging, picture.pixels.subspan(static_cast<std::size_t>(row) * rowBytes, rowBytes)) != Fault::None ||
            PutZeros(staging, pad) != Fault::None) {
            return staging.fault;
        }
    }
    return staging.fault;
}

// The rows bottom-up, each flattened straight into the block in pieces as
// the block allows (an even count of pixels but for the row's last piece, so
// that a 16-colour piece starts on a whole byte), then its pad.
Fault PutFlattenedRows(Staging& staging, const Picture& picture, const Geometry& geometry, const Flattening& flat) {
    const auto width = static_cast<std::size_t>(picture.width);
    const auto pad = static_cast<std::size_t>(geometry.pad);
    for (int row = picture.height - 1; row >= 0; --row) {
        std::size_t done = 0;
        while (done < width) {
            std::size_t room = (staging.block.size() - staging.used) / kFlatPixelSize;
            if (room < 2) {
                if (Flush(staging) != Fault::None) return staging.fault;
                room = staging.block.size() / kFlatPixelSize;
            }
            std::size_t piece = std::min(width - done, room);
            if (piece < width - done) piece &= ~std::size_t{1};
            FlattenPixels(picture, flat, static_cast<std::size_t>(row) * width + done, piece,
                          staging.block.data() + staging.used);
            staging.used += piece * kFlatPixelSize;
            done += piece;
        }
        if (PutZeros(staging, pad) != Fault::None) return staging.fault;
    }
    return staging.fault;
}

bool PaletteOpaque(Bytes palette, int entries) {
    for (int entry = 0; entry < entries; ++entry) {
        if (palette[static_cast<std::size_t>(entry) * kEntrySize + kAlphaByte] < kOpaqueAlpha) return false;
    }
    return true;
}

// One blue, green, red, alpha pixel flattened to blue, green, red.
void FlattenPixel(const std::uint8_t* bgra, const Flattening& flat, std::uint8_t* out) {
    const unsigned alpha = bgra[kAlphaByte];
    out[0] = static_cast<std::uint8_t>((bgra[kBlueByte] * alpha + flat.background[kBlueByte][alpha]) / kFullAlpha);
    out[1] = static_cast<std::uint8_t>((bgra[kGreenByte] * alpha + flat.background[kGreenByte][alpha]) / kFullAlpha);
    out[2] = static_cast<std::uint8_t>((bgra[kRedByte] * alpha + flat.background[kRedByte][alpha]) / kFullAlpha);
}

}  // namespace

bool BmpKeepsPalette(const Picture& picture) {
    return picture.layout != PixelLayout::TrueColour && picture.palette.size() >= PaletteBytes(picture.layout) &&
           PaletteOpaque(picture.palette, ColourCount(picture.layout));
}

void PrepareFlattening(const Picture& picture, Rgb background, Flattening& flat) {
    for (unsigned alpha = 0; alpha <= kFullAlpha; ++alpha) {
        flat.background[kBlueByte][alpha] = background.blue * (kFullAlpha - alpha);
        flat.background[kGreenByte][alpha] = background.green * (kFullAlpha - alpha);
        flat.background[kRedByte][alpha] = background.red * (kFullAlpha - alpha);
    }
    if (picture.layout == PixelLayout::TrueColour) return;
    const std::size_t entryCount =
        std::min(static_cast<std::size_t>(ColourCount(picture.layout)), picture.palette.size() / kEntrySize);
    for (std::size_t entry = 0; entry < entryCount; ++entry) {
        FlattenPixel(picture.palette.data() + entry * kEntrySize, flat, flat.entries[entry].data());
    }
}

// An indexed pixel is a copy of its entry's four bytes, the fourth landing on
// the first byte of the next pixel, which that pixel's own copy then
// overwrites: one store instead of three. The last pixel takes its three
// bytes alone, so nothing past `out` is touched.
void FlattenPixels(const Picture& picture, const Flattening& flat, std::size_t first, std::size_t count,
                   std::uint8_t* out) {
    if (count == 0) return;
    if (picture.layout == PixelLayout::TrueColour) {
        const std::uint8_t* in = picture.pixels.data() + first * kTrueColourPixelSize;
        for (std::size_t pixel = 0; pixel < count; ++pixel, in += kTrueColourPixelSize, out += kFlatPixelSize) {
            FlattenPixel(in, flat, out);
        }
        return;
    }
    auto put = [&](std::size_t pixel, std::size_t index) {
        std::memcpy(out + pixel * kFlatPixelSize, flat.entries[index].data(),
                    pixel + 1 < count ? kEntrySize : kFlatPixelSize);
    };
    if (picture.layout == PixelLayout::Indexed256) {
        const std::uint8_t* in = picture.pixels.data() + first;
        for (std::size_t pixel = 0; pixel < count; ++pixel) put(pixel, in[pixel]);
        return;
    }
    // Pairs of pixels, the left one in the high nibble; a piece starts on a
    // whole byte and may end inside one.
    const std::uint8_t* in = picture.pixels.data() + first / 2;
    for (std::size_t pixel = 0; pixel < count; ++pixel) {
        const std::uint8_t pair = in[pixel / 2];
        put(pixel, pixel % 2 == 0 ? pair >> kNibbleBits : pair & kLowNibble);
    }
}

Fault EncodeBmp(const Picture& picture, Rgb background, std::span<std::uint8_t> staging, const ByteOut& out) {
    const bool indexed = BmpKeepsPalette(picture);
    const PixelLayout fileLayout = indexed ? picture.layout : PixelLayout::TrueColour;
    Geometry geometry;
    Geometry source;
    const bool holds = Measure(picture.width, picture.height, fileLayout, geometry) &&
                       Measure(picture.width, picture.height, picture.layout, source) &&
                       picture.palette.size() >= PaletteBytes(picture.layout);
    // The source rows of a true-colour picture take 4 bytes a pixel, not the file's 3.
    const std::uint64_t sourceRowBytes = picture.layout == PixelLayout::TrueColour
                                             ? static_cast<std::uint64_t>(picture.width) * kTrueColourPixelSize
                                             : static_cast<std::uint64_t>(source.rowBytes);
    // The staging block must hold at least a row's pad and two flattened pixels.
    constexpr std::size_t kLeastStaging = 2 * kFlatPixelSize;
    if (!holds || static_cast<std::uint64_t>(picture.height) * sourceRowBytes > picture.pixels.size() ||
        staging.size() < kLeastStaging) {
        return Fault::WriteFailed;
    }
    Staging stage{staging, out};
    const auto colourCount = indexed ? static_cast<std::size_t>(ColourCount(picture.layout)) : 0;
    if (PutHeader(stage, picture, geometry, colourCount) != Fault::None) return stage.fault;
    // A fault of the rows stays in the staging, and the last flush gives it.
    if (indexed) {
        PutIndexedRows(stage, picture, geometry);
    } else {
        Flattening flattening;
        PrepareFlattening(picture, background, flattening);
        PutFlattenedRows(stage, picture, geometry, flattening);
    }
    return Flush(stage);
}

}  // namespace qar
