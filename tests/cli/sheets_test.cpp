// convert --sheets against Pillow, Python's json module and pngcheck: every
// frame of the sample disc's fighters rebuilt from its sheet's atlas and map
// equals its own PNG; the frame files stay those of a run without --sheets;
// several workers write the same atlases; a sheet made by hand with margins,
// an empty frame and a frame wider than the atlas's limit comes back exactly;
// and list tells each atlas and map right after their sheet's frames.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/fighter_sheet.h"
#include "sampledisc/fighter_sheet_writer.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"
#include "tests/support/cli_run.h"
#include "tests/support/sample_cache.h"
#include "tests/support/test_context.h"
#endif

namespace qar {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

using test::CliOutcome;
using test::Quoted;
using test::ReadText;
using test::RunShell;
using test::TreeBelow;

// Converts quietly; a failure tells the exit status and what the converter said.
::testing::AssertionResult Convert(const fs::path& disc, const std::string& options, const fs::path& out,
                                   const std::string& jobs) {
    const CliOutcome run = test::RunCli("convert -q --game " + Quoted(disc / sample::kSampleExecutableName) + " " +
                                        options + " --out " + Quoted(out) + " " + jobs);
    if (run.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit status " << run.status << "\n" << run.err;
}

// The judge's verdict on the maps in `folders`: maps, frames, empty frames, trimmed frames.
std::vector<int> Judge(const std::string& folders) {
    const CliOutcome judged =
        RunShell("/usr/bin/python3 " + Quoted(QAR_SOURCE_DIR "/tests/output/atlas_round_trip.py") + " " + folders);
    EXPECT_EQ(judged.status, 0) << judged.err;
    std::istringstream in(judged.out);
    std::vector<int> counts(4, -1);
    for (int& count : counts) in >> count;
    return counts;
}

std::string AtlasName(int fighter, char half, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "fighters/%02d/P%02X_%c%s", fighter, static_cast<unsigned>(fighter), half,
                  extension);
    return name;
}
#endif

TEST(QarconvSheets, EveryFrameOfTheSampleDiscComesBackFromItsAtlas) {
#ifdef _WIN32
    GTEST_SKIP() << "judged by Python on POSIX only";
#else
    test::TempDir disc, one, four, plain;
    ASSERT_EQ(test::CopySampleFighters(disc.path()), 0);
    const std::string tree = "--format png --layout tree";
    ASSERT_TRUE(Convert(disc.path(), tree + " --sheets --jobs 1", one.path(), "fighters"));
    ASSERT_TRUE(Convert(disc.path(), tree + " --sheets --jobs 4", four.path(), "fighters"));
    ASSERT_TRUE(Convert(disc.path(), tree + " --jobs 4", plain.path(), "fighters"));

    const auto sheets = TreeBelow(one.path());
    EXPECT_TRUE(sheets == TreeBelow(four.path())) << "four workers write what one writes";
    const auto frames = TreeBelow(plain.path());
    for (const auto& [path, bytes] : frames) {
        const auto found = sheets.find(path);
        ASSERT_NE(found, sheets.end()) << path;
        EXPECT_TRUE(found->second == bytes) << path << " differs from the run without --sheets";
    }
    // What --sheets adds: one atlas and one map a sheet, named after its game file.
    std::vector<std::string> added, expected;
    for (const auto& [path, bytes] : sheets) {
        if (frames.count(path) == 0) added.push_back(path);
    }
    for (int fighter = 0; fighter < kFighterCount; ++fighter) {
        for (const char half : {'A', 'B'}) {
            for (const char* extension : {".PNG", ".json"}) expected.push_back(AtlasName(fighter, half, extension));
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);

    std::string folders, atlases;
    for (int fighter = 0; fighter < kFighterCount; ++fighter) {
        folders += " " + Quoted((one.path() / AtlasName(fighter, 'A', "")).parent_path());
        for (const char half : {'A', 'B'}) atlases += " " + Quoted(one.path() / AtlasName(fighter, half, ".PNG"));
    }
    const std::vector<int> counts = Judge(folders);
    EXPECT_EQ(counts[0], 2 * kFighterCount);
    EXPECT_EQ(counts[1], static_cast<int>(frames.size())) << "every frame file is in a map";
    EXPECT_EQ(RunShell("pngcheck -q" + atlases).status, 0) << "pngcheck passes every atlas";
#endif
}

#ifndef _WIN32
// A frame of `widthTiles` x `heightTiles` tiles of index 0 with `ink` at the
// pixels given as (x, y).
sample::SheetFrame InkedFrame(int widthTiles, int heightTiles, std::uint8_t select,
                              const std::vector<std::pair<int, int>>& inked, std::uint8_t ink) {
    sample::SheetFrame frame{select, widthTiles, heightTiles, {}};
    const int width = widthTiles * sample::kSheetTileSide;
    frame.pixels.assign(static_cast<std::size_t>(width * heightTiles * sample::kSheetTileSide), 0);
    for (const auto& [x, y] : inked) frame.pixels[static_cast<std::size_t>(y * width + x)] = ink;
    return frame;
}
#endif

TEST(QarconvSheets, AHandMadeSheetIsTrimmedPackedAndRebuiltExactly) {
#ifdef _WIN32
    GTEST_SKIP() << "judged by Python on POSIX only";
#else
    sample::SheetModel model;
    model.entries.emplace_back(InkedFrame(2, 2, 2, {{5, 7}}, 3));                // one pixel: a 1 x 1 box
    model.entries.emplace_back(InkedFrame(1, 1, 4, {}, 0));                      // index 0 alone: empty
    model.entries.emplace_back(std::nullopt);                                    // no frame at all
    model.entries.emplace_back(InkedFrame(3, 1, 7, {{1, 2}, {46, 9}}, 15));      // margins of odd and even columns
    model.entries.emplace_back(InkedFrame(140, 1, 5, {{3, 15}, {2239, 4}}, 1));  // 2,237 pixels wide, trimmed
    sample::SheetFrame full = InkedFrame(1, 2, 1, {}, 0);
    for (std::size_t i = 0; i < full.pixels.size(); ++i) full.pixels[i] = static_cast<std::uint8_t>(i * 7 % 16);
    full.pixels.front() = 9;
    full.pixels.back() = 9;
    model.entries.emplace_back(full);  // a box of the whole frame, zeros inside
    const std::vector<std::uint8_t> sheet = sample::WriteFighterSheet(model, kSheetSizeTable[0]);
    ASSERT_FALSE(sheet.empty());

    // The sample's own P00_B stays: its frames that do not reach all four edges are trimmed too.
    int sampleTrimmed = 0;
    for (const sample::DrawnFrame& frame : sample::SampleFighterSheet(0, sample::kObj2Sheet).frames) {
        int left = frame.width, right = -1, top = frame.height, bottom = -1;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (frame.indices[static_cast<std::size_t>(y * frame.width + x)] == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right >= 0 && (left > 0 || top > 0 || right < frame.width - 1 || bottom < frame.height - 1)) {
            ++sampleTrimmed;
        }
    }

    test::TempDir disc, png, bmp;
    ASSERT_EQ(test::CopySampleFighters(disc.path()), 0);
    test::WriteFileBytes(disc.path() / "DATA" / "OBJ" / "P00.GRC", sheet);
    ASSERT_TRUE(Convert(disc.path(), "--format png --sheets", png.path(), "fighter:0"));
    ASSERT_TRUE(Convert(disc.path(), "--format bmp --sheets", bmp.path(), "fighter:0"));

    for (const fs::path& folder : {png.path(), bmp.path()}) {
        SCOPED_TRACE(folder.string());
        const std::vector<int> counts = Judge(Quoted(folder));
        EXPECT_EQ(counts[0], 2) << "P00_A and P00_B";
        EXPECT_EQ(counts[2], 1) << "one empty frame";
        EXPECT_EQ(counts[3], 3 + sampleTrimmed) << "three frames trimmed, and those of the sample's P00_B";
        const std::string map = ReadText(folder / "P00_A.json");
        EXPECT_NE(map.find("\"w\":2237,\"h\":12},\"rotated\""), std::string::npos);
        EXPECT_NE(map.find("\"size\":{\"w\":2237,"), std::string::npos)
            << "the frame wider than the limit sets the width";
        EXPECT_NE(map.find("\"spriteSourceSize\":{\"x\":1,\"y\":2,\"w\":46,\"h\":8}"), std::string::npos);
        EXPECT_EQ(map.find("P00_A002"), std::string::npos) << "an empty entry is no frame";
    }
    // The atlas does not depend on the frames' format but for the ground that
    // PNG frames make transparent.
    test::TempDir opaque;
    ASSERT_TRUE(Convert(disc.path(), "--format png --sheets --opaque-sprites", opaque.path(), "fighter:0"));
    EXPECT_TRUE(test::ReadFileBytes(opaque.path() / "P00_A.PNG") == test::ReadFileBytes(bmp.path() / "P00_A.PNG"))
        << "the atlas does not depend on the frames' format";
    EXPECT_FALSE(test::ReadFileBytes(png.path() / "P00_A.PNG") == test::ReadFileBytes(bmp.path() / "P00_A.PNG"))
        << "the PNG run's atlas has a transparent ground";
#endif
}

TEST(QarconvSheets, ListTellsEachAtlasAndMapAfterItsSheetsFrames) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the native converter";
#else
    test::TempDir disc, out, here;
    ASSERT_EQ(test::CopySampleFighters(disc.path()), 0);
    const std::string jobs = "fighter:46-47";
    ASSERT_TRUE(Convert(disc.path(), "--format png --sheets --jobs 3", out.path(), jobs));
    const CliOutcome listed = test::RunCli("list --game " + Quoted(disc.path() / sample::kSampleExecutableName) +
                                               " -q --format png --sheets --jobs 3 " + jobs,
                                           {.folder = here.path()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(fs::is_empty(here.path()));

    // Each line's source and file; the map's line also its bytes.
    std::vector<std::string> lines, files;
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto field = [](const std::string& line, const std::string& name) {
        const std::string key = "\"" + name + "\":";
        const std::size_t at = line.find(key);
        if (at == std::string::npos) return std::string();
        std::size_t start = at + key.size(), end = start;
        if (line[start] == '"') {
            end = line.find('"', ++start);
        } else {
            end = line.find_first_of(",}", start);
        }
        return line.substr(start, end - start);
    };
    for (const std::string& line : lines) files.push_back(field(line, "file"));
    std::vector<std::string> written;
    for (const auto& [path, bytes] : TreeBelow(out.path())) written.push_back(path);
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted, written) << "list names what convert writes";

    // After the frames of each sheet, its atlas and then its map; fighter 47's
    // first sheet has frames of fighter 25's names and an atlas of its own.
    const std::vector<std::pair<std::string, std::string>> sheets = {{"DATA/OBJ/P2E.GRC", "P2E_A"},
                                                                     {"DATA/OBJ2/P2E.GRC", "P2E_B"},
                                                                     {"DATA/OBJ/P2F.GRC", "P2F_A"},
                                                                     {"DATA/OBJ2/P2F.GRC", "P2F_B"}};
    std::size_t at = 0;
    for (const auto& [source, stem] : sheets) {
        SCOPED_TRACE(source);
        std::size_t frames = 0;
        while (at < lines.size() && field(lines[at], "source") == source && field(lines[at], "file").size() > 10) {
            ++at;
            ++frames;
        }
        EXPECT_GT(frames, 0u);
        ASSERT_LT(at + 1, lines.size());
        EXPECT_EQ(files[at], stem + ".PNG");
        EXPECT_EQ(field(lines[at], "bits"), "8");
        EXPECT_EQ(field(lines[at], "bytes"), std::to_string(fs::file_size(out.path() / (stem + ".PNG"))));
        EXPECT_EQ(files[at + 1], stem + ".json");
        EXPECT_EQ(field(lines[at + 1], "bytes"), std::to_string(fs::file_size(out.path() / (stem + ".json"))));
        at += 2;
    }
    EXPECT_EQ(at, lines.size());
#endif
}

}  // namespace
}  // namespace qar
