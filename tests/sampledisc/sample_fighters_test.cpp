/*
 * Checks the sample fighter files on disk against the model that SampleFighterSheet returns for
 * them. The suite's set-up copies the files into a temporary folder and draws the model of each
 * sheet once, keeping pixel measures in place of the pixels. The tests then compare file sizes,
 * palette bytes and the frame tables of the decompressed sheets with that shared model, and judge
 * the measures. Two sheets belong to each fighter: rows below 52 are the first sheets, rows from
 * 52 on the second ones.
 */
#include "sampledisc/sample_fighters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/byte_reader.h"
#include "engine/game_folder.h"
#include "graphics/fighter_sheet.h"
#include "graphics/lz_decompress.h"
#include "sampledisc/sample_disc.h"
#include "tests/support/sample_cache.h"
#include "tests/support/test_context.h"

namespace qar::sample {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// The whole file in one read: the sheets are large and mostly filler.
ByteVector ReadWhole(const std::filesystem::path& path) {
    ByteVector bytes(static_cast<std::size_t>(std::filesystem::file_size(path)));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that comes up short sets the stream's fail state, so this also catches a file that
    // ended early. The vector is returned all the same, with zeros where nothing was read.
    EXPECT_TRUE(in) << path;
    return bytes;
}

// What a sheet's frames hold as pictures, measured once per sheet.
struct SpriteMeasures {
    int framesWithoutInk = 0;
    int framesWithoutBackground = 0;
    long inkPixels = 0;
    long inkBesideBackground = 0;  // an ink pixel with index 0 left, right, above or below
    long outlinedBesideBackground = 0;
    long inkContinued = 0;                 // an ink pixel with the same index to its right
    long ditherPixels = 0;                 // between two ink pixels of one other index, left and right
    std::set<std::array<int, 4>> margins;  // left, top, right and bottom of the ink
    int smallMoves = 0;                    // frames that differ from the one before in a few of their pixels
};

// One pass over the frames in their order, which matters because each is also compared with the
// one before. Index 0 is background and anything else is ink.
SpriteMeasures Measure(const DrawnSheet& drawn) {
    SpriteMeasures m;
    const DrawnFrame* previous = nullptr;
    for (const DrawnFrame& frame : drawn.frames) {
        const int w = frame.width;
        const int h = frame.height;
        // Row by row without a bounds check, so each look at a neighbour below tests the frame's
        // edge first.
        const auto at = [&](int x, int y) { return frame.indices[static_cast<std::size_t>(y * w + x)]; };
        // Starts inside out, so the first ink pixel sets all four sides. A right side still at -1
        // after the loops means that the frame has no ink.
        std::array<int, 4> box = {w, h, -1, -1};
        long background = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t index = at(x, y);
                if (index == 0) {
                    ++background;
                    continue;
                }
                ++m.inkPixels;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
                // The frame's edge does not count as background: ink in column 0 is beside it only
                // if another neighbour has index 0.
                const bool beside = (x > 0 && at(x - 1, y) == 0) || (x + 1 < w && at(x + 1, y) == 0) ||
                                    (y > 0 && at(x, y - 1) == 0) || (y + 1 < h && at(x, y + 1) == 0);
                if (beside) {
                    ++m.inkBesideBackground;
                    // The outline, or the glow of a fireball, which is dithered onto index 0.
                    if (index == 1 || index == 15) ++m.outlinedBesideBackground;
                }
                if (x + 1 < w && at(x + 1, y) == index) ++m.inkContinued;
                // In the row 5 7 5 the 7 counts, and in 5 7 5 7 5 the three inner pixels do.
                // Indices 0 and 1 are ruled out on both sides, so a thin outline between two equal
                // areas is not taken for dither.
                if (x > 0 && x + 1 < w && at(x - 1, y) == at(x + 1, y) && at(x - 1, y) > 1 && index > 1 &&
                    at(x - 1, y) != index) {
                    ++m.ditherPixels;
                }
            }
        }
        if (box[2] < 0) ++m.framesWithoutInk;
        if (background == 0) ++m.framesWithoutBackground;
        // Right and bottom are distances from the far edge: in a frame 32 wide with ink in columns
        // 5 to 20, left is 5 and right is 32 - 1 - 20 = 11. The set keeps each combination once,
        // so its size is the number of different margins.
        m.margins.insert({box[0], box[1], w - 1 - box[2], h - 1 - box[3]});
        // Pixels can be compared one by one only if both frames have the same size; a change of
        // size is never a small move.
        if (previous != nullptr && previous->width == w && previous->height == h) {
            std::size_t differ = 0;
            for (std::size_t i = 0; i < frame.indices.size(); ++i) differ += frame.indices[i] != previous->indices[i];
            // Fewer than a quarter of the pixels may differ, and at least one must: in a frame of
            // 64 by 64, from 1 to 1023 of 4096. A plain repeat of the frame before does not count.
            if (differ > 0 && differ * 4 < frame.indices.size()) ++m.smallMoves;
        }
        previous = &frame;
    }
    return m;
}

// The model of every sheet, drawn once on several threads; the pixels are
// measured and let go, the rest kept.
struct ModelledSheet {
    DrawnSheet drawn;
    SpriteMeasures measures;
};

class SampleFighters : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        disc_ = new test::TempDir();
        ASSERT_EQ(test::CopySampleFighters(disc_->path()), 0);
        // Given its full size before the threads start, so the vector never moves its elements and
        // each thread writes only to the ones it has drawn a number for.
        sheets_ = new std::vector<ModelledSheet>(kFighterCount * 2);
        std::atomic<int> next{0};
        auto work = [](std::atomic<int>& counter) {
            // The atomic increment hands each seed to exactly one thread, and a thread that
            // finishes early takes the next. Seed / 2 is the fighter and the lowest bit the sheet:
            // seed 91 is the second sheet of fighter 45.
            for (int seed = counter++; seed < kFighterCount * 2; seed = counter++) {
                ModelledSheet& sheet = (*sheets_)[static_cast<std::size_t>(seed)];
                sheet.drawn = SampleFighterSheet(seed / 2, seed % 2 == 0 ? kObjSheet : kObj2Sheet);
                sheet.measures = Measure(sheet.drawn);
                // Has to follow Measure, which reads these indices. Tests that use Sheets() find
                // them empty and must go by the measures, or draw the sheet again.
                for (DrawnFrame& frame : sheet.drawn.frames) frame.indices = {};
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) threads.emplace_back(work, std::ref(next));
        // The threads refer to the local counter and fill the shared vector, so all must have
        // ended before this function returns and the first test reads a sheet.
        for (std::thread& thread : threads) thread.join();
    }
    static void TearDownTestSuite() {
        delete disc_;
        disc_ = nullptr;
        delete sheets_;
        sheets_ = nullptr;
    }
    static std::filesystem::path Root() { return disc_->path(); }
    static const std::vector<ModelledSheet>& Sheets() { return *sheets_; }
    static test::TempDir* disc_;
    static std::vector<ModelledSheet>* sheets_;
};
test::TempDir* SampleFighters::disc_ = nullptr;
std::vector<ModelledSheet>* SampleFighters::sheets_ = nullptr;

TEST_F(SampleFighters, FilesHaveTheSizesTheToolKnows) {
    EXPECT_EQ(std::filesystem::file_size(Root() / kSampleExecutableName), std::uintmax_t{kGameExecutableSize});
    EXPECT_EQ(std::filesystem::file_size(Root() / "DATA" / "DEF.PAL"), kDefPaletteSize);
    EXPECT_EQ(std::filesystem::file_size(Root() / "DATA" / "FRONT.PAL"), kFrontPaletteSize);
    for (int seed = 0; seed < kFighterCount * 2; ++seed) {
        const DrawnSheet& drawn = Sheets()[static_cast<std::size_t>(seed)].drawn;
        SCOPED_TRACE(drawn.path);
        // Seed 90 is fighter 45's first sheet in row 45, seed 91 the second in row 52 + 45 = 97.
        // The size is looked up by this file row, not by the row the sheet is decoded as.
        EXPECT_EQ(drawn.fileRow, seed % 2 == 0 ? seed / 2 : 52 + seed / 2);
        EXPECT_EQ(std::filesystem::file_size(Root() / drawn.path), kSheetSizeTable[drawn.fileRow]);
    }
}

TEST_F(SampleFighters, ModelNamesTheRowsThatShareASize) {
    struct Case {
        int fighter;
        int sheet;
        int decodedRow;
        const char* prefix;
    };
    // Fighter 47's first sheet lies in file row 47 but is decoded as row 25, hence the prefix P19,
    // 25 in hexadecimal. For second sheets the prefix counts from row 52: row 97 gives 97 - 52 =
    // 45, which is 2D.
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
        // Any lending frame with the same palette number will do. The assertion after it also
        // requires that the first sheet uses every palette number that the second one uses.
        const auto same = std::find_if(lending.frames.begin(), lending.frames.end(),
                                       [&](const DrawnFrame& other) { return other.palette == frame.palette; });
        ASSERT_NE(same, lending.frames.end());
        EXPECT_EQ(frame.colours, same->colours);
    }
}

// The palette group of a decoded row, read from the palette files the way
// the bank lays them out.
using Group = std::array<std::uint8_t, 256>;

// Rows below 52 lie 0x400 bytes apart in DEF.PAL, so row 10 starts at 0x2800, and row 97 takes the
// place of row 45. Other rows go through a table at the start of FRONT.PAL with a 24-bit offset
// every four bytes: the one for row 60 is at byte 32. A group is 256 bytes, which is 8 palettes of
// 16 colours of 2 bytes.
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
    // Checked before the copy, so a bad offset gives a failure and a group of zeros and not a read
    // past the end of the file's bytes.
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
    // The loop covers kUnknownSheetRow + 1 rows and leaves one out, so the set reaches this size
    // only if no two groups are equal.
    EXPECT_EQ(groups.size(), std::size_t{kUnknownSheetRow}) << "every row has colours of its own, but row 97";

    for (const ModelledSheet& sheet : Sheets()) {
        const DrawnSheet& drawn = sheet.drawn;
        // The decoded row chooses the colours, so a sheet that is decoded as another row is
        // compared with that row's group.
        const Group group = GroupOf(drawn.decodedRow, def, front);
        for (const DrawnFrame& frame : drawn.frames) {
            for (std::size_t i = 0; i < 16; ++i) {
                // A palette is 32 bytes: colour 5 of palette 3 is at 96 + 10 = 106. Each channel
                // has five bits, lowest first, moved up by three, so 31 becomes 248. The value
                // 0x7C1F gives F8 00 F8, and the fourth byte is FF whatever the top bit says.
                const std::uint32_t v = ReadLe16(group, 32 * static_cast<std::size_t>(frame.palette) + 2 * i).value();
                const std::array<std::uint8_t, 4> expected = {static_cast<std::uint8_t>((v & 0x1F) << 3),
                                                              static_cast<std::uint8_t>((v >> 5 & 0x1F) << 3),
                                                              static_cast<std::uint8_t>((v >> 10 & 0x1F) << 3), 0xFF};
                ASSERT_EQ(frame.colours[i], expected) << drawn.path << " frame " << frame.number << " colour " << i;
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

// Reads the decompressed sheet by its own offsets and uses the model only for the final comparison
// of frame numbers. The counts add up over all sheets, but repeated tiles are looked for within
// one sheet, because `seenTiles` starts empty on each call.
void Walk(const ByteVector& sheet, const DrawnSheet& drawn, Coverage& coverage) {
    const std::uint32_t table = ReadLe24(sheet, 8).value();
    // Offsets count from the start of the table, so the first entry, divided by four bytes per
    // entry, also tells the table's length: 0x40 means 16 entries. This needs a first entry that
    // is not zero.
    const std::uint32_t entries = ReadLe24(sheet, table).value() / 4;
    std::set<std::uint32_t> seenTiles;
    std::vector<int> frameNumbers;
    for (std::uint32_t k = 0; k < entries; ++k) {
        const std::uint32_t value = ReadLe24(sheet, table + 4 * k).value();
        if (value == 0) {
            ++coverage.emptyEntries;
            continue;
        }
        frameNumbers.push_back(static_cast<int>(k));
        const std::size_t frame = table + value;
        const std::uint32_t select = sheet[frame];
        const int width = sheet[frame + 2];
        const int height = sheet[frame + 3];
        coverage.palettes.insert(static_cast<int>(select & 7));
        if (select > 7) ++coverage.highSelectBits;
        const bool wide = height > 8;
        (wide ? coverage.tallFrames : coverage.shortFrames)++;
        if (height > 16) ++coverage.tallerThan16;
        if (!wide && width % 2 != 0) ++coverage.oddWidthByteMasks;
        // The tile numbers follow the column masks, which start at byte 4. For a width of 5, byte
        // masks take 6 bytes with padding and the stream starts at frame + 10; 16-bit masks take
        // 10 and it starts at frame + 14.
        std::size_t stream = frame + 4 + (wide ? 2 * width : (width + 1) / 2 * 2);
        for (int column = 0; column < width; ++column) {
            const std::uint32_t mask =
                wide ? ReadLe16(sheet, frame + 4 + 2 * column).value() : ReadU8(sheet, frame + 4 + column).value();
            // A mask has no more than 16 bits, so of a frame 20 tiles high only the first 16 rows
            // are walked.
            for (int row = 0; row < std::min(height, 16); ++row) {
                // The highest bit is the top row: the byte mask 0xA0 has tiles in rows 0 and 2. An
                // absent tile takes nothing from the stream.
                if ((mask >> ((wide ? 15 : 7) - row) & 1) == 0) {
                    ++coverage.absentTiles;
                    continue;
                }
                std::uint32_t number = 0;
                // Zero words in the stream are stepped over and stand for no tile, so the loop
                // always leaves with the number of the tile at hand. Counting a zero as a tile
                // would shift all later ones.
                while ((number = ReadLe16(sheet, stream).value()) == 0) {
                    ++coverage.zerosInStreams;
                    stream += 2;
                }
                stream += 2;
                if (!seenTiles.insert(number).second) ++coverage.repeatedTiles;
            }
        }
    }
    std::vector<int> modelNumbers;
    for (const DrawnFrame& frame : drawn.frames) modelNumbers.push_back(frame.number);
    // A frame's number is its place in the table, so empty entries leave gaps, and the model must
    // show the same gaps in the same order.
    EXPECT_EQ(frameNumbers, modelNumbers) << drawn.path;
}

TEST_F(SampleFighters, SheetsExerciseEveryCornerOfTheFormat) {
    Coverage coverage;
    auto expanded = std::make_unique<std::uint8_t[]>(kDecodeBufferSize);
    for (const ModelledSheet& sheet : Sheets()) {
        const DrawnSheet& drawn = sheet.drawn;
        const ByteVector file = ReadWhole(Root() / drawn.path);
        const LzResult result = LzDecompress(file, std::span(expanded.get(), kDecodeBufferSize));
        ASSERT_EQ(result.end, LzEnd::Complete) << drawn.path;
        // Only the bytes written for this sheet are copied; the buffer is reused and may still
        // hold the end of a longer one behind them.
        Walk(ByteVector(expanded.get(), expanded.get() + result.written), drawn, coverage);
    }
    EXPECT_GT(coverage.shortFrames, 0);
    EXPECT_GT(coverage.tallFrames, 0);
    EXPECT_GT(coverage.tallerThan16, 0);
    EXPECT_GT(coverage.oddWidthByteMasks, 0);
    EXPECT_GT(coverage.emptyEntries, 0);
    EXPECT_GT(coverage.zerosInStreams, 0);
    EXPECT_GT(coverage.absentTiles, 0);
    EXPECT_GT(coverage.repeatedTiles, 0);
    EXPECT_GT(coverage.highSelectBits, 0);
    // The palette is the low three bits of the select byte, so eight different values means that
    // every possible palette occurs.
    EXPECT_EQ(coverage.palettes.size(), 8u);
}

// Every frame is a figure as sprites are drawn: on index 0, outlined, in
// flat areas with a little dither, its margins changing and its pose moving
// a little from one frame to the next.
TEST_F(SampleFighters, FramesAreFiguresDrawnOnIndexZero) {
    for (const ModelledSheet& sheet : Sheets()) {
        const SpriteMeasures& m = sheet.measures;
        SCOPED_TRACE(sheet.drawn.path);
        const auto frames = static_cast<int>(sheet.drawn.frames.size());
        EXPECT_EQ(m.framesWithoutInk, 0);
        EXPECT_EQ(m.framesWithoutBackground, 0);
        // Equal counts mean that every ink pixel with index 0 next to it has index 1 or 15; a
        // single other one breaks the equality.
        EXPECT_EQ(m.outlinedBesideBackground, m.inkBesideBackground) << "ink meets index 0 only at an outline";
        // Shares are compared in whole numbers: of 1000 ink pixels more than 600 must continue to
        // the right, and fewer than 100 may be dither.
        EXPECT_GT(m.inkContinued * 10, m.inkPixels * 6) << "most ink continues in the index beside it";
        EXPECT_GT(m.ditherPixels, 0);
        EXPECT_LT(m.ditherPixels * 10, m.inkPixels) << "a little dither, not noise";
        // More than half: a sheet of 40 frames needs at least 21 different margins, and likewise
        // at least 21 small moves.
        EXPECT_GT(static_cast<int>(m.margins.size()) * 2, frames) << "margins differ from frame to frame";
        EXPECT_GT(m.smallMoves * 2, frames) << "most frames move a little from the one before";
    }
}

}  // namespace
}  // namespace qar::sample
