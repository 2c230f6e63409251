/*
 * Builds the game folders on disk, each from an emptied root, so nothing of an earlier run
 * survives. The test disc starts as the sample fighters' files. One sheet is then deleted, one
 * replaced by a sheet assembled in memory and compressed, and one gallery picture added. Refused
 * folders hold zero-filled files, with one file missing or one byte short. Both writers return
 * false at the first failed step and leave what was already written.
 */
#include "tests/wine/fixtures.h"

#include <cstdio>
#include <filesystem>

#include "engine/byte_writer.h"
#include "engine/game_folder.h"
#include "graphics/fighter_sheet.h"
#include "sampledisc/block_picture_writer.h"
#include "sampledisc/lz_compress.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"
#include "tests/wine/driver_support.h"

namespace qar::wine {
namespace {

namespace fs = std::filesystem;

// The expanded sheet, as DecodeFighterSheet reads it.
constexpr std::size_t kFrameTableOffsetField = 8;
constexpr std::size_t kTilePoolOffsetField = 12;
constexpr std::size_t kSheetHeaderSize = 16;
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kFrameHeaderSize = 4;
constexpr std::size_t kWideMaskSize = 2;  // frames above 8 tiles high have 16-bit masks
constexpr int kTileSide = 16;
constexpr std::size_t kTileBytes = kTileSide * kTileSide / 2;
constexpr int kPresentRows = 16;  // a 16-bit mask reaches the top 16 tiles of a column

// A tile of one colour, or of two in diagonal stripes.
void AppendTile(std::vector<std::uint8_t>& bytes, std::uint8_t first, std::uint8_t second) {
    for (int y = 0; y < kTileSide; ++y) {
        for (int x = 0; x < kTileSide; x += 2) {
            // Stripes are 4 pixels wide and shift with each row, so a byte can hold both colours:
            // with colours 1 and 6, row 0 starts 0x11 0x11 0x66 0x66, but row 3 starts with 0x61.
            const std::uint8_t left = (x + y) / 4 % 2 == 0 ? first : second;
            const std::uint8_t right = (x + 1 + y) / 4 % 2 == 0 ? first : second;
            bytes.push_back(static_cast<std::uint8_t>(left | right << 4));  // left pixel in the low nibble
        }
    }
}

// kLongFrameCount entries that all name one frame of kLongFrameTiles square:
// a checkerboard of two tiles in the top 16 tile rows over striped tile 0.
std::vector<std::uint8_t> LongSheet() {
    std::vector<std::uint8_t> sheet(kSheetHeaderSize, 0);
    const std::size_t tableSize = kEntrySize * kLongFrameCount;
    ByteWriter(sheet, kFrameTableOffsetField).Le24(kSheetHeaderSize);
    sheet.resize(kSheetHeaderSize + tableSize, 0);
    for (int entry = 0; entry < kLongFrameCount; ++entry) {
        // Entries count from the table's start, not the sheet's: 256 here puts the shared frame at
        // byte 16 + 256 = 272, right after the table.
        ByteWriter(sheet, kSheetHeaderSize + kEntrySize * static_cast<std::size_t>(entry)).Le24(tableSize);
    }
    const std::uint8_t frameHeader[kFrameHeaderSize] = {0, 0, kLongFrameTiles, kLongFrameTiles};
    sheet.insert(sheet.end(), frameHeader, frameHeader + kFrameHeaderSize);
    std::vector<std::uint8_t> stream;
    for (int column = 0; column < kLongFrameTiles; ++column) {
        unsigned mask = 0;
        for (int row = 0; row < kPresentRows; ++row) {
            if ((row + column) % 2 != 0) continue;
            // Even columns get mask 0xAAAA and odd ones 0x5555, eight tiles each.
            mask |= 0x8000u >> row;  // the top tile is the mask's highest bit
            const int tile = 1 + (column / 4 + row / 4) % 2;
            // One two-byte tile reference per set mask bit, top to bottom. They collect apart
            // because all 255 masks must come before the first reference.
            stream.push_back(static_cast<std::uint8_t>(tile));
            stream.push_back(0);
        }
        static_assert(kWideMaskSize == 2);
        sheet.push_back(static_cast<std::uint8_t>(mask));
        sheet.push_back(static_cast<std::uint8_t>(mask >> 8));
    }
    sheet.insert(sheet.end(), stream.begin(), stream.end());
    // The pool's offset is known only now: 272 + 4 + 510 mask bytes + 4,080 reference bytes =
    // 4,866. Tiles are numbered in the order appended below.
    ByteWriter(sheet, kTilePoolOffsetField).Le24(sheet.size());
    AppendTile(sheet, 1, 6);
    AppendTile(sheet, 14, 14);
    AppendTile(sheet, 11, 2);
    static_assert(kTileBytes == 128);
    return sheet;
}

std::string SheetName(int fighter) {
    char name[16];
    std::snprintf(name, sizeof name, "P%02X.GRC", fighter);
    return name;
}

sample::RgbaPicture BandedPicture() {
    sample::RgbaPicture picture;
    picture.width = kGalleryWidth;
    picture.height = kGalleryHeight;
    for (int y = 0; y < kGalleryHeight; ++y) {
        for (int x = 0; x < kGalleryWidth; ++x) {
            // The sampled pixels' x values double as band edges: columns 0-39, 40-79 and 80-95.
            // Moving one of the last two moves its band too.
            const BandPixel& band = x < kHalfPixel.x     ? kTransparentPixel
                                    : x < kOpaquePixel.x ? kHalfPixel
                                                         : kOpaquePixel;
            picture.rgba.insert(picture.rgba.end(), {band.red, band.green, band.blue, band.alpha});
        }
    }
    return picture;
}

bool WriteExecutable(const std::string& path, std::int64_t size) {
    return WriteBytes(path, std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0));
}

}  // namespace

bool WriteTestDisc(const std::string& root) {
    RemoveTree(root);
    if (sample::WriteSampleFighters(root) != 0) return false;
    const std::string data = root + "\\DATA\\";
    std::error_code error;
    // Removing a file that does not exist also returns false, so a wrong sheet name fails here.
    if (!fs::remove(data + "OBJ\\" + SheetName(kMissingSheetFighter), error)) return false;

    std::vector<std::uint8_t> sheet = sample::LzCompress(LongSheet());
    const std::size_t sheetSize = kSheetSizeTable[kLongJobFighter];
    // Padding can only lengthen the sheet to its size in the table, so a longer one fails first.
    if (sheet.size() > sheetSize) return false;
    sample::PadCompressedTo(sheet, sheetSize);
    if (!WriteBytes(data + "OBJ\\" + SheetName(kLongJobFighter), sheet)) return false;

    const std::vector<std::uint8_t> gallery = sample::WriteGalleryPicture(BandedPicture());
    return !gallery.empty() && WriteBytes(data + "GALLERY\\ART0_0\\00.GRC", gallery);
}

bool WriteRefusedFolder(const std::string& root, Refusal refusal) {
    RemoveTree(root);
    // Each refusal spoils one thing only: the short executable still gets both palettes, and a
    // missing palette comes with a full-sized executable.
    const std::int64_t size = refusal == Refusal::WrongSize ? kGameExecutableSize - 1 : kGameExecutableSize;
    if (!WriteExecutable(root + "\\" + kExecutableName, size)) return false;
    const std::string data = root + "\\DATA\\";
    if (refusal != Refusal::NoDefPalette &&
        !WriteBytes(data + "DEF.PAL", std::vector<std::uint8_t>(kDefPaletteSize, 0))) {
        return false;
    }
    if (refusal != Refusal::NoFrontPalette &&
        !WriteBytes(data + "FRONT.PAL", std::vector<std::uint8_t>(kFrontPaletteSize, 0))) {
        return false;
    }
    return true;
}

}  // namespace qar::wine
