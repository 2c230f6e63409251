#include "output/bmp_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/byte_writer.h"
#include "engine/file_access.h"
#include "engine/messages.h"
#include "output/picture_plan.h"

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
    std::int64_t rowBytes = 0;  // one picture row in the caller's buffer
    std::int64_t pad = 0;       // bytes after each row in the file
    std::int64_t dataOffset = 0;
    std::int64_t fileSize = 0;
};

bool Measure(int width, int height, PixelLayout pixelLayout, Geometry& geometry) {
    const Layout* layout = FindLayout(pixelLayout);
    if (layout == nullptr || width < 0 || height < 0) return false;
    const std::int64_t bits = static_cast<std::int64_t>(width) * layout->bitsPerPixel;
    // Two 4-bit pixels share a byte; a lone pixel at the end of a row has no
    // place in the rows that the decoders hand over without gaps.
    if (bits % 8 != 0) return false;
    geometry.bitsPerPixel = layout->bitsPerPixel;
    geometry.rowBytes = bits / 8;
    geometry.pad = (kRowAlignment - geometry.rowBytes % kRowAlignment) % kRowAlignment;
    geometry.dataOffset = static_cast<std::int64_t>(kHeaderSize + kPaletteEntrySize * ColourCount(pixelLayout));
    geometry.fileSize = geometry.dataOffset + height * (geometry.rowBytes + geometry.pad);
    return true;
}

// The header block shared by all files of this thread: the constant fields are
// set when the block is made, the six variable ones before every file. Each
// worker thread writes its pictures one after another.
std::array<std::uint8_t, kHeaderSize>& HeaderBlock() {
    thread_local std::array<std::uint8_t, kHeaderSize> block = [] {
        std::array<std::uint8_t, kHeaderSize> prepared{};
        prepared[kSignatureOffset] = kSignature[0];
        prepared[kSignatureOffset + 1] = kSignature[1];
        ByteWriter(prepared, kInfoSizeOffset).Le32(kInfoHeaderSize);
        ByteWriter(prepared, kPlanesOffset).Le16(kPlanes);
        return prepared;
    }();
    return block;
}

// The staging block shared by all files of this thread, like the header block.
std::span<std::uint8_t, kBmpStagingSize> StagingBlock() {
    thread_local std::array<std::uint8_t, kBmpStagingSize> block;
    return block;
}

// The pieces of one file gathered in the staging block, handed to WriteOutput
// whenever the block fills and at the end; each of those writes watches the
// stop flag.
struct Staging {
    ConversionContext& context;
    std::span<std::uint8_t, kBmpStagingSize> block = StagingBlock();
    std::size_t used = 0;
};

bool Flush(Staging& staging) {
    const std::size_t count = std::exchange(staging.used, 0);
    return count == 0 || WriteOutput(staging.context, Bytes(staging.block).first(count));
}

// A piece larger than the block goes to WriteOutput where it lies, after what
// was gathered before it.
bool Put(Staging& staging, Bytes bytes) {
    if (bytes.size() > staging.block.size()) return Flush(staging) && WriteOutput(staging.context, bytes);
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), staging.block.size() - staging.used);
        std::memcpy(staging.block.data() + staging.used, bytes.data(), piece);
        staging.used += piece;
        bytes = bytes.subspan(piece);
        if (staging.used == staging.block.size() && !Flush(staging)) return false;
    }
    return true;
}

// The pad bytes after a row (at most 3).
bool PutZeros(Staging& staging, std::size_t count) {
    if (count > staging.block.size() - staging.used && !Flush(staging)) return false;
    std::memset(staging.block.data() + staging.used, 0, count);
    staging.used += count;
    return true;
}

// Writes everything after the file was created; false at the first failed write.
bool WriteContents(ConversionContext& context, const Picture& picture, const Geometry& geometry) {
    const int width = picture.width;
    const int height = picture.height;
    const Bytes pixels = picture.pixels;
    const auto colourCount = static_cast<std::size_t>(ColourCount(picture.layout));
    std::array<std::uint8_t, kHeaderSize>& header = HeaderBlock();
    ByteWriter(header, kFileSizeOffset).Le32(static_cast<std::uint32_t>(geometry.fileSize));
    ByteWriter(header, kDataOffsetOffset).Le32(static_cast<std::uint32_t>(geometry.dataOffset));
    ByteWriter(header, kWidthOffset).Le32(static_cast<std::uint32_t>(width));
    ByteWriter(header, kHeightOffset).Le32(static_cast<std::uint32_t>(height));
    ByteWriter(header, kBitsPerPixelOffset).Le16(geometry.bitsPerPixel);
    ByteWriter(header, kColoursUsedOffset).Le32(static_cast<std::uint32_t>(colourCount));

    Staging staging{context};
    const Bytes palette = picture.palette.first(kPaletteEntrySize * colourCount);
    if (!Put(staging, header) || !Put(staging, palette)) return false;

    const auto rowBytes = static_cast<std::size_t>(geometry.rowBytes);
    const auto pad = static_cast<std::size_t>(geometry.pad);
    for (int row = height - 1; row >= 0; --row) {
        if (!Put(staging, pixels.subspan(static_cast<std::size_t>(row) * rowBytes, rowBytes))) return false;
        if (!PutZeros(staging, pad)) return false;
    }
    return Flush(staging);
}

}  // namespace

Fault WriteBmp(ConversionContext& context, const Picture& picture) {
    const PicturePlan plan = PlanPicture(context, picture, PictureFormat::Bmp, picture.layout);
    Geometry geometry;
    const bool writable =
        plan.verdict == PlanVerdict::Write && Measure(picture.width, picture.height, picture.layout, geometry) &&
        static_cast<std::uint64_t>(picture.height) * static_cast<std::uint64_t>(geometry.rowBytes) <=
            picture.pixels.size() &&
        picture.palette.size() >= kPaletteEntrySize * static_cast<std::size_t>(ColourCount(picture.layout));
    if (!writable) return RefusePlanned(context, plan);
    if (CreateOutput(context, plan.path) != 0) return Fault::WriteFailed;
    const bool written = WriteContents(context, picture, geometry);
    return FinishOutput(context, plan.path, written) == 0 ? Fault::None : Fault::WriteFailed;
}

}  // namespace qar
