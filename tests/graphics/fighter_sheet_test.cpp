#include "graphics/fighter_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/byte_writer.h"
#include "engine/file_access.h"
#include "engine/messages.h"
#include "jobs/job_support.h"
#include "jobs/jobs.h"
#include "tests/output/image_magick.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

using ByteList = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// ---- Sheet fixtures -------------------------------------------------------

// Pixel (line, column) of tile t: tiles, lines and columns all tell apart.
int TilePixel(int tile, int line, int column) {
    return (tile * 5 + line * 3 + column) & 0xF;
}

// A tile as the pool stores it: 16 lines of 8 bytes, left pixel in the low nibble.
ByteList TileBytes(int tile) {
    ByteList bytes;
    for (int line = 0; line < 16; ++line) {
        for (int column = 0; column < 16; column += 2) {
            bytes.push_back(
                static_cast<std::uint8_t>(TilePixel(tile, line, column) | TilePixel(tile, line, column + 1) << 4));
        }
    }
    return bytes;
}

// A frame: palette select, a byte not read, width and height in tiles, the
// masks exactly as stored (padding included), then the tile-number stream.
ByteList Frame(std::uint8_t select, std::uint8_t widthTiles, std::uint8_t heightTiles, const ByteList& masks,
               const std::vector<std::uint16_t>& stream = {}) {
    ByteList bytes{select, 0x00, widthTiles, heightTiles};
    bytes.insert(bytes.end(), masks.begin(), masks.end());
    for (const std::uint16_t number : stream) {
        bytes.push_back(static_cast<std::uint8_t>(number));
        bytes.push_back(static_cast<std::uint8_t>(number >> 8));
    }
    return bytes;
}

// An expanded sheet as the tests lay it out:
//   0x00  8 bytes      not read
//   0x08  3 bytes      frameTableOffset
//   0x0C  3 bytes      tilePoolOffset = 0x10
//   0x10  128 x tiles  tile pool (tile t from TileBytes)
//   table 4 x frames   frame table; an empty frame gives an empty entry
//   ...                the frames, in entry order; the last one ends the sheet
struct Sheet {
    ByteList bytes;
    std::size_t table = 0;
    void SetEntry(std::size_t entry, std::uint32_t value) { ByteWriter(bytes, table + 4 * entry).Le24(value); }
};

constexpr std::size_t kPoolStart = 0x10;

Sheet BuildSheet(int tiles, const std::vector<ByteList>& frames) {
    Sheet sheet;
    sheet.bytes.assign(kPoolStart, 0x00);
    for (int t = 0; t < tiles; ++t) {
        const ByteList tile = TileBytes(t);
        sheet.bytes.insert(sheet.bytes.end(), tile.begin(), tile.end());
    }
    sheet.table = sheet.bytes.size();
    ByteWriter(sheet.bytes, 8).Le24(static_cast<std::uint32_t>(sheet.table));
    ByteWriter(sheet.bytes, 12).Le24(kPoolStart);
    sheet.bytes.resize(sheet.table + 4 * frames.size());
    std::size_t offset = 4 * frames.size();
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (frames[k].empty()) continue;
        sheet.SetEntry(k, static_cast<std::uint32_t>(offset));
        sheet.bytes.insert(sheet.bytes.end(), frames[k].begin(), frames[k].end());
        offset += frames[k].size();
    }
    return sheet;
}

// The simplest stream that expands to `bytes`: literals, and the count-1
// escape for bytes 0xC0 and up.
ByteList LiteralStream(const ByteList& bytes) {
    ByteList stream;
    for (const std::uint8_t b : bytes) {
        if (b >= 0xC0) stream.push_back(0xC1);
        stream.push_back(b);
    }
    return stream;
}

// Count-0 tokens expand to nothing; an odd remainder ends in one zero
// literal, a byte past the sheet's data.
void PadTo(ByteList& stream, std::size_t size) {
    while (stream.size() + 2 <= size) stream.insert(stream.end(), {0xC0, 0x00});
    if (stream.size() < size) stream.push_back(0x00);
}

// ---- Palette bank ---------------------------------------------------------

// Offset entry 53 (bank bytes 212-214) is the group of a size in no row.
constexpr std::size_t kUnknownRowEntry = 212;
constexpr std::uint32_t kTestGroup = 0x1000;

// Colour i of palette p: red i, green p, blue 31 - i.
std::uint16_t Colour(int palette, int index) {
    return static_cast<std::uint16_t>(index << 10 | palette << 5 | (31 - index));
}

void PutGroup(ConversionContext& context, std::uint32_t base, int paletteOffset = 0) {
    for (int p = 0; p < 8; ++p) {
        for (int i = 0; i < 16; ++i) {
            const std::uint16_t colour = Colour((p + paletteOffset) & 7, i);
            context.Buffers.PaletteBank[base + 32 * p + 2 * i] = static_cast<std::uint8_t>(colour);
            context.Buffers.PaletteBank[base + 32 * p + 2 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
        }
    }
}

void PrepareUnknownRowGroup(test::TestContext& context) {
    ByteWriter(context->Buffers.PaletteBank, kUnknownRowEntry).Le24(kTestGroup);
    PutGroup(*context, kTestGroup);
}

// ---- Decoding and its output ----------------------------------------------

struct Decoded {
    Fault result = Fault::None;
    Names files;  // names in the output folder, sorted
};

Names OutputNames(test::TestContext& context) {
    Names names;
    for (const auto& item : std::filesystem::directory_iterator(context.out())) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Hands `file` to the sheet's core as DecodeFighterSheet does once it has read
// the file: from the RawBuffer, as the row its size names, with the jobs'
// sink and InputPath "P00.GRC" for the warnings. No file is read.
Decoded DecodeFile(test::TestContext& context, const ByteList& file) {
    const std::span<std::uint8_t> bytes = context->Buffers.RawBuffer.first(file.size());
    std::copy(file.begin(), file.end(), bytes.begin());
    std::snprintf(context->Input.InputPath, sizeof context->Input.InputPath, "%s", "P00.GRC");
    const int row = FindSheetRow(static_cast<std::int64_t>(file.size()));
    char prefix[6];
    FormatSheetPrefix(row, prefix);
    Decoded decoded;
    Scratch scratch = ScratchOf(*context);
    const Fault fault = DecodeFighterSheetBytes(scratch, bytes, row, EmitUnder(*context, prefix));
    decoded.result = FinishDecode(*context, scratch, fault);
    decoded.files = OutputNames(context);
    return decoded;
}

Decoded Decode(test::TestContext& context, const Sheet& sheet) {
    return DecodeFile(context, LiteralStream(sheet.bytes));
}

// A 4-bit BMP as written: palette and pixel indices, top row first.
struct Bmp4 {
    int width = -1;
    int height = -1;
    ByteList palette;  // 16 entries of blue, green, red, reserved
    std::vector<int> pixels;
};

Bmp4 ReadBmp4(const std::filesystem::path& path) {
    const ByteList file = test::ReadFileBytes(path);
    Bmp4 bmp;
    if (file.size() < 118 || file[0] != 'B' || file[1] != 'M') {
        ADD_FAILURE() << path << " is no BMP";
        return bmp;
    }
    EXPECT_EQ(ReadLe32(file, 10), 118u) << "data offset";
    EXPECT_EQ(ReadLe16(file, 28), 4u) << "bits per pixel";
    bmp.width = static_cast<int>(*ReadLe32(file, 18));
    bmp.height = static_cast<int>(*ReadLe32(file, 22));
    bmp.palette.assign(file.begin() + 54, file.begin() + 118);
    const std::size_t stride = (static_cast<std::size_t>(bmp.width) * 4 + 31) / 32 * 4;
    if (!Holds(file, 118, stride * static_cast<std::size_t>(bmp.height))) {
        ADD_FAILURE() << path << " is shorter than its rows";
        return bmp;
    }
    for (int y = 0; y < bmp.height; ++y) {
        const std::size_t row = 118 + static_cast<std::size_t>(bmp.height - 1 - y) * stride;  // bottom-up
        for (int x = 0; x < bmp.width; ++x) {
            const std::uint8_t pair = file[row + static_cast<std::size_t>(x) / 2];
            bmp.pixels.push_back(x % 2 == 0 ? pair >> 4 : pair & 0xF);  // left pixel in the high nibble
        }
    }
    return bmp;
}

// Tile numbers by place: grid[column][row].
using TileGrid = std::vector<std::vector<int>>;

// The picture a grid of pool tiles makes, top row first.
std::vector<int> ExpectedPixels(const TileGrid& grid, int heightTiles) {
    const int width = static_cast<int>(grid.size()) * 16;
    const int height = heightTiles * 16;
    std::vector<int> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(TilePixel(grid[x / 16][y / 16], y % 16, x % 16));
    }
    return pixels;
}

// The BMP palette of palette p of the test group: blue, green, red of each colour.
ByteList ExpectedPalette(int palette) {
    ByteList entries;
    for (int i = 0; i < 16; ++i) {
        entries.insert(entries.end(), {static_cast<std::uint8_t>((31 - i) << 3),
                                       static_cast<std::uint8_t>(palette << 3), static_cast<std::uint8_t>(i << 3)});
    }
    return entries;
}

ByteList ColoursOf(const ByteList& bmpPalette) {
    ByteList colours;
    for (std::size_t i = 0; i + 4 <= bmpPalette.size(); i += 4) {
        colours.insert(colours.end(), bmpPalette.begin() + static_cast<std::ptrdiff_t>(i),
                       bmpPalette.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    }
    return colours;
}

// ---- Rows ----------------------------------------------------------------

TEST(FighterSheet, SizesPickRowNameAndPaletteGroup) {
    ByteList bank(kPaletteBankSize, 0);
    // Offset entry e holds 0x8000 + 0x100 e; the fourth byte is never read.
    for (std::uint32_t e = 0; e < 60; ++e) {
        ByteWriter(bank, 4 * e).Le24(0x8000 + 0x100 * e);
        bank[4 * e + 3] = 0xFF;
    }
    const struct {
        std::int64_t size;
        int row;
        const char* prefix;
        std::uint32_t group;
    } cases[] = {
        {1'021'878, 0, "P00_A", 0x24500},
        {770'977, 10, "P0A_A", 0x26D00},
        {897'193, 25, "P19_A", 0x2A900},  // also the size of row 47, which is never chosen
        {701'544, 45, "P2D_A", 0x2F900},
        {388'369, 49, "P31_A", 0x30900},  // also the size of row 101, which is never chosen
        {1'641'686, 50, "P32_A", 0x30D00},
        {1'649'051, 51, "P34_A", 0x31100},
        {1'027'595, 52, "P00_B", 0x8000},  // offset entry 0
        {604'340, 96, "P2C_B", 0x8000 + 0x100 * 44},
        {785'633, 97, "P2D_B", 0x2F900},  // row 45's group, not offset entry 45
        {534'358, 98, "P2E_B", 0x8000 + 0x100 * 46},
        {2'029'249, 104, "P34_B", 0x8000 + 0x100 * 52},
        {12'345, 105, "P35_B", 0x8000 + 0x100 * 53},  // bank bytes 212-214
        {0, 105, "P35_B", 0x8000 + 0x100 * 53},
        {-1, 105, "P35_B", 0x8000 + 0x100 * 53},
        {1'021'879, 105, "P35_B", 0x8000 + 0x100 * 53},
    };
    for (const auto& c : cases) {
        const int row = FindSheetRow(c.size);
        EXPECT_EQ(row, c.row) << c.size;
        char prefix[6];
        FormatSheetPrefix(row, prefix);
        EXPECT_STREQ(prefix, c.prefix) << c.size;
        EXPECT_EQ(SheetPaletteBase(row, bank), c.group) << c.size;
    }
}

TEST(FighterSheet, EveryRowIsFoundByItsSizeButTheTwoRepeats) {
    ASSERT_EQ(kSheetSizeTable.size(), 105u);
    for (int row = 0; row < kSheetRowCount; ++row) {
        const int expected = row == 47 ? 25 : row == 101 ? 49 : row;
        EXPECT_EQ(FindSheetRow(kSheetSizeTable[static_cast<std::size_t>(row)]), expected) << row;
    }
    EXPECT_EQ(kSheetSizeTable[47], kSheetSizeTable[25]);
    EXPECT_EQ(kSheetSizeTable[101], kSheetSizeTable[49]);
}

TEST(FighterSheet, PaletteGroupMustLieInsideTheBank) {
    ByteList bank(kPaletteBankSize, 0);
    const struct {
        std::uint32_t entry;
        bool inside;
    } cases[] = {{0x3FF00, true}, {0x3FF01, false}, {0x40000, false}, {0xFFFFFF, false}, {0, true}};
    for (const auto& c : cases) {
        ByteWriter(bank, kUnknownRowEntry).Le24(c.entry);
        EXPECT_EQ(SheetPaletteBase(kUnknownSheetRow, bank).has_value(), c.inside) << std::hex << c.entry;
    }
    // A bank too small for the slot or the offset entry.
    const ByteList small(200, 0);
    EXPECT_FALSE(SheetPaletteBase(0, small));
    EXPECT_FALSE(SheetPaletteBase(kUnknownSheetRow, small));
    EXPECT_FALSE(SheetPaletteBase(-1, bank));
}

// A sheet of one 1 x 1 frame in palette 2, padded to `size` bytes.
ByteList SmallSheetOfSize(std::size_t size) {
    ByteList file = LiteralStream(BuildSheet(2, {Frame(0x02, 1, 1, {0x80, 0x00}, {1})}).bytes);
    PadTo(file, size);
    return file;
}

TEST(FighterSheet, KnownSizesNameTheFilesAndChooseTheirGroup) {
    const struct {
        std::size_t size;
        const char* file;
        std::uint32_t group;  // where the sheet's colours are put
        std::uint32_t decoy;  // a group the row must not use
        std::uint32_t entry;  // offset entry value to put in place, 0 for none
        std::size_t entryAt;
    } cases[] = {
        {897'193, "P19_A000.BMP", 0x2A900, 0x30100, 0, 0},        // row 25, not row 47
        {785'633, "P2D_B000.BMP", 0x2F900, 0x3000, 0x3000, 180},  // row 97, not offset entry 45
        {1'027'595, "P00_B000.BMP", 0x2000, 0x24500, 0x2000, 0},  // row 52: offset entry 0
    };
    for (const auto& c : cases) {
        test::TestContext context;
        PutGroup(*context, c.decoy, 4);
        if (c.entry != 0) ByteWriter(context->Buffers.PaletteBank, c.entryAt).Le24(c.entry);
        PutGroup(*context, c.group);
        const Decoded decoded = DecodeFile(context, SmallSheetOfSize(c.size));
        EXPECT_EQ(decoded.result, Fault::None);
        ASSERT_EQ(decoded.files, Names{c.file}) << c.size;
        EXPECT_EQ(ColoursOf(ReadBmp4(context.out() / c.file).palette), ExpectedPalette(2)) << c.size;
    }
}

// ---- Frames --------------------------------------------------------------

TEST(FighterSheet, FrameIsBuiltColumnByColumnFromItsTiles) {
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    // 3 x 2 tiles, one-byte masks (4 with padding): column 0 both tiles,
    // column 1 the top one, column 2 the bottom one.
    const Sheet sheet = BuildSheet(5, {Frame(0x05, 3, 2, {0xC0, 0x80, 0x40, 0xFF}, {1, 2, 3, 4})});
    const Decoded decoded = Decode(context, sheet);
    ASSERT_EQ(decoded.result, Fault::None);
    ASSERT_EQ(decoded.files, Names{"P35_B000.BMP"});

    const TileGrid grid = {{1, 2}, {3, 0}, {0, 4}};
    const Bmp4 bmp = ReadBmp4(context.out() / "P35_B000.BMP");
    EXPECT_EQ(bmp.width, 48);
    EXPECT_EQ(bmp.height, 32);
    EXPECT_EQ(bmp.pixels, ExpectedPixels(grid, 2));
    EXPECT_EQ(ColoursOf(bmp.palette), ExpectedPalette(5));
    EXPECT_EQ(context->Image.ImageWidth, 48);
    EXPECT_EQ(context->Image.ImageHeight, 32);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(context->Image.WorkPalette[4 * i + 2], i << 3) << "red of entry " << i;
        EXPECT_EQ(context->Image.WorkPalette[4 * i + 3], 0xFF) << "alpha of entry " << i;
    }
}

TEST(FighterSheet, ImageMagickSeesTheTilesWhereTheyBelong) {
#ifdef _WIN32
    GTEST_SKIP() << "ImageMagick is not run under Windows";
#else
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    const Sheet sheet = BuildSheet(5, {Frame(0x01, 2, 2, {0xC0, 0x40}, {1, 2, 3})});
    ASSERT_EQ(Decode(context, sheet).files, Names{"P35_B000.BMP"});
    bool ok = false;
    const ByteList rgb = test::MagickRgb(context.out() / "P35_B000.BMP", ok);
    ASSERT_TRUE(ok);
    ByteList expected;
    for (const int index : ExpectedPixels({{1, 2}, {0, 3}}, 2)) {
        expected.insert(expected.end(), {static_cast<std::uint8_t>(index << 3), std::uint8_t{1 << 3},
                                         static_cast<std::uint8_t>((31 - index) << 3)});
    }
    EXPECT_EQ(rgb, expected);
#endif
}

TEST(FighterSheet, MasksAndTileStreams) {
    const struct {
        const char* what;
        ByteList frame;
        TileGrid grid;
    } cases[] = {
        {"8 high: one-byte masks, top tile in bit 7", Frame(0, 1, 8, {0x81, 0xFF}, {2, 3}), {{2, 0, 0, 0, 0, 0, 0, 3}}},
        {"9 high: 16-bit mask 0x00 0x80 is the top tile",
         Frame(0, 1, 9, {0x00, 0x80}, {5}),
         {{5, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"9 high: 16-bit mask 0x80 0x00 is the ninth tile",
         Frame(0, 1, 9, {0x80, 0x00}, {5}),
         {{0, 0, 0, 0, 0, 0, 0, 0, 5}}},
        {"3 wide, one-byte masks: 4 mask bytes", Frame(0, 3, 1, {0x80, 0x00, 0x80, 0xFF}, {4, 5}), {{4}, {0}, {5}}},
        {"3 wide, 16-bit masks: 6 mask bytes",
         Frame(0, 3, 9, {0x00, 0x80, 0x00, 0x00, 0x00, 0x80}, {4, 5}),
         {{4, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"zeros are passed over: 0, 0, 5 is tile 5", Frame(0, 1, 2, {0xC0, 0x00}, {0, 0, 5, 6}), {{5, 6}}},
        {"zeros passed over are gone for the next column", Frame(0, 2, 1, {0x80, 0x80}, {0, 7, 0, 0, 3}), {{7}, {3}}},
        {"below the 16th tile nothing is present and the stream stays",
         Frame(0, 2, 17, {0xFF, 0xFF, 0x00, 0x80}, {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 1, 2, 6}),
         {{1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 1, 2, 0}, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"33 high: rows far below the 16th stay empty", Frame(0, 1, 33, {0x00, 0x80}, {3}), {[] {
             std::vector<int> column(33, 0);
             column[0] = 3;
             return column;
         }()}},
    };
    for (const auto& c : cases) {
        test::TestContext context;
        PrepareUnknownRowGroup(context);
        const Decoded decoded = Decode(context, BuildSheet(8, {c.frame}));
        EXPECT_EQ(decoded.result, Fault::None) << c.what;
        ASSERT_EQ(decoded.files, Names{"P35_B000.BMP"}) << c.what;
        const int heightTiles = static_cast<int>(c.grid[0].size());
        EXPECT_EQ(ReadBmp4(context.out() / "P35_B000.BMP").pixels, ExpectedPixels(c.grid, heightTiles)) << c.what;
    }
}

TEST(FighterSheet, EmptyEntriesKeepTheirNumbers) {
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    const ByteList frame = Frame(0, 1, 1, {0x80, 0x00}, {1});
    // Entry 0 is 16: four entries, of which entry 2 is empty.
    const Sheet sheet = BuildSheet(2, {frame, frame, {}, frame});
    ASSERT_EQ(ReadLe24(sheet.bytes, sheet.table), 16u);
    const Decoded decoded = Decode(context, sheet);
    EXPECT_EQ(decoded.result, Fault::None);
    EXPECT_EQ(decoded.files, (Names{"P35_B000.BMP", "P35_B001.BMP", "P35_B003.BMP"}));
}

TEST(FighterSheet, FirstValueBelowFourMeansNoEntries) {
    for (const std::uint32_t first : {0u, 1u, 2u, 3u}) {
        test::TestContext context;
        PrepareUnknownRowGroup(context);
        Sheet sheet = BuildSheet(2, {Frame(0, 1, 1, {0x80, 0x00}, {1})});
        sheet.SetEntry(0, first);
        const Decoded decoded = Decode(context, sheet);
        EXPECT_EQ(decoded.result, Fault::None) << first;
        EXPECT_TRUE(decoded.files.empty()) << first;
        EXPECT_EQ(context.recorder().refreshes, 0) << first;
    }
}

TEST(FighterSheet, PaletteSelectUsesItsLowThreeBits) {
    const struct {
        std::uint8_t select;
        int palette;
    } cases[] = {{0x0B, 3}, {0x00, 0}, {0x07, 7}, {0xF8, 0}, {0xFE, 6}};
    for (const auto& c : cases) {
        test::TestContext context;
        PrepareUnknownRowGroup(context);
        const Decoded decoded = Decode(context, BuildSheet(2, {Frame(c.select, 1, 1, {0x80, 0x00}, {1})}));
        ASSERT_EQ(decoded.files, Names{"P35_B000.BMP"});
        EXPECT_EQ(ColoursOf(ReadBmp4(context.out() / "P35_B000.BMP").palette), ExpectedPalette(c.palette))
            << int{c.select};
    }
}

TEST(FighterSheet, FramesWithoutWidthOrHeightAreStillEmitted) {
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    const Sheet sheet = BuildSheet(1, {Frame(0, 0, 2, {}), Frame(0, 2, 0, {0xFF, 0xFF}), Frame(0, 0, 0, {})});
    const Decoded decoded = Decode(context, sheet);
    EXPECT_EQ(decoded.result, Fault::None);
    ASSERT_EQ(decoded.files, (Names{"P35_B000.BMP", "P35_B001.BMP", "P35_B002.BMP"}));
    const Bmp4 narrow = ReadBmp4(context.out() / "P35_B000.BMP");
    EXPECT_EQ(narrow.width, 0);
    EXPECT_EQ(narrow.height, 32);
    const Bmp4 flat = ReadBmp4(context.out() / "P35_B001.BMP");
    EXPECT_EQ(flat.width, 32);
    EXPECT_EQ(flat.height, 0);
    EXPECT_EQ(context->Image.ImageWidth, 0);
    EXPECT_EQ(context->Image.ImageHeight, 0);
}

// ---- Broken sheets --------------------------------------------------------

// Sheets whose numbers point outside the expanded bytes: every read stays
// inside (the suite runs under AddressSanitizer too), a frame that cannot be
// built is skipped, a header or table that runs out ends the sheet with
// "ファイルが読めません." (`rejected`).
TEST(FighterSheet, BrokenSheetsSkipFramesOrEndWithoutLeavingTheSheet) {
    const ByteList good = Frame(0, 1, 1, {0x80, 0x00}, {1});
    struct Case {
        const char* what;
        ByteList file;
        Names files;
        bool rejected = false;
    };
    std::vector<Case> cases;

    cases.push_back({"empty sheet", {}, {}, true});
    cases.push_back({"header cut short", LiteralStream(ByteList(14, 0x10)), {}, true});
    {
        Sheet sheet = BuildSheet(2, {good});
        ByteWriter(sheet.bytes, 8).Le24(0xFFFFFF);
        cases.push_back({"frame table past the end", LiteralStream(sheet.bytes), {}, true});
    }
    {
        Sheet sheet = BuildSheet(2, {good, good, good});
        sheet.SetEntry(1, 0xFFFFFF);
        cases.push_back({"frame past the end", LiteralStream(sheet.bytes), {"P35_B000.BMP", "P35_B002.BMP"}});
    }
    {
        // Entry 0 claims the longest table; it points far outside. Entry 1 is
        // a 1 x 1 frame of tile 0 right after the two entries, whose bytes
        // 00 00 01 are read as entry 2 (outside again); entry 3 runs past the
        // end and ends the sheet.
        Sheet sheet = BuildSheet(1, {Frame(0, 1, 1, {0x00, 0x00}), {}});
        sheet.SetEntry(0, 0xFFFFFC);
        sheet.SetEntry(1, 8);
        ASSERT_EQ(sheet.bytes.size(), sheet.table + 8 + 6);
        cases.push_back({"table longer than the sheet", LiteralStream(sheet.bytes), {"P35_B001.BMP"}, true});
    }
    cases.push_back({"masks of a huge frame run off the end",
                     LiteralStream(BuildSheet(2, {good, Frame(0, 0xFF, 0xFF, {0xFF, 0xFF})}).bytes),
                     {"P35_B000.BMP"}});
    cases.push_back({"huge frame whose stream runs off the end",
                     LiteralStream(BuildSheet(2, {good, Frame(0, 0xFF, 8, ByteList(256, 0xFF), {1, 1, 1})}).bytes),
                     {"P35_B000.BMP"}});
    cases.push_back({"unterminated zero run",
                     LiteralStream(BuildSheet(2, {good, Frame(0, 1, 1, {0x80, 0x00}, {0, 0, 0})}).bytes),
                     {"P35_B000.BMP"}});
    cases.push_back({"zero run ending in half a number",
                     [&] {
                         ByteList bytes = BuildSheet(2, {good, Frame(0, 1, 1, {0x80, 0x00}, {0, 0})}).bytes;
                         bytes.push_back(0x01);
                         return LiteralStream(bytes);
                     }(),
                     {"P35_B000.BMP"}});
    cases.push_back({"tile past the end",
                     LiteralStream(BuildSheet(2, {Frame(0, 1, 1, {0x80, 0x00}, {0xFFFF}), good}).bytes),
                     {"P35_B001.BMP"}});
    {
        Sheet sheet = BuildSheet(2, {good, Frame(0, 1, 1, {0x00, 0x00})});
        ByteWriter(sheet.bytes, 12).Le24(0xFFFFFF);
        cases.push_back({"tile pool past the end", LiteralStream(sheet.bytes), {}});
    }
    {
        // The expansion stops at a token without its argument in the middle
        // of frame 1; frame 0 lies wholly in the part that was expanded.
        ByteList sheet = BuildSheet(2, {good, good}).bytes;
        sheet.resize(sheet.size() - 2);
        ByteList file = LiteralStream(sheet);
        file.push_back(0xC5);
        cases.push_back({"expansion ending in a cut token", file, {"P35_B000.BMP"}});
    }
    {
        ByteList file = LiteralStream(BuildSheet(2, {good, good}).bytes);
        file.insert(file.begin() + 20, {0xC4, 0xFF});  // reaches before the first byte
        cases.push_back({"expansion stopped by a reference before the start", file, {}, true});
    }

    for (const Case& c : cases) {
        test::TestContext context;
        PrepareUnknownRowGroup(context);
        const Decoded decoded = DecodeFile(context, c.file);
        EXPECT_EQ(decoded.result, c.rejected ? Fault::Unreadable : Fault::None) << c.what;
        EXPECT_EQ(decoded.files, c.files) << c.what;
        const auto& warnings = context.recorder().warnings;
        if (c.rejected) {
            ASSERT_EQ(warnings.size(), 1u) << c.what;
            EXPECT_EQ(warnings[0].text, messages::kFileUnreadable) << c.what;
            EXPECT_TRUE(warnings[0].caption.ends_with("P00.GRC")) << c.what;
        } else {
            EXPECT_TRUE(warnings.empty()) << c.what;
        }
    }
}

TEST(FighterSheet, SkippedFrameLeavesTheLastEmittedFrameInPlace) {
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    const Sheet sheet = BuildSheet(2, {Frame(0x03, 2, 1, {0x80, 0x80}, {1, 1}), Frame(0x06, 3, 3, {0xFF})});
    const Decoded decoded = Decode(context, sheet);
    EXPECT_EQ(decoded.files, Names{"P35_B000.BMP"});
    EXPECT_EQ(context->Image.ImageWidth, 32);
    EXPECT_EQ(context->Image.ImageHeight, 16);
    EXPECT_EQ(context->Image.WorkPalette[1], 3 << 3) << "green of palette 3";
}

// ---- Reactions to files that cannot be decoded ----------------------------

TEST(FighterSheet, FileLargerThanTheRawBufferIsRefusedWithAWarning) {
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    const std::span<std::uint8_t> whole = context->Buffers.RawBuffer;
    context->Buffers.RawBuffer = whole.first(64);
    test::TempDir input;
    const auto path = input.path() / "P00.GRC";
    test::WriteFileBytes(path, LiteralStream(BuildSheet(2, {Frame(0, 1, 1, {0x80, 0x00}, {1})}).bytes));
    ASSERT_EQ(OpenInput(*context, path.string().c_str()), 0);
    EXPECT_NE(DecodeFighterSheet(*context), Fault::None);
    CloseInput(*context);
    context->Buffers.RawBuffer = whole;
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kFileUnreadable, path.string()}}));
    EXPECT_TRUE(OutputNames(context).empty());
}

TEST(FighterSheet, FrameLargerThanTheRawBufferIsSkipped) {
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    const Sheet sheet = BuildSheet(2, {Frame(0, 2, 2, {0x00, 0x00}), Frame(0, 1, 1, {0x80, 0x00}, {1})});
    const ByteList file = LiteralStream(sheet.bytes);
    ASSERT_LT(file.size(), 2 * 2 * 128u);
    const std::span<std::uint8_t> whole = context->Buffers.RawBuffer;
    context->Buffers.RawBuffer = whole.first(2 * 2 * 128 - 1);
    const Decoded decoded = DecodeFile(context, file);
    context->Buffers.RawBuffer = whole;
    EXPECT_EQ(decoded.result, Fault::None);
    EXPECT_EQ(decoded.files, Names{"P35_B001.BMP"});
}

TEST(FighterSheet, ShortReadIsRefusedWithAWarning) {
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    test::TempDir input;
    const auto path = input.path() / "P00.GRC";
    test::WriteFileBytes(path, LiteralStream(BuildSheet(2, {Frame(0, 1, 1, {0x80, 0x00}, {1})}).bytes));
    ASSERT_EQ(OpenInput(*context, path.string().c_str()), 0);
    // Reading from a later position brings fewer bytes than the file's size.
    ASSERT_EQ(SeekInput(*context, 3), Fault::None);
    EXPECT_NE(DecodeFighterSheet(*context), Fault::None);
    CloseInput(*context);
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kFileUnreadable, path.string()}}));
    EXPECT_TRUE(OutputNames(context).empty());
}

TEST(FighterSheet, PaletteGroupOutsideTheBankIsRefusedWithAWarning) {
    test::TestContext context;
    ByteWriter(context->Buffers.PaletteBank, kUnknownRowEntry).Le24(0x3FF01);
    test::TempDir input;
    const auto path = input.path() / "P00.GRC";
    test::WriteFileBytes(path, LiteralStream(BuildSheet(2, {Frame(0, 1, 1, {0x80, 0x00}, {1})}).bytes));
    ASSERT_EQ(OpenInput(*context, path.string().c_str()), 0);
    EXPECT_NE(DecodeFighterSheet(*context), Fault::None);
    CloseInput(*context);
    EXPECT_EQ(context.recorder().warnings, (std::vector<test::Warning>{{messages::kPaletteUnreadable, path.string()}}));
    EXPECT_TRUE(OutputNames(context).empty());
}

TEST(FighterSheet, FailedWriteStopsTheSheetAtOnce) {
    test::TestContext context;
    PrepareUnknownRowGroup(context);
    const std::string missing = (context.out() / "missing").string() + platform::kSeparator;
    std::snprintf(context->Job.OutputFolder, sizeof context->Job.OutputFolder, "%s", missing.c_str());
    const ByteList frame = Frame(0, 1, 1, {0x80, 0x00}, {1});
    const Decoded decoded = Decode(context, BuildSheet(2, {frame, frame, frame}));
    EXPECT_EQ(decoded.result, Fault::WriteFailed);
    ASSERT_EQ(context.recorder().warnings.size(), 1u);
    EXPECT_EQ(context.recorder().warnings[0].text, messages::kFileUnwritable);
    EXPECT_EQ(context.recorder().refreshes, 1);
}

}  // namespace
}  // namespace qar
