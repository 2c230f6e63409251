#include "graphics/image_bank.h"

#include "engine/byte_reader.h"
#include "graphics/lz_decompress.h"
#include "graphics/palette.h"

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

// Limits and the reaction to each, always Fault::Unreadable ("ファイルが読めません."
// with the input file's path):
//   - a bank too short for dirOffset, or a directory (4 + 4 x entryCount bytes
//     at dirOffset) that does not lie inside the bank: the file is rejected
//     and nothing is written;
//   - an image (66,560 bytes at dirOffset + its offset) that does not lie
//     inside the bank: the bank stops there, as it does at a failed write; the
//     pictures before it have been written.
Fault WalkBank(Scratch& scratch, std::span<std::uint8_t> bank, const PictureSink& sink) {
    const auto dirOffset = ReadLe24(bank, kDirOffsetField);
    if (!dirOffset) return Fault::Unreadable;
    const auto entryCount = ReadLe16(bank, std::uint64_t{*dirOffset} + kEntryCountField);
    if (!entryCount || !Holds(bank, *dirOffset, kDirectoryHeaderBytes + kEntryBytes * *entryCount)) {
        return Fault::Unreadable;
    }

    int picture = 0;
    for (std::uint32_t entry = 0; entry < *entryCount; ++entry) {
        const std::uint32_t offset =
            *ReadLe24(bank, std::uint64_t{*dirOffset} + kDirectoryHeaderBytes + kEntryBytes * entry);
        if (offset == kEmptyEntry) continue;
        const std::uint64_t image = std::uint64_t{*dirOffset} + offset;
        if (!Holds(bank, image, kImageBytes)) return Fault::Unreadable;
        const std::span<std::uint8_t> palette = bank.subspan(image, kBankPaletteBytes);
        ConvertPalette(palette, scratch.palette, kClut256Count);
        Picture decoded{bank.subspan(image + kBankPaletteBytes, kBankPixelBytes),
                        kBankPictureSide,
                        kBankPictureSide,
                        PixelLayout::Indexed256,
                        Bytes(scratch.palette),
                        picture,
                        ""};
        const Fault fault = sink(decoded);
        if (fault != Fault::None) return fault;
        ++picture;
    }
    return Fault::None;
}

}  // namespace

Fault DecodeImageBankBytes(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink) {
    return WalkBank(scratch, file, sink);
}

// An expansion that stops at one of its limits leaves a shorter bank, judged
// by the bank's own limits.
Fault DecodeCompressedImageBankBytes(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink) {
    const LzResult expanded = LzDecompress(file, scratch.decode);
    scratch.usedEarlierContent |= expanded.keptHeldBytes;
    return WalkBank(scratch, scratch.decode.first(expanded.written), sink);
}

// A file shorter than its palette and pixels is rejected (Fault::Unreadable);
// bytes past them are not read.
Fault DecodeMissionPictureBytes(Scratch& scratch, std::span<std::uint8_t> file, const PictureSink& sink) {
    if (!Holds(file, 0, kMissionFileBytes)) return Fault::Unreadable;
    ConvertPalette(file.first(kMissionPaletteBytes), scratch.palette, kPlain16Count);
    Picture picture{file.subspan(kMissionPaletteBytes, kMissionPixelBytes),
                    kMissionWidth,
                    kMissionHeight,
                    PixelLayout::Indexed16,
                    Bytes(scratch.palette).first(PaletteBytes(PixelLayout::Indexed16)),
                    -1,
                    ""};
    return sink(picture);
}

}  // namespace qar
