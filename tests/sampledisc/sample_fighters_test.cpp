/*
 * Writes the sample fighters once into a temporary folder and checks the files against the model
 * that SampleFighterSheet gives for each fighter and sheet. Sizes and row numbers are compared
 * with the engine's tables, and palette bytes are turned into colours and matched with those of
 * the model. The sheets are then expanded and walked frame by frame to confirm that the special
 * cases of the format occur. All tests share the folder and only read from it, so their order does
 * not matter.
 */
#include "sampledisc/sample_fighters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "engine/byte_reader.h"
#include "engine/game_folder.h"
#include "graphics/fighter_sheet.h"
#include "graphics/lz_decompress.h"
#include "sampledisc/sample_disc.h"
#include "tests/support/test_context.h"

namespace qar::sample {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// The whole file in one read: the sheets are large and mostly filler.
ByteVector ReadWhole(const std::filesystem::path& path) {
    ByteVector bytes(static_cast<std::size_t>(std::filesystem::file_size(path)));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that gets fewer bytes than asked for puts the stream into a failed state, so a short
    // read is reported here.
    EXPECT_TRUE(in) << path;
    return bytes;
}

class SampleFighters : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so no test may change the files: the others
    // would see the change.
    static void SetUpTestSuite() {
        disc_ = new test::TempDir();
        ASSERT_EQ(WriteSampleFighters(disc_->path()), 0);
    }
    static void TearDownTestSuite() {
        delete disc_;
        // Cleared so that no dangling pointer stays behind if the suite is set up again.
        disc_ = nullptr;
    }
    static std::filesystem::path Root() { return disc_->path(); }
    static test::TempDir* disc_;
};
test::TempDir* SampleFighters::disc_ = nullptr;

TEST_F(SampleFighters, FilesHaveTheSizesTheToolKnows) {
    EXPECT_EQ(std::filesystem::file_size(Root() / kSampleExecutableName), std::uintmax_t{kGameExecutableSize});
    EXPECT_EQ(std::filesystem::file_size(Root() / "DATA" / "DEF.PAL"), kDefPaletteSize);
    EXPECT_EQ(std::filesystem::file_size(Root() / "DATA" / "FRONT.PAL"), kFrontPaletteSize);
    for (int fighter = 0; fighter < kFighterCount; ++fighter) {
        for (int sheet : {kObjSheet, kObj2Sheet}) {
            const DrawnSheet drawn = SampleFighterSheet(fighter, sheet);
            SCOPED_TRACE(drawn.path);
            // The second sheets follow in the same table from row 52: fighter 3 has rows 3 and 55.
            EXPECT_EQ(drawn.fileRow, sheet == kObjSheet ? fighter : 52 + fighter);
            EXPECT_EQ(std::filesystem::file_size(Root() / drawn.path), kSheetSizeTable[drawn.fileRow]);
        }
    }
}

TEST_F(SampleFighters, ModelNamesTheRowsThatShareASize) {
    struct Case {
        int fighter;
        int sheet;
        int decodedRow;
        const char* prefix;
    };
    // The prefix follows the decoded row and not the fighter, in hexadecimal. Fighter 47's first
    // sheet decodes as row 25, which is 0x19, hence P19_A; row 97 is 52 + 45, and 45 is 0x2D,
    // hence P2D_B.
    for (const Case& c :
         {Case{0, kObjSheet, 0, "P00_A"}, Case{10, kObjSheet, 10, "P0A_A"}, Case{47, kObjSheet, 25, "P19_A"},
          Case{45, kObj2Sheet, 97, "P2D_B"}, Case{47, kObj2Sheet, 99, "P2F_B"}}) {
        const DrawnSheet drawn = SampleFighterSheet(c.fighter, c.sheet);
        SCOPED_TRACE(drawn.path);
        EXPECT_EQ(drawn.decodedRow, c.decodedRow);
        EXPECT_EQ(drawn.prefix, c.prefix);
    }
    // Row 97 borrows the colours of row 45: the same palette gives the same colours.
    const DrawnSheet borrowing = SampleFighterSheet(45, kObj2Sheet);
    const DrawnSheet lending = SampleFighterSheet(45, kObjSheet);
    for (const DrawnFrame& frame : borrowing.frames) {
        // Frames are paired by palette number, since the two sheets need not have the same frames.
        const auto same = std::find_if(lending.frames.begin(), lending.frames.end(),
                                       [&](const DrawnFrame& other) { return other.palette == frame.palette; });
        ASSERT_NE(same, lending.frames.end());
        EXPECT_EQ(frame.colours, same->colours);
    }
}

// The palette group of a decoded row, read from the palette files the way
// the bank lays them out.
using Group = std::array<std::uint8_t, 256>;

// A group is 8 palettes of 16 two-byte colours. Rows below 52 lie in DEF.PAL at steps of 0x400, so
// row 2 starts at 0x800. Row 97 uses the group of row 45, and the other rows are found through a
// table of four-byte entries at the start of FRONT.PAL, where row 53 has the entry at byte 4.
Group GroupOf(int row, const ByteVector& def, const ByteVector& front) {
    std::size_t offset = 0;
    const ByteVector* image = &def;
    if (row < 52) {
        offset = 0x400 * static_cast<std::size_t>(row);
    } else if (row == 97) {
        offset = 0x400 * 45;
    } else {
        offset = ReadLe24(front, 4 * static_cast<std::size_t>(row - 52)).value();
        image = &front;
        EXPECT_LT(offset, kFrontPaletteSize - 256) << "row " << row;
    }
    Group group{};
    // The range is checked before copying; a group outside the file is reported and comes back as
    // zeros.
    if (!Holds(*image, offset, group.size())) {
        ADD_FAILURE() << "the group of row " << row << " lies outside its palette file";
        return group;
    }
    std::copy_n(image->begin() + static_cast<std::ptrdiff_t>(offset), group.size(), group.begin());
    return group;
}

TEST_F(SampleFighters, PaletteFilesHoldTheModelsColours) {
    const ByteVector def = ReadWhole(Root() / "DATA" / "DEF.PAL");
    const ByteVector front = ReadWhole(Root() / "DATA" / "FRONT.PAL");
    std::set<Group> groups;
    for (int row = 0; row <= kUnknownSheetRow; ++row) {
        if (row != 97) groups.insert(GroupOf(row, def, front));
    }
    // Rows 0 to kUnknownSheetRow are one more than that number, and leaving out row 97 brings the
    // count back to it. Two rows with equal colours would merge in the set and make it smaller.
    EXPECT_EQ(groups.size(), std::size_t{kUnknownSheetRow}) << "every row has colours of its own, but row 97";

    for (int fighter = 0; fighter < kFighterCount; ++fighter) {
        for (int sheet : {kObjSheet, kObj2Sheet}) {
            const DrawnSheet drawn = SampleFighterSheet(fighter, sheet);
            // Uses the decoded row, not the file row: a sheet that shares its size with another
            // row is shown in that row's colours.
            const Group group = GroupOf(drawn.decodedRow, def, front);
            for (const DrawnFrame& frame : drawn.frames) {
                for (std::size_t i = 0; i < 16; ++i) {
                    // Palettes are 32 bytes apart and colours 2, so colour 5 of palette 3 is at 96
                    // + 10 = 106.
                    const std::uint32_t v =
                        ReadLe16(group, 32 * static_cast<std::size_t>(frame.palette) + 2 * i).value();
                    // Five bits each, red lowest, widened by a shift of three, so full intensity
                    // is 0xF8 and not 0xFF. For example 0x7C1F gives F8, 00, F8. The top bit is
                    // ignored and alpha is always full.
                    const std::array<std::uint8_t, 4> expected = {
                        static_cast<std::uint8_t>((v & 0x1F) << 3), static_cast<std::uint8_t>((v >> 5 & 0x1F) << 3),
                        static_cast<std::uint8_t>((v >> 10 & 0x1F) << 3), 0xFF};
                    ASSERT_EQ(frame.colours[i], expected) << drawn.path << " frame " << frame.number << " colour " << i;
                }
            }
        }
    }
}

// What the sheets' bytes hold, counted over the whole disc.
struct Coverage {
    int shortFrames = 0;  // up to 8 tiles high: byte masks
    int tallFrames = 0;   // 9 and more: 16-bit masks
    int tallerThan16 = 0;
    int oddWidthByteMasks = 0;  // mask bytes padded to an even count
    int emptyEntries = 0;
    int zerosInStreams = 0;
    int absentTiles = 0;
    int repeatedTiles = 0;
    int highSelectBits = 0;
    std::set<int> palettes;
};

void Walk(const ByteVector& sheet, const DrawnSheet& drawn, Coverage& coverage) {
    // The header holds the table's position at byte 8, and all frame offsets count from the table.
    // Its first entry also tells the table's length, as the first frame follows it: 0x40 means 16
    // entries of four bytes. This needs a first entry that is not zero.
    const std::uint32_t table = ReadLe24(sheet, 8).value();
    const std::uint32_t entries = ReadLe24(sheet, table).value() / 4;
    std::set<std::uint32_t> seenTiles;
    std::vector<int> frameNumbers;
    for (std::uint32_t k = 0; k < entries; ++k) {
        const std::uint32_t value = ReadLe24(sheet, table + 4 * k).value();
        if (value == 0) {
            ++coverage.emptyEntries;
            continue;
        }
        // A frame's number is its place in the table, so empty entries leave gaps in the
        // numbering.
        frameNumbers.push_back(static_cast<int>(k));
        const std::size_t frame = table + value;
        // The low three bits choose the palette; higher bits are only counted. Width and height in
        // tiles are at bytes 2 and 3, and the column masks begin at byte 4.
        const std::uint32_t select = sheet[frame];
        const int width = sheet[frame + 2];
        const int height = sheet[frame + 3];
        coverage.palettes.insert(static_cast<int>(select & 7));
        if (select > 7) ++coverage.highSelectBits;
        const bool wide = height > 8;
        (wide ? coverage.tallFrames : coverage.shortFrames)++;
        if (height > 16) ++coverage.tallerThan16;
        if (!wide && width % 2 != 0) ++coverage.oddWidthByteMasks;
        // Tile numbers start after the masks. A tall frame has two bytes per column, a short one a
        // single byte with the total rounded up to even: width 5 takes 10 bytes when tall and 6
        // when short.
        std::size_t stream = frame + 4 + (wide ? 2 * width : (width + 1) / 2 * 2);
        for (int column = 0; column < width; ++column) {
            const std::uint32_t mask =
                wide ? ReadLe16(sheet, frame + 4 + 2 * column).value() : ReadU8(sheet, frame + 4 + column).value();
            // A mask has at most 16 bits, so rows beyond the sixteenth are not walked.
            for (int row = 0; row < std::min(height, 16); ++row) {
                // The top row has the highest bit: row 2 is bit 5 in a byte mask and bit 13 in a
                // 16-bit mask. A clear bit takes nothing from the stream.
                if ((mask >> ((wide ? 15 : 7) - row) & 1) == 0) {
                    ++coverage.absentTiles;
                    continue;
                }
                std::uint32_t number = 0;
                // Zero words are skipped and do not use up a tile, so the next number that is not
                // zero belongs to the current position.
                while ((number = ReadLe16(sheet, stream).value()) == 0) {
                    ++coverage.zerosInStreams;
                    stream += 2;
                }
                stream += 2;
                // Insertion fails for a number already seen. The set is local, so repeats count
                // within one sheet and not between sheets.
                if (!seenTiles.insert(number).second) ++coverage.repeatedTiles;
            }
        }
    }
    std::vector<int> modelNumbers;
    for (const DrawnFrame& frame : drawn.frames) modelNumbers.push_back(frame.number);
    EXPECT_EQ(frameNumbers, modelNumbers) << drawn.path;
}

TEST_F(SampleFighters, SheetsExerciseEveryCornerOfTheFormat) {
    Coverage coverage;
    auto expanded = std::make_unique<std::uint8_t[]>(kDecodeBufferSize);
    for (int fighter = 0; fighter < kFighterCount; ++fighter) {
        for (int sheet : {kObjSheet, kObj2Sheet}) {
            const DrawnSheet drawn = SampleFighterSheet(fighter, sheet);
            const ByteVector file = ReadWhole(Root() / drawn.path);
            const LzResult result = LzDecompress(file, std::span(expanded.get(), kDecodeBufferSize));
            ASSERT_EQ(result.end, LzEnd::Complete) << drawn.path;
            // The buffer is reused and may still hold the tail of a longer sheet, so Walk gets a
            // copy cut to the bytes just written.
            Walk(ByteVector(expanded.get(), expanded.get() + result.written), drawn, coverage);
        }
    }
    // The totals run over all sheets, so a case may be missing from any single sheet as long as it
    // occurs somewhere on the disc.
    EXPECT_GT(coverage.shortFrames, 0);
    EXPECT_GT(coverage.tallFrames, 0);
    EXPECT_GT(coverage.tallerThan16, 0);
    EXPECT_GT(coverage.oddWidthByteMasks, 0);
    EXPECT_GT(coverage.emptyEntries, 0);
    EXPECT_GT(coverage.zerosInStreams, 0);
    EXPECT_GT(coverage.absentTiles, 0);
    EXPECT_GT(coverage.repeatedTiles, 0);
    EXPECT_GT(coverage.highSelectBits, 0);
    // Three bits allow the values 0 to 7, so eight distinct ones mean that every palette is used.
    EXPECT_EQ(coverage.palettes.size(), 8u);
}

}  // namespace
}  // namespace qar::sample
