// The command-line converter as a user runs it: exit statuses, messages,
// progress lines, and the BMP files it writes for the sample disc's fighters,
// read back by ImageMagick and compared with the frames the disc was drawn from.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game_folder.h"
#include "engine/messages.h"
#include "sampledisc/sample_catalogue.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"
#include "tests/output/image_magick.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs qarconv with `arguments` (already quoted for the shell) in `folder`.
Outcome RunCli(const std::string& arguments, const fs::path& folder = fs::temp_directory_path()) {
    test::TempDir logs;
    const std::string command = "cd '" + folder.string() + "' && '" QAR_CLI_PATH "' " + arguments + " >'" +
                                (logs.path() / "out").string() + "' 2>'" + (logs.path() / "err").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadText(logs.path() / "out");
    outcome.err = ReadText(logs.path() / "err");
    return outcome;
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::string WarningLine(const char* message, const std::string& path) {
    return "qarconv: warning: " + test::Utf8(message) + ": " + path + "\n";
}

// The fighters of the sample disc, written once for the suite.
class Qarconv : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        disc_ = new test::TempDir();
        ASSERT_EQ(sample::WriteSampleFighters(disc_->path()), 0);
    }
    static void TearDownTestSuite() {
        delete disc_;
        disc_ = nullptr;
    }
    static fs::path Disc() { return disc_->path(); }
    static fs::path Executable() { return Disc() / sample::kSampleExecutableName; }
    // A game folder holding only the named files of the sample disc.
    static void CopyParts(const fs::path& to, const std::vector<std::string>& parts) {
        for (const std::string& part : parts) {
            fs::create_directories((to / part).parent_path());
            fs::copy_file(Disc() / part, to / part);
        }
    }
    static test::TempDir* disc_;
};
test::TempDir* Qarconv::disc_ = nullptr;

TEST_F(Qarconv, BadUsageExitsWithTwo) {
    const std::string game = " --game " + Quoted(Executable());
    const std::vector<std::string> cases = {
        "",
        "frobnicate",
        "convert fighter:0",
        "convert" + game,
        "convert" + game + " fighter:48",
        "convert" + game + " fighter:-1",
        "convert" + game + " fighter:",
        "convert" + game + " fighter:1x",
        "convert" + game + " dancers",
        "convert" + game + " --colour 000000 fighter:0",
        "convert" + game + " fighter:0 --out",
        "convert" + game + " fighter:0 --out=",
        "convert" + game + " --background 12345 fighter:0",
        "convert" + game + " --background GG0000 fighter:0",
        "convert" + game + " --background 1234567 fighter:0",
        "convert" + game + " --background= fighter:0",
        "convert --game= fighter:0",
        "sample-disc",
        "sample-disc a b",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = RunCli(arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("qarconv: "), std::string::npos);
        EXPECT_NE(outcome.err.find("--help"), std::string::npos);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(Qarconv, HelpTellsJobsOptionsExitCodesAndWhereFilesGo) {
    const Outcome help = RunCli("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* needle :
         {"convert --game PATH [--out DIR] [--background RRGGBB] JOB...", "sample-disc DIR", "fighter:N", "fighters",
          "gallery", "other", "voice", "all", "--out DIR", "current folder", "FFFFFF", "standard error", "Exit status",
          "  0  ", "  1  ", "  2  "}) {
        EXPECT_NE(help.out.find(needle), std::string::npos) << needle;
    }
    EXPECT_EQ(RunCli("convert --game x fighter:0 --help").out, help.out);
    const Outcome version = RunCli("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("qarconv ", 0), 0u);
}

TEST_F(Qarconv, RefusedGameFolderExitsWithTwo) {
    test::TempDir game;
    const fs::path shortExe = game.path() / "DVKT_418.06";
    test::WriteFileBytes(shortExe, std::vector<std::uint8_t>(kGameExecutableSize - 1));
    Outcome outcome = RunCli("convert --game " + Quoted(shortExe) + " fighter:0");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, WarningLine(messages::kWrongVersion, shortExe.string()));

    // A relative path is shown as the absolute path the tool opened.
    outcome = RunCli("convert --game DVKT_418.06 fighter:0", game.path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, WarningLine(messages::kWrongVersion, shortExe.string()));

    outcome = RunCli("convert --game " + Quoted(game.path() / "absent") + " fighter:0");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, WarningLine(messages::kFileUnreadable, (game.path() / "absent").string()));

    // The right executable without palette files: the DEF.PAL path as the engine built it.
    test::TempDir bare;
    CopyParts(bare.path(), {sample::kSampleExecutableName});
    outcome = RunCli("convert --game " + Quoted(bare.path() / sample::kSampleExecutableName) + " fighter:0");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, WarningLine(messages::kPaletteUnreadable, bare.folder() + "/DATA/DEF.PAL"));
}

TEST_F(Qarconv, MissingFirstSheetWarnsGoesOnAndExitsWithOne) {
    test::TempDir game;
    CopyParts(game.path(), {sample::kSampleExecutableName, "DATA/DEF.PAL", "DATA/FRONT.PAL", "DATA/OBJ2/P00.GRC"});
    test::TempDir out;
    const Outcome outcome = RunCli("convert --game " + Quoted(game.path() / sample::kSampleExecutableName) + " --out " +
                                   Quoted(out.path()) + " fighter:0");
    EXPECT_EQ(outcome.status, 1);
    const std::string root = game.folder();
    EXPECT_EQ(outcome.err, WarningLine(messages::kFileNotFound, root + "/DATA/OBJ/P00.GRC") + "fighter:0 (0001/0002) " +
                               root + "/DATA/OBJ2/P00.GRC\n");
    EXPECT_TRUE(fs::exists(out.path() / "P00_B000.BMP"));
    EXPECT_FALSE(fs::exists(out.path() / "P00_A000.BMP"));
}

TEST_F(Qarconv, FullFighterExitsCleanlyIntoACreatedFolder) {
    test::TempDir work;
    const Outcome outcome = RunCli(
        "convert --background 00ff80 --game " + Quoted(Executable()) + " fighter:10 --out=made/deep", work.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string root = Disc().string() + "/";
    EXPECT_EQ(outcome.err, "fighter:10 (0000/0002) " + root + "/DATA/OBJ/P0A.GRC\n" + "fighter:10 (0001/0002) " + root +
                               "/DATA/OBJ2/P0A.GRC\n");
    const sample::DrawnSheet first = sample::SampleFighterSheet(10, sample::kObjSheet);
    EXPECT_TRUE(fs::exists(work.path() / "made" / "deep" / (first.prefix + "000.BMP")));

    // Without --out the files go to the current folder; "#RRGGBB" is taken too.
    const Outcome here =
        RunCli("convert --game " + Quoted(Executable()) + " --background '#102030' fighter:10", work.path() / "made");
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_TRUE(fs::exists(work.path() / "made" / (first.prefix + "000.BMP")));
}

TEST_F(Qarconv, OutputFolderThatCannotBeUsedExitsWithTwo) {
    test::TempDir work;
    test::WriteFileBytes(work.path() / "plain-file", {1});
    const std::string game = "convert --game " + Quoted(Executable()) + " fighter:0 --out ";
    Outcome outcome = RunCli(game + Quoted(work.path() / "plain-file"));
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "qarconv: cannot create the output folder " + (work.path() / "plain-file").string() + "\n");
    // OutputFolder holds 259 characters with its separator.
    const fs::path tooLong = work.path() / std::string(256 - work.folder().size(), 'o') / "pp";
    outcome = RunCli(game + Quoted(tooLong));
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("passes 259 characters"), std::string::npos) << outcome.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 2) << "no BMP written";
}

TEST_F(Qarconv, BackgroundIsWhatTranslucentPicturesAreFlattenedOnto) {
    // One gallery picture, whose alpha runs over 0-255; the job then misses the
    // second file, which is its own warning.
    test::TempDir game;
    CopyParts(game.path(), {sample::kSampleExecutableName, "DATA/DEF.PAL", "DATA/FRONT.PAL"});
    const sample::CatalogueFile& file = sample::GalleryCatalogue().at(0);
    ASSERT_EQ(sample::WriteCatalogueFile(game.path(), file), 0);
    const std::vector<sample::DrawnPicture> drawn = sample::DrawnPictures(file);
    ASSERT_EQ(drawn.size(), 1u);
    const sample::DrawnPicture& picture = drawn[0];
    ASSERT_EQ(picture.layout, PixelLayout::TrueColour);
    const std::string name = file.prefix + ".BMP";

    struct Case {
        const char* option;
        Rgb background;
    };
    for (const Case& c : {Case{"", Rgb{0xFF, 0xFF, 0xFF}}, Case{"--background 102030", Rgb{0x10, 0x20, 0x30}},
                          Case{"--background=#A0b0C0", Rgb{0xA0, 0xB0, 0xC0}}}) {
        SCOPED_TRACE(c.option);
        test::TempDir out;
        const Outcome outcome = RunCli("convert --game " + Quoted(game.path() / sample::kSampleExecutableName) + " " +
                                       c.option + " --out " + Quoted(out.path()) + " gallery");
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        bool ok = false;
        const std::vector<std::uint8_t> rgb = test::MagickRgb(out.path() / name, ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(rgb.size(), 3u * static_cast<std::size_t>(picture.width) * picture.height);
        // s x a + g x (255 - a), divided by 255 with the remainder dropped.
        const std::uint8_t background[3] = {c.background.red, c.background.green, c.background.blue};
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
            const unsigned alpha = picture.pixels[4 * p + 3];
            for (std::size_t channel = 0; channel < 3; ++channel) {
                const unsigned blended =
                    (picture.pixels[4 * p + channel] * alpha + background[channel] * (255 - alpha)) / 255;
                if (rgb[3 * p + channel] != blended) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(Qarconv, TerminalGetsOneRewrittenLine) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no /usr/bin/script to give the converter a terminal";
    test::TempDir out;
    // script(1) runs the converter on a pseudo-terminal and copies what it shows.
    const std::string inner = std::string("'") + QAR_CLI_PATH + "' convert --game " + Quoted(Executable()) + " --out " +
                              Quoted(out.path()) + " fighter:3";
    bool ok = false;
    const std::vector<std::uint8_t> shown = test::RunForOutput("/usr/bin/script -qec \"" + inner + "\" /dev/null", ok);
    ASSERT_TRUE(ok);
    const std::string text(shown.begin(), shown.end());
    const std::string root = Disc().string() + "/";
    EXPECT_EQ(text, "fighter:3 (----/----)\r\x1b[Kfighter:3 (0000/0002) " + root + "/DATA/OBJ/P03.GRC\r\x1b[K" +
                        "fighter:3 (0001/0002) " + root + "/DATA/OBJ2/P03.GRC\r\n");
}

TEST_F(Qarconv, SampleDiscCommandPrintsTheExecutable) {
    test::TempDir work;
    const Outcome outcome = RunCli("sample-disc disc", work.path());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const fs::path executable = work.path() / "disc" / sample::kSampleExecutableName;
    EXPECT_EQ(outcome.out, executable.string() + "\n");
    EXPECT_EQ(fs::file_size(executable), std::uintmax_t{kGameExecutableSize});
    EXPECT_TRUE(fs::exists(work.path() / "disc" / "DATA" / "OBJ2" / "P2F.GRC"));
}

// The round trip that no decoder can fake: the frames the sample disc was
// drawn from come back out of the converter's BMP files, as ImageMagick reads them.
TEST_F(Qarconv, FightersComeBackAsDrawnThroughImageMagick) {
    test::TempDir out;
    const Outcome outcome =
        RunCli("convert --game " + Quoted(Executable()) + " --out " + Quoted(out.path()) + " fighters");
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    // Later sheets replace the files of earlier ones with the same name: fighter
    // 47's OBJ sheet has row 25's size and comes out as P19_A, over fighter 25's.
    struct Expected {
        const sample::DrawnFrame* frame;
        std::string source;
    };
    std::vector<sample::DrawnSheet> sheets;
    for (int fighter = 0; fighter < kFighterCount; ++fighter) {
        sheets.push_back(sample::SampleFighterSheet(fighter, sample::kObjSheet));
        sheets.push_back(sample::SampleFighterSheet(fighter, sample::kObj2Sheet));
    }
    std::map<std::string, Expected> expected;
    for (const sample::DrawnSheet& sheet : sheets) {
        for (const sample::DrawnFrame& frame : sheet.frames) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%03X.BMP", sheet.prefix.c_str(), frame.number);
            expected[name] = Expected{&frame, sheet.path};
        }
    }
    EXPECT_EQ(sheets[2 * 47].prefix, "P19_A");
    bool fighter47Shows = false;
    for (const auto& [name, what] : expected) fighter47Shows |= what.source == "DATA/OBJ/P2F.GRC";
    EXPECT_TRUE(fighter47Shows);

    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out.path())) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    std::vector<std::string> names;
    for (const auto& [name, what] : expected) names.push_back(name);
    ASSERT_EQ(written, names);

    // One ImageMagick call for the sizes and depths, one for every file's
    // pixels, in name order.
    std::string files;
    for (const std::string& name : names) files += " " + Quoted(out.path() / name);
    bool ok = false;
    const std::vector<std::uint8_t> sizes =
        test::RunForOutput("/usr/bin/identify -format '%f %w %h %z\\n'" + files + " 2>/dev/null", ok);
    ASSERT_TRUE(ok);
    const std::vector<std::uint8_t> rgb =
        test::RunForOutput("/usr/bin/convert" + files + " -depth 8 rgb:- 2>/dev/null", ok);
    ASSERT_TRUE(ok);

    std::istringstream lines(std::string(sizes.begin(), sizes.end()));
    std::size_t at = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name + " from " + expected[name].source);
        const sample::DrawnFrame& frame = *expected[name].frame;
        std::string file;
        int width = 0, height = 0, depth = 0;
        ASSERT_TRUE(lines >> file >> width >> height >> depth);
        EXPECT_EQ(file, name);
        ASSERT_EQ(width, frame.width);
        ASSERT_EQ(height, frame.height);
        EXPECT_EQ(depth, 4) << "16 opaque colours make a 4-bit file";
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        ASSERT_LE(at + 3 * pixels, rgb.size());
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < pixels; ++p) {
            const auto& colour = frame.colours[frame.indices[p]];
            if (rgb[at + 3 * p] != colour[2] || rgb[at + 3 * p + 1] != colour[1] || rgb[at + 3 * p + 2] != colour[0]) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << "pixels differ from the drawn frame";
        at += 3 * pixels;
    }
    EXPECT_EQ(at, rgb.size());
}

}  // namespace
}  // namespace qar

#else

TEST(Qarconv, RunsOnlyOnPosix) {
    GTEST_SKIP() << "the converter's behaviour is compared under Wine by a script";
}

#endif
