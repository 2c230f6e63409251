#include "graphics/image_bank.h"

#include "engine/byte_reader.h"
#include "graphics/lz_decompress.h"
#include "graphics/palette.h"
#include "graphics/picture_input.h"
#include "output/emit_picture.h"

namespace qar {
namespace {

// Image bank (a BIN file, or a BGUM file after expansion), little-endian:
//   0x00  3  dirOffset: where the directory begins
//   0x03  1  not read
// Directory, at dirOffset:
//   +0x00  2  entryCount
//   +0x02  2  not read
//   +0x04  4  entry n, n = 0 .. entryCount - 1: bytes 0-2 the offset of image n
//             counted from dirOffset, 0 for an empty entry; byte 3 not read
// Image, at dirOffset + its offset:
//   0x000   0x400  palette, 256 colours of 32 bits in CLUT storage order
//   0x400  0x10000 pixels, 256 x 256 palette indices, top row first
constexpr std::uint64_t kDirOffsetField = 0x00;
constexpr std::uint64_t kEntryCountField = 0x00;
constexpr std::uint64_t kDirectoryHeaderBytes = 0x04;
constexpr std::uint64_t kEntryBytes = 0x04;
constexpr std::uint32_t kEmptyEntry = 0;

constexpr int kBankPictureSide = 256;
constexpr std::uint64_t kBankPaletteBytes = 0x400;
constexpr std::uint64_t kBankPixelBytes = std::uint64_t{kBankPictureSide} * kBankPictureSide;
constexpr std::uint64_t kImageBytes = kBankPaletteBytes + kBankPixelBytes;
static_assert(kBankPaletteBytes == PaletteSourceSize(kClut256Count));
static_assert(kBankPixelBytes == 0x10000 && kImageBytes == 66'560);

// Mission picture (MISnn.BIN):
//   0x00    0x40   palette, 16 colours of 32 bits in plain order
//   0x40  0x10000  pixels, 512 x 256 at 4 bits, the left pixel in the low nibble
constexpr int kMissionWidth = 512;
constexpr int kMissionHeight = 256;
constexpr std::uint64_t kMissionPaletteBytes = 0x40;
constexpr std::uint64_t kMissionPixelBytes = std::uint64_t{kMissionWidth} * kMissionHeight / 2;
constexpr std::uint64_t kMissionFileBytes = kMissionPaletteBytes + kMissionPixelBytes;
static_assert(kMissionPaletteBytes == PaletteSourceSize(kPlain16Count));
static_assert(kMissionFileBytes == 65'600);

// Limits and the reaction to each, always "ファイルが読めません." with the
// input file's path and -1:
//   - a bank too short for dirOffset, or a directory (4 + 4 x entryCount bytes
//     at dirOffset) that does not lie inside the bank: the file is rejected
//     and nothing is written;
//   - an image (66,560 bytes at dirOffset + its offset) that does not lie
//     inside the bank: the bank stops there, as it does at a failed write; the
//     pictures before it have been written.
int WalkBank(ConversionContext& context, std::span<std::uint8_t> bank, const char* prefix) {
    context.ImageWidth = kBankPictureSide;
    context.ImageHeight = kBankPictureSide;
    const auto dirOffset = ReadLe24(bank, kDirOffsetField);
    if (!dirOffset) return RejectPictureFile(context);
    const auto entryCount = ReadLe16(bank, std::uint64_t{*dirOffset} + kEntryCountField);
    if (!entryCount || !Holds(bank, *dirOffset, kDirectoryHeaderBytes + kEntryBytes * *entryCount)) {
        return RejectPictureFile(context);
    }

    int picture = 0;
    for (std::uint32_t entry = 0; entry < *entryCount; ++entry) {
        const std::uint32_t offset =
            *ReadLe24(bank, std::uint64_t{*dirOffset} + kDirectoryHeaderBytes + kEntryBytes * entry);
        if (offset == kEmptyEntry) continue;
        const std::uint64_t image = std::uint64_t{*dirOffset} + offset;
        if (!Holds(bank, image, kImageBytes)) return RejectPictureFile(context);
        const std::span<std::uint8_t> palette = bank.subspan(image, kBankPaletteBytes);
        ConvertPalette(palette, context.WorkPalette, kClut256Count);
        const std::span<std::uint8_t> pixels = bank.subspan(image + kBankPaletteBytes, kBankPixelBytes);
        if (EmitPicture(context, pixels, prefix, picture, PixelLayout::Indexed256) < 0) return -1;
        ++picture;
    }
    return 0;
}

}  // namespace

int DecodeImageBank(ConversionContext& context, const char* prefix) {
    const auto file = ReadPictureInput(context);
    if (!file) return -1;
    return WalkBank(context, *file, prefix);
}

// An expansion that stops at one of its limits leaves a shorter bank, judged
// by the bank's own limits.
int DecodeCompressedImageBank(ConversionContext& context, const char* prefix) {
    const auto file = ReadPictureInput(context);
    if (!file) return -1;
    const LzResult expanded = LzDecompress(*file, context.DecodeBuffer);
    context.UsedEarlierContent |= expanded.keptHeldBytes;
    return WalkBank(context, context.DecodeBuffer.first(expanded.written), prefix);
}

// A file shorter than its palette and pixels is rejected ("ファイルが読めません.",
// -1); bytes past them are not read.
int DecodeMissionPicture(ConversionContext& context, const char* prefix) {
    const auto file = ReadPictureInput(context);
    if (!file) return -1;
    if (!Holds(*file, 0, kMissionFileBytes)) return RejectPictureFile(context);
    ConvertPalette(file->first(kMissionPaletteBytes), context.WorkPalette, kPlain16Count);
    context.ImageWidth = kMissionWidth;
    context.ImageHeight = kMissionHeight;
    return EmitPicture(context, file->subspan(kMissionPaletteBytes, kMissionPixelBytes), prefix, -1,
                       PixelLayout::Indexed16);
}

}  // namespace qar
