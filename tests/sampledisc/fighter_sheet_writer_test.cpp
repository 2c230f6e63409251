/*
 * Checks the packed sheet of tiled frames by building small models in memory and reading the
 * resulting bytes back at computed offsets. The word at offset 8 leads to the entry table, an
 * entry leads to its frame, and the frame's mask and tile numbers lead into the pool, whose offset
 * stands at 12. Most models are made from one value per tile, so a tile's first byte is enough to
 * tell which tile a number names. A refused model shows as an empty vector. The last test
 * compresses a sheet to a demanded size and expands it again to compare.
 */
#include "sampledisc/fighter_sheet_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/byte_reader.h"
#include "graphics/lz_decompress.h"

namespace qar::sample {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// A frame whose tile (column, row) is filled with the value tiles[row][column];
// value 0 makes it equal to the all-zero tile 0 of the default model.
SheetFrame FrameOfTiles(const std::vector<std::vector<std::uint8_t>>& tiles, std::uint8_t select = 0) {
    SheetFrame frame;
    frame.paletteSelect = select;
    // With no rows the width and the stride are 0, but the pixel vector is then empty too, so the
    // loop that divides by the stride never runs.
    frame.heightTiles = static_cast<int>(tiles.size());
    frame.widthTiles = tiles.empty() ? 0 : static_cast<int>(tiles[0].size());
    const int stride = frame.widthTiles * kSheetTileSide;
    frame.pixels.resize(static_cast<std::size_t>(stride * frame.heightTiles * kSheetTileSide));
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        // Dividing by the stride gives the pixel row, and by the tile side the tile row. Two tiles
        // wide the stride is 32, so pixel 530 lies in pixel row 16 and pixel column 18, which is
        // tile row 1, column 1.
        const std::size_t row = i / stride / kSheetTileSide;
        const std::size_t column = i % stride / kSheetTileSide;
        frame.pixels[i] = tiles[row][column];
    }
    return frame;
}

std::uint32_t Le24(const ByteVector& sheet, std::size_t offset) {
    // A failed read becomes 0xFFFFFFFF, which no three-byte value can equal, so a comparison fails
    // instead of throwing.
    return ReadLe24(sheet, offset).value_or(~0u);
}

// Offset of entry k's frame from the start of the sheet.
std::size_t FrameAt(const ByteVector& sheet, int k) {
    // Entries stand 4 bytes apart and count from the table, not from the sheet's start. An empty
    // entry holds 0, for which this would return the table itself, so ask only for entries that
    // have a frame.
    const std::uint32_t table = Le24(sheet, 8);
    return table + Le24(sheet, table + 4 * static_cast<std::size_t>(k));
}

TEST(FighterSheetWriter, LaysOutHeaderTableFramesAndPool) {
    SheetModel model;
    // Tile 0 has pixel 0 = 1, pixel 1 = 2: one byte 0x21 (the left pixel in the low nibble).
    model.tileZero[0] = 1;
    model.tileZero[1] = 2;
    SheetFrame frame;
    frame.paletteSelect = 0x0B;
    frame.widthTiles = 1;
    frame.heightTiles = 1;
    frame.pixels.assign(kSheetTilePixels, 7);
    // Both frames consist of one solid tile of 7s, so the pool must hold that tile once, and the
    // gap between them must keep its place in the table.
    model.entries = {frame, std::nullopt, frame};
    const ByteVector sheet = BuildFighterSheet(model);
    ASSERT_FALSE(sheet.empty());

    const std::uint32_t table = Le24(sheet, 8);
    EXPECT_EQ(Le24(sheet, table), 12u) << "entry 0 is the table's length: three entries";
    EXPECT_EQ(Le24(sheet, table + 4), 0u) << "the empty entry";
    const std::size_t first = FrameAt(sheet, 0);
    EXPECT_EQ(first, table + 12u) << "the first frame follows the table";
    // select, not read, width 1, height 1, one mask byte padded to 2 (top tile: bit 7), tile number 1.
    const ByteVector expectedFrame = {0x0B, sheet[first + 1], 1, 1, 0x80, 0x00, 0x01, 0x00};
    EXPECT_EQ(ByteVector(sheet.begin() + static_cast<std::ptrdiff_t>(first),
                         sheet.begin() + static_cast<std::ptrdiff_t>(first + expectedFrame.size())),
              expectedFrame);
    // The same frame again uses the same tile.
    const std::size_t third = FrameAt(sheet, 2);
    // The number follows 4 bytes of frame header and 2 mask bytes, hence offset 6.
    EXPECT_EQ(ReadLe16(sheet, third + 6), 1u);

    const std::uint32_t pool = Le24(sheet, 12);
    ASSERT_EQ(sheet.size(), pool + 2u * 128) << "tile 0 and one tile of 7s";
    EXPECT_EQ(sheet[pool], 0x21);
    EXPECT_EQ(sheet[pool + 1], 0x00);
    EXPECT_EQ(sheet[pool + 128], 0x77);
    EXPECT_EQ(sheet[pool + 255], 0x77);
}

TEST(FighterSheetWriter, MaskKindFollowsTheHeight) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> tiles;  // rows of columns; 0 = tile 0 (absent)
        ByteVector masks;
        std::vector<std::uint32_t> stream;  // the values of the present tiles, in stream order
    };
    // Up to 8 rows a column's mask is one byte, and the bytes are padded to an even count. From 9
    // rows on it is a little-endian 16-bit word with the top tile in bit 15: the ninth tile is bit
    // 7, 0x0080, stored as 80 00, and a tile in the second row is bit 14, 0x4000, stored as 00 40.
    const std::vector<Case> cases = {
        {"8 high: one byte per column, top tile bit 7", {{1}, {0}, {0}, {0}, {0}, {0}, {0}, {2}}, {0x81, 0x00}, {1, 2}},
        {"3 wide and 8 high: 4 mask bytes",
         {{1, 0, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 2, 0}},
         {0x80, 0x01, 0x80, 0x00},
         {1, 2, 3}},
        {"9 high, only the top tile: 0x00 0x80", {{1}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}}, {0x00, 0x80}, {1}},
        {"9 high, only the ninth tile: 0x80 0x00", {{0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {1}}, {0x80, 0x00}, {1}},
        {"3 wide and 9 high: 6 mask bytes, numbers column by column",
         {{1, 0, 2}, {0, 3, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 1}},
         {0x80, 0x80, 0x00, 0x40, 0x80, 0x80},
         {1, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetModel model;
        model.entries = {FrameOfTiles(c.tiles)};
        const ByteVector sheet = BuildFighterSheet(model);
        ASSERT_FALSE(sheet.empty());
        const std::size_t frame = FrameAt(sheet, 0);
        const std::size_t streamAt = frame + 4 + c.masks.size();
        EXPECT_EQ(ByteVector(sheet.begin() + static_cast<std::ptrdiff_t>(frame + 4),
                             sheet.begin() + static_cast<std::ptrdiff_t>(streamAt)),
                  c.masks);
        // Each number names a pool tile filled with the case's value.
        const std::uint32_t pool = Le24(sheet, 12);
        std::vector<std::uint32_t> values;
        std::vector<std::uint32_t> numbers;
        for (std::size_t i = 0; i < c.stream.size(); ++i) {
            const std::uint32_t number = ReadLe16(sheet, streamAt + 2 * i).value();
            numbers.push_back(number);
            // Both nibbles of a solid tile are equal, so the low one gives its value. A failed
            // read gives 15, which no case uses, and so shows as a mismatch.
            values.push_back(ReadU8(sheet, pool + 128 * std::size_t{number}).value_or(0xFF) & 0x0F);
        }
        EXPECT_EQ(values, c.stream);
        // Number 0 is tile 0, which the mask already leaves out, and zeros in the stream serve as
        // padding before a number.
        for (std::uint32_t number : numbers) EXPECT_NE(number, 0u);
    }
}

TEST(FighterSheetWriter, ZerosGoBeforeTileNumbers) {
    SheetModel model;
    model.zerosEvery = 1;
    model.entries = {FrameOfTiles({{1, 2, 3}})};
    const ByteVector sheet = BuildFighterSheet(model);
    ASSERT_FALSE(sheet.empty());
    // Before the n-th present tile come (n % 3) + 1 zeros: 2, 3 and 1 here.
    std::vector<std::uint32_t> stream;
    // Skips the 4 header bytes and the masks: three columns take 3 bytes, padded to 4. The 9 words
    // read next are 6 zeros and 3 numbers.
    const std::size_t streamAt = FrameAt(sheet, 0) + 4 + 4;
    for (std::size_t i = 0; i < 9; ++i) stream.push_back(ReadLe16(sheet, streamAt + 2 * i).value());
    EXPECT_EQ(stream, (std::vector<std::uint32_t>{0, 0, 1, 0, 0, 0, 2, 0, 3}));
}

TEST(FighterSheetWriter, TilesBelowTheSixteenthMustBeTileZero) {
    // Two rows more than the 16 bits of a column's mask can describe; the height byte must still
    // say 18.
    std::vector<std::vector<std::uint8_t>> tall(18, std::vector<std::uint8_t>{0});
    tall[0][0] = 1;
    tall[15][0] = 2;
    SheetModel model;
    model.entries = {FrameOfTiles(tall)};
    const ByteVector sheet = BuildFighterSheet(model);
    ASSERT_FALSE(sheet.empty());
    const std::size_t frame = FrameAt(sheet, 0);
    EXPECT_EQ(sheet[frame + 3], 18);
    EXPECT_EQ(ReadLe16(sheet, frame + 4), 0x8001u) << "rows 0 and 15";

    // Only this tile differs from the model accepted above, so the refusal must come from it.
    tall[16][0] = 3;
    model.entries = {FrameOfTiles(tall)};
    EXPECT_TRUE(BuildFighterSheet(model).empty()) << "a tile under the 16th could never be drawn";
}

TEST(FighterSheetWriter, RefusesModelsItCannotWrite) {
    const SheetFrame good = FrameOfTiles({{1}});
    SheetFrame highIndex = good;
    // A pixel has 4 bits, so 15 is the highest index that fits.
    highIndex.pixels[5] = 16;
    SheetFrame shortPixels = good;
    shortPixels.pixels.pop_back();
    SheetFrame tooWide = good;
    tooWide.widthTiles = 256;
    struct Case {
        const char* name;
        std::vector<std::optional<SheetFrame>> entries;
    };
    // Entry 0 also tells the table's length, so it cannot be left empty. Where a later entry is
    // the bad one, entry 0 is a good frame.
    const std::vector<Case> cases = {
        {"no entries", {}},
        {"entry 0 empty", {std::nullopt, good}},
        {"an index above 15", {good, highIndex}},
        {"pixels short of the size", {good, shortPixels}},
        {"256 tiles wide", {tooWide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetModel model;
        model.entries = c.entries;
        EXPECT_TRUE(BuildFighterSheet(model).empty());
        EXPECT_TRUE(WriteFighterSheet(model, 100000).empty());
    }
}

TEST(FighterSheetWriter, WritesTheExactFileSizeThatExpandsToTheSheet) {
    SheetModel model;
    model.zerosEvery = 2;
    // The two frames cover both mask kinds, 2 rows and 10 rows, with an empty entry between them.
    model.entries = {FrameOfTiles({{1, 2}, {0, 1}}, 3), std::nullopt,
                     FrameOfTiles({{4}, {5}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {6}})};
    const ByteVector sheet = BuildFighterSheet(model);
    // Of two sizes one apart, one needs the odd filler literal: one zero byte past the sheet.
    int oddFillers = 0;
    for (std::size_t size : {std::size_t{4000}, std::size_t{4001}}) {
        SCOPED_TRACE(size);
        const ByteVector file = WriteFighterSheet(model, size);
        ASSERT_EQ(file.size(), size);
        // The spare 16 bytes let output past the sheet's end show up in the written count.
        ByteVector expanded(sheet.size() + 16);
        const LzResult result = LzDecompress(file, expanded);
        EXPECT_EQ(result.end, LzEnd::Complete);
        expanded.resize(result.written);
        // Only a single trailing zero is forgiven; other surplus stays and fails the comparison
        // below.
        if (expanded.size() == sheet.size() + 1 && expanded.back() == 0) {
            ++oddFillers;
            expanded.pop_back();
        }
        EXPECT_EQ(expanded, sheet);
    }
    EXPECT_EQ(oddFillers, 1);
    EXPECT_TRUE(WriteFighterSheet(model, 10).empty()) << "the sheet does not fit 10 bytes";
}

}  // namespace
}  // namespace qar::sample
