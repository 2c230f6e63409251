// The command-line converter as a user runs it: exit statuses, messages,
// progress lines, and the BMP files it writes for the sample disc's fighters,
// read back by ImageMagick and compared with the frames the disc was drawn from.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game_folder.h"
#include "engine/messages.h"
#include "qar_version.h"
#include "sampledisc/sample_catalogue.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"
#include "tests/output/image_magick.h"
#include "tests/support/cli_run.h"
#include "tests/support/sample_suite.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

namespace fs = std::filesystem;

using test::CliOutcome;
using test::FilesBelow;
using test::Quoted;
using test::RunCli;
using test::TreeBelow;

// A fixed engine message as the converter prints it in English.
std::string MessageLine(const char* label, const char* message, const std::string& path) {
    // EnglishText may give a null pointer for a message it has no translation of. The placeholder
    // keeps null out of the string concatenation, and the comparison then fails with readable
    // text.
    const char* english = messages::EnglishText(message);
    return std::string("qarconv: ") + label + ": " + (english != nullptr ? english : "(no English text)") + ": " +
           path + "\n";
}
std::string WarningLine(const char* message, const std::string& path) {
    return MessageLine("warning", message, path);
}
std::string ErrorLine(const char* message, const std::string& path) {
    return MessageLine("error", message, path);
}

// The closing summary, "qarconv: N files written (X.Y MB), W warnings, S.S s",
// split from what came before it.
struct Summary {
    // Read the other fields when this is true: megabytes and warnings are filled straight by the
    // scan in SplitSummary, so they can hold values from a line that was then refused.
    bool found = false;
    std::string before;  // standard error up to the summary
    std::uint64_t files = 0;
    double megabytes = 0;
    int warnings = 0;
};
Summary SplitSummary(const std::string& err) {
    Summary summary;
    // Warnings and errors start with the same prefix, so the last occurrence is the one that opens
    // the final line. The search position falls back to 0 for an empty text, because size() - 1
    // would wrap around.
    const std::size_t start = err.rfind("qarconv: ", err.empty() ? 0 : err.size() - 1);
    if (start == std::string::npos || err.empty() || err.back() != '\n') return summary;
    const std::string last = err.substr(start);
    unsigned long long files = 0;
    char filesNoun[16] = "";
    char warningsNoun[16] = "";
    double seconds = 0;
    int used = 0;
    // The widths of 15 leave room for the terminating zero in the 16-byte arrays. %n is not
    // counted among the 6 conversions and is reached after the closing " s" has matched; until
    // then used stays 0. Comparing it with the length therefore refuses both a line cut off after
    // the seconds and one with more text behind them.
    if (std::sscanf(last.c_str(), "qarconv: %llu %15s written (%lf MB), %d %15[^,], %lf s\n%n", &files, filesNoun,
                    &summary.megabytes, &summary.warnings, warningsNoun, &seconds, &used) != 6 ||
        static_cast<std::size_t>(used) != last.size()) {
        return summary;
    }
    // The nouns must agree with their counts: "1 file" and "1 warning", but "0 files" and "2
    // warnings". A wrong plural leaves found false, so the tests that ask for a summary notice it.
    const bool one = files == 1;
    if (std::string(filesNoun) != (one ? "file" : "files")) return summary;
    if (std::string(warningsNoun) != (summary.warnings == 1 ? "warning" : "warnings")) return summary;
    summary.files = files;
    summary.found = true;
    summary.before = err.substr(0, start);
    return summary;
}

// Standard error without its summary line, which must be there.
std::string BeforeSummary(const std::string& err) {
    // EXPECT is used because a function that returns a value cannot hold an ASSERT. Without a
    // summary the returned text is empty, so a caller that expects progress or warning lines fails
    // as well.
    const Summary summary = SplitSummary(err);
    EXPECT_TRUE(summary.found) << err;
    return summary.before;
}

// The fighters of the sample disc, written once for the suite.
class Qarconv : public test::SampleFightersSuite {
protected:
    static fs::path Executable() { return Disc() / sample::kSampleExecutableName; }
    // A game folder holding only the named files of the sample disc.
    static void CopyParts(const fs::path& to, const std::vector<std::string>& parts) {
        for (const std::string& part : parts) {
            fs::create_directories((to / part).parent_path());
            fs::copy_file(Disc() / part, to / part);
        }
    }
    static void ExpectFightersAsDrawn(bool tree);
};

TEST_F(Qarconv, BadUsageExitsWithTwo) {
    // The path is a good one, so where a case carries it the refusal must come from the arguments
    // beside it: fighter:48 is one past the last fighter, 1234567 has a digit too many, and
    // --format=PNG shows that the value's case matters.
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
        "convert" + game + " --layout deep fighter:0",
        "convert" + game + " fighter:0 --layout",
        "convert" + game + " --format gif fighter:0",
        "convert" + game + " --format=PNG fighter:0",
        "convert" + game + " fighter:0 --format",
        "list" + game + " --format jpeg all",
        "list" + game,
        "list fighter:0",
        "convert" + game + " --jobs 0 fighter:0",
        "convert" + game + " --jobs x fighter:0",
        "convert" + game + " --jobs=-1 fighter:0",
        "convert" + game + " --jobs 257 fighter:0",
        "convert" + game + " fighter:0 --jobs",
        "sample-disc",
        "sample-disc a b",
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        const CliOutcome outcome = RunCli(arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("qarconv: "), std::string::npos);
        EXPECT_NE(outcome.err.find("--help"), std::string::npos);
        // Standard output is where sample-disc and list put their results, so a refused call must
        // leave it empty and tell its message on standard error.
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(Qarconv, HelpTellsJobsOptionsExitCodesAndWhereFilesGo) {
    const CliOutcome help = RunCli("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* needle : {"convert --game PATH [-o|--out DIR] [-f|--format bmp|png]",
                               "[--png-compression fast|best] [--background RRGGBB]",
                               "[--layout flat|tree] [-j|--jobs N] [--loops N]",
                               "[--fade SECONDS] [--sheets] [--opaque-sprites] [--catalogue]",
                               "[-q|--quiet] JOB...",
                               "index.html",
                               "list --game PATH",
                               "It does not apply to\n                          PNG output.",
                               "sample-disc DIR",
                               "fighter:N",
                               "fighter:N-M",
                               "fighters",
                               "gallery",
                               "other",
                               "voice",
                               "all",
                               "sounds",
                               "--out DIR",
                               "current folder",
                               "FFFFFF",
                               "--jobs N",
                               "--sheets",
                               "spriteSourceSize",
                               "standard error",
                               "Exit status",
                               "  0  ",
                               "  1  ",
                               "  2  "}) {
        EXPECT_NE(help.out.find(needle), std::string::npos) << needle;
    }
    EXPECT_EQ(RunCli("convert --game x fighter:0 --help").out, help.out);
}

// --version tells the project's version and, built from a git checkout, the
// commit git itself names for the source tree (whether the tree had changes
// then is told by the build_commit cases below, since a file edited after the
// build would make this binary look stale).
TEST_F(Qarconv, VersionTellsTheProjectsVersionAndTheCheckoutsCommit) {
    const CliOutcome version = RunCli("--version");
    EXPECT_EQ(version.status, 0);
    const std::string source = Quoted(QAR_SOURCE_DIR);
    const CliOutcome commit =
        test::RunShell("test -e " + source + "/.git && git -C " + source + " rev-parse --short=12 HEAD");
    if (commit.status != 0) {
        EXPECT_EQ(version.out, "qarconv " QAR_VERSION_TEXT "\n");
        return;
    }
    const std::string told = "qarconv " QAR_VERSION_TEXT " (commit " + commit.out.substr(0, commit.out.find('\n'));
    EXPECT_TRUE(version.out == told + ")\n" || version.out == told + "-dirty)\n") << version.out;
}

// cmake/build_commit.cmake, which the build runs for --version: the commit of
// a clean checkout, "-dirty" once a tracked file changes (an untracked file is
// no change), and nothing for a tree that is no checkout.
TEST_F(Qarconv, BuildCommitTellsTheCheckoutsCommitAndItsChanges) {
    test::TempDir tree;
    const std::string folder = Quoted(tree.path());
    const std::string header = Quoted(tree.path() / "build_commit.h");
    const std::string write = "cmake -DSOURCE_DIR=" + folder + " -DOUTPUT=" + header + " -P " +
                              Quoted(fs::path(QAR_SOURCE_DIR) / "cmake" / "build_commit.cmake") + " && sed -n " +
                              "'s/^#define QAR_BUILD_COMMIT \"\\(.*\\)\"$/\\1/p' " + header;
    const std::string git = "git -C " + folder + " -c user.name=q -c user.email=q@q ";
    struct Case {
        const char* name;
        std::string before;  // the shell line that shapes the tree first
        bool commit;         // whether the header names HEAD
        const char* suffix;  // after the commit
    };
    const Case cases[] = {
        {"no checkout", "true", false, ""},
        {"a clean checkout",
         git + "init -q && echo a >" + folder + "/a && " + git + "add a && " + git + "commit -q -m a", true, ""},
        {"an untracked file", "echo b >" + folder + "/b", true, ""},
        {"a changed tracked file", "echo c >>" + folder + "/a", true, "-dirty"},
    };
    for (const Case& c : cases) {
        const CliOutcome shaped = test::RunShell(c.before);
        ASSERT_EQ(shaped.status, 0) << c.name << ": " << shaped.err;
        const CliOutcome written = test::RunShell(write);
        ASSERT_EQ(written.status, 0) << c.name << ": " << written.err;
        std::string expected;
        if (c.commit) {
            const CliOutcome head = test::RunShell(git + "rev-parse --short=12 HEAD");
            expected = head.out.substr(0, head.out.find('\n')) + c.suffix;
        }
        EXPECT_EQ(written.out, expected + "\n") << c.name;
    }
}

TEST_F(Qarconv, RefusedGameFolderExitsWithTwo) {
    test::TempDir game;
    const fs::path shortExe = game.path() / "DVKT_418.06";
    // A file of zeros one byte short of the expected size, the nearest miss in length. It exists
    // and can be read, so the answer is the wrong-version message and not the unreadable-file one
    // tested further down.
    test::WriteFileBytes(shortExe, std::vector<std::uint8_t>(kGameExecutableSize - 1));
    CliOutcome outcome = RunCli("convert --game " + Quoted(shortExe) + " fighter:0");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, ErrorLine(messages::kWrongVersion, shortExe.string()));

    // A relative path is shown as the absolute path the tool opened.
    outcome = RunCli("convert --game DVKT_418.06 fighter:0", {.folder = game.path()});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, ErrorLine(messages::kWrongVersion, shortExe.string()));

    outcome = RunCli("convert --game " + Quoted(game.path() / "absent") + " fighter:0");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, ErrorLine(messages::kFileUnreadable, (game.path() / "absent").string()));

    // The right executable without palette files: the DEF.PAL path as the engine built it.
    test::TempDir bare;
    // With the executable accepted, the next thing the converter needs is DEF.PAL, so this reaches
    // the palette error. folder() ends in a separator, which is why the expected path is joined
    // without one.
    CopyParts(bare.path(), {sample::kSampleExecutableName});
    outcome = RunCli("convert --game " + Quoted(bare.path() / sample::kSampleExecutableName) + " fighter:0");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, ErrorLine(messages::kPaletteUnreadable, bare.folder() + "DATA/DEF.PAL"));
}

TEST_F(Qarconv, MissingFirstSheetWarnsGoesOnAndExitsWithOne) {
    test::TempDir game;
    // The fighter's OBJ sheet is left out on purpose while its OBJ2 sheet and the palettes are
    // there, so one of the two steps fails and the other can still succeed.
    CopyParts(game.path(), {sample::kSampleExecutableName, "DATA/DEF.PAL", "DATA/FRONT.PAL", "DATA/OBJ2/P00.GRC"});
    test::TempDir out;
    const CliOutcome outcome = RunCli("convert --game " + Quoted(game.path() / sample::kSampleExecutableName) +
                                      " --out " + Quoted(out.path()) + " fighter:0");
    EXPECT_EQ(outcome.status, 1);
    const std::string root = game.folder();
    // The warning stands where the first sheet's progress line would have been, and the second
    // sheet keeps its number 0001 of 0002: a missing file does not shift the count.
    EXPECT_EQ(BeforeSummary(outcome.err), WarningLine(messages::kFileNotFound, root + "DATA/OBJ/P00.GRC") +
                                              "fighter:0 (0001/0002) " + root + "DATA/OBJ2/P00.GRC\n");
    EXPECT_EQ(SplitSummary(outcome.err).warnings, 1);
    // The B pictures come from the OBJ2 sheet and the A pictures from the missing OBJ one, so the
    // pair shows that the work went on after the warning and that nothing was written for the lost
    // sheet.
    EXPECT_TRUE(fs::exists(out.path() / "P00_B000.BMP"));
    EXPECT_FALSE(fs::exists(out.path() / "P00_A000.BMP"));
}

TEST_F(Qarconv, FullFighterExitsCleanlyIntoACreatedFolder) {
    test::TempDir work;
    const CliOutcome outcome =
        RunCli("convert --background 00ff80 --game " + Quoted(Executable()) + " fighter:10 --out=made/deep",
               {.folder = work.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string root = Disc().string() + "/";
    // Sheet names carry the fighter's number in hexadecimal, so fighter 10 reads P0A.GRC. Output
    // is not a terminal here, so each step has its own line, counted from 0000.
    EXPECT_EQ(BeforeSummary(outcome.err), "fighter:10 (0000/0002) " + root + "DATA/OBJ/P0A.GRC\n" +
                                              "fighter:10 (0001/0002) " + root + "DATA/OBJ2/P0A.GRC\n");
    // The picture prefix is taken from the drawn sheet and not built from the fighter's number,
    // since the two can disagree: fighter 47's OBJ pictures are named P19_A.
    const sample::DrawnSheet first = sample::SampleFighterSheet(10, sample::kObjSheet);
    EXPECT_TRUE(fs::exists(work.path() / "made" / "deep" / (first.prefix + "000.BMP")));

    // Without --out the files go to the current folder; "#RRGGBB" is taken too.
    const CliOutcome here = RunCli("convert --game " + Quoted(Executable()) + " --background '#102030' fighter:10",
                                   {.folder = work.path() / "made"});
    EXPECT_EQ(here.status, 0) << here.err;
    // The first run wrote into made/deep, so a picture directly in made must come from the second
    // run. The colour is quoted in the command because a shell takes a bare # at the start of a
    // word for a comment.
    EXPECT_TRUE(fs::exists(work.path() / "made" / (first.prefix + "000.BMP")));
}

TEST_F(Qarconv, OutputFolderThatCannotBeUsedExitsWithTwo) {
    test::TempDir work;
    test::WriteFileBytes(work.path() / "plain-file", {1});
    const std::string game = "convert --game " + Quoted(Executable()) + " fighter:0 --out ";
    CliOutcome outcome = RunCli(game + Quoted(work.path() / "plain-file"));
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, ErrorLine(messages::kOutputFolderNotAFolder, (work.path() / "plain-file").string()));
    // The folder with its separator leaves room for the longest name, 16
    // characters, within the 255 of an output path: 239 pass, 240 do not,
    // and the refused folder is not made.
    const std::size_t room = 239 - work.folder().size();
    const fs::path longest = work.path() / std::string(room - 4, 'o') / "pp";
    outcome = RunCli(game + Quoted(longest));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    fs::remove_all(work.path() / std::string(room - 4, 'o'));
    const fs::path tooLong = work.path() / std::string(room - 3, 'o') / "pp";
    outcome = RunCli(game + Quoted(tooLong));
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, ErrorLine(messages::kOutputFolderTooLong, tooLong.string() + "/"));
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1) << "nothing created";
}

TEST_F(Qarconv, RefusalSpeaksTheUsersLanguage) {
    test::TempDir game;
    const fs::path shortExe = game.path() / "DVKT_418.06";
    test::WriteFileBytes(shortExe, std::vector<std::uint8_t>(kGameExecutableSize - 1));
    const std::string english = ErrorLine(messages::kWrongVersion, shortExe.string());
    const std::string japanese = "qarconv: エラー: バージョンが違います: " + shortExe.string() + "\n";
    // The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides.
    struct Case {
        const char* locale;
        const std::string& expected;
    };
    for (const Case& c :
         {Case{"LANG=C.UTF-8", english}, Case{"LANG=ja_JP.UTF-8", japanese}, Case{"", english},
          Case{"LC_ALL=ja_JP.UTF-8 LANG=C.UTF-8", japanese}, Case{"LC_MESSAGES=C LANG=ja_JP.UTF-8", english},
          Case{"LC_ALL= LC_MESSAGES=ja_JP.UTF-8 LANG=C", japanese}}) {
        SCOPED_TRACE(c.locale);
        const CliOutcome outcome =
            RunCli("convert --game " + Quoted(shortExe) + " fighter:0", {.folder = game.path(), .locale = c.locale});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, c.expected);
    }
    std::string withoutPath = english;
    withoutPath.erase(withoutPath.find(shortExe.string()), shortExe.string().size());
    for (const char c : withoutPath) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << withoutPath;
}

TEST_F(Qarconv, QuietPrintsOnlyWarnings) {
    test::TempDir out;
    for (const char* option : {"-q", "--quiet"}) {
        SCOPED_TRACE(option);
        const CliOutcome clean = RunCli("convert " + std::string(option) + " --game " + Quoted(Executable()) +
                                        " --out " + Quoted(out.path()) + " fighter:1");
        EXPECT_EQ(clean.status, 0);
        // Quiet drops the closing summary along with the progress lines, so a clean run prints
        // nothing at all.
        EXPECT_EQ(clean.err, "");
        EXPECT_EQ(clean.out, "");
        EXPECT_FALSE(FilesBelow(out.path()).empty());
    }
    test::TempDir game;
    CopyParts(game.path(), {sample::kSampleExecutableName, "DATA/DEF.PAL", "DATA/FRONT.PAL", "DATA/OBJ2/P00.GRC"});
    const CliOutcome warned = RunCli("convert --quiet --game " + Quoted(game.path() / sample::kSampleExecutableName) +
                                     " --out " + Quoted(out.path()) + " fighter:0");
    EXPECT_EQ(warned.status, 1);
    // Compared whole, without BeforeSummary, because a quiet run has no summary to split off. The
    // warning must be the entire output.
    EXPECT_EQ(warned.err, WarningLine(messages::kFileNotFound, game.folder() + "DATA/OBJ/P00.GRC"));
    // The option is a plain switch, and giving it a value is bad usage even though the rest of the
    // command is valid.
    EXPECT_EQ(RunCli("convert --quiet=yes --game " + Quoted(Executable()) + " fighter:1").status, 2);
}

TEST_F(Qarconv, SummaryTellsWhatIsOnDisk) {
    test::TempDir out;
    // The tree replaces no file, so every file written is on disk.
    const CliOutcome outcome = RunCli("convert --game " + Quoted(Executable()) + " --out " + Quoted(out.path()) +
                                      " --layout tree fighter:20-29");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const Summary summary = SplitSummary(outcome.err);
    ASSERT_TRUE(summary.found) << outcome.err;
    std::uintmax_t bytes = 0;
    const std::vector<std::string> files = FilesBelow(out.path());
    for (const std::string& file : files) bytes += fs::file_size(out.path() / file);
    EXPECT_EQ(summary.files, files.size());
    // A megabyte is 1,000,000 bytes here and the summary prints one decimal, so rounding may move
    // the figure by up to 0.05: 12,340,000 bytes are 12.34 and print as 12.3, which is 0.04 off.
    // The tiny addend allows for floating-point error at the limit.
    EXPECT_NEAR(summary.megabytes, static_cast<double>(bytes) / 1e6, 0.05 + 1e-9);
    EXPECT_GT(summary.megabytes, 0.0);
    EXPECT_EQ(summary.warnings, 0);

    // A file that cannot be created is a warning, not a file written.
    test::TempDir blocked;
    const sample::DrawnSheet sheet = sample::SampleFighterSheet(0, sample::kObjSheet);
    // A folder with the name of the first picture makes creating that file fail, whatever rights
    // the user running the test has.
    fs::create_directories(blocked.path() / (sheet.prefix + "000.BMP"));
    const CliOutcome warned =
        RunCli("convert --game " + Quoted(Executable()) + " --out " + Quoted(blocked.path()) + " fighter:0");
    EXPECT_EQ(warned.status, 1);
    const Summary partial = SplitSummary(warned.err);
    ASSERT_TRUE(partial.found) << warned.err;
    EXPECT_EQ(partial.warnings, 1);
    // The count must match the files really there: the blocked picture is left out of both sides,
    // and the fighter's other pictures are still written.
    EXPECT_EQ(partial.files, FilesBelow(blocked.path()).size());
    EXPECT_GT(partial.files, 0u);
}

TEST_F(Qarconv, FighterRangeIsItsFightersInOrder) {
    struct Case {
        const char* range;
        const char* fighters;
    };
    // A range of one fighter is allowed, and 046 is read as decimal 46; taken as octal it would be
    // 38.
    for (const Case& c : {Case{"fighter:24-26", "fighter:24 fighter:25 fighter:26"}, Case{"fighter:7-7", "fighter:7"},
                          Case{"fighter:046-47", "fighter:46 fighter:47"}}) {
        SCOPED_TRACE(c.range);
        test::TempDir byRange;
        test::TempDir byList;
        const std::string game = "convert --game " + Quoted(Executable()) + " --out ";
        const CliOutcome range = RunCli(game + Quoted(byRange.path()) + " " + c.range);
        const CliOutcome list = RunCli(game + Quoted(byList.path()) + " " + c.fighters);
        ASSERT_EQ(range.status, 0) << range.err;
        ASSERT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(BeforeSummary(range.err), BeforeSummary(list.err));
        // Guards the comparison below it, which two empty folders would pass.
        EXPECT_FALSE(TreeBelow(byRange.path()).empty());
        EXPECT_EQ(TreeBelow(byRange.path()), TreeBelow(byList.path()));
    }
}

TEST_F(Qarconv, BadFighterNamesTheRangeAndTheJobs) {
    for (const char* job : {"fighter:48", "fighter:5-3", "fighter:x", "fighter:0-48", "fighter:3-", "fighter:-3",
                            "fighter:1-2-3", "fighter:", "dancers"}) {
        SCOPED_TRACE(job);
        const CliOutcome outcome = RunCli("convert --game " + Quoted(Executable()) + " " + job);
        EXPECT_EQ(outcome.status, 2);
        // The message must repeat the job as it was typed, besides naming the valid range and the
        // jobs there are.
        for (const char* needle : {job, "0 to 47", "fighter:N-M", "fighters", "gallery", "other", "voice", "all"}) {
            EXPECT_NE(outcome.err.find(needle), std::string::npos) << needle << " in " << outcome.err;
        }
    }
}

// Each job of `all` in its own folder holds just what the job writes alone.
TEST_F(Qarconv, TreeLayoutGivesEachJobItsFolder) {
    // The suite's shared disc holds the fighters' files, while `all` also needs those of the other
    // jobs, so this test copies the whole disc.
    test::TempDir disc;
    ASSERT_EQ(test::CopySampleDisc(disc.path()), 0);
    const std::string game = "convert --game " + Quoted(disc.path() / sample::kSampleExecutableName) + " --out ";
    test::TempDir all;
    const CliOutcome outcome = RunCli(game + Quoted(all.path()) + " --layout=tree all");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(all.path())) top.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted before
    // comparing. The equality also refuses a fifth entry beside the four job folders.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"fighters", "gallery", "other", "voice"}));

    struct Alone {
        const char* job;
        const char* folder;  // below --out of the run alone
        const char* inAll;   // below --out of `all`
    };
    // The first three jobs run flat, straight into their output folder. The fighters must run in
    // the tree layout even alone, because flat output lets one fighter's pictures replace
    // another's, and their folder is then one level down.
    for (const Alone& alone : {Alone{"gallery", "", "gallery"}, Alone{"other", "", "other"},
                               Alone{"voice", "", "voice"}, Alone{"fighters --layout tree", "fighters", "fighters"}}) {
        SCOPED_TRACE(alone.job);
        test::TempDir out;
        ASSERT_EQ(RunCli(game + Quoted(out.path()) + " " + alone.job).status, 0);
        const auto expected = TreeBelow(out.path() / alone.folder);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(TreeBelow(all.path() / alone.inAll), expected);
    }
    std::vector<std::string> fighterFolders;
    for (const auto& entry : fs::directory_iterator(all.path() / "fighters")) {
        fighterFolders.push_back(entry.path().filename().string());
    }
    std::sort(fighterFolders.begin(), fighterFolders.end());
    // The folders are numbered in decimal with two digits, so sorting them as text is also sorting
    // them by number, and the first and last names show both ends of the range.
    ASSERT_EQ(fighterFolders.size(), std::size_t{kFighterCount});
    EXPECT_EQ(fighterFolders.front(), "00");
    EXPECT_EQ(fighterFolders.back(), "47");
}

TEST_F(Qarconv, BackgroundIsWhatTranslucentPicturesAreFlattenedOnto) {
    // One gallery picture, whose alpha runs over 0-255; the job then misses the
    // second file, which is its own warning.
    test::TempDir game;
    CopyParts(game.path(), {sample::kSampleExecutableName, "DATA/DEF.PAL", "DATA/FRONT.PAL"});
    const sample::CatalogueFile& file = sample::GalleryCatalogue().at(0);
    ASSERT_EQ(sample::WriteCatalogueFile(game.path(), file), 0);
    const std::vector<sample::DrawnPicture> drawn = sample::DrawnPictures(file);
    // A file with a single picture gives a name without a frame number, which is what the expected
    // name below relies on.
    ASSERT_EQ(drawn.size(), 1u);
    const sample::DrawnPicture& picture = drawn[0];
    ASSERT_EQ(picture.layout, PixelLayout::TrueColour);
    const std::string name = file.prefix + ".BMP";

    struct Case {
        const char* option;
        Rgb background;
    };
    // White is what applies when the option is absent. The other cases cover a value as a separate
    // word and one after "=", with and without #, and hexadecimal digits in mixed case.
    for (const Case& c : {Case{"", Rgb{0xFF, 0xFF, 0xFF}}, Case{"--background 102030", Rgb{0x10, 0x20, 0x30}},
                          Case{"--background=#A0b0C0", Rgb{0xA0, 0xB0, 0xC0}}}) {
        SCOPED_TRACE(c.option);
        test::TempDir out;
        const CliOutcome outcome = RunCli("convert --game " + Quoted(game.path() / sample::kSampleExecutableName) +
                                          " " + c.option + " --out " + Quoted(out.path()) + " gallery");
        // The status is 1 even though the picture is good, because the gallery job goes on to a
        // file this small game folder does not hold.
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        bool ok = false;
        const std::vector<std::uint8_t> rgb = test::MagickRgb(out.path() / name, ok);
        ASSERT_TRUE(ok);
        // Three bytes for each pixel, checked before the loop because the loop uses the same index
        // for the drawn picture's four-byte pixels.
        ASSERT_EQ(rgb.size(), 3u * static_cast<std::size_t>(picture.width) * picture.height);
        // s x a + g x (255 - a), divided by 255 with the remainder dropped.
        const std::uint8_t background[3] = {c.background.red, c.background.green, c.background.blue};
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
            const unsigned alpha = picture.pixels[4 * p + 3];
            for (std::size_t channel = 0; channel < 3; ++channel) {
                // With source 200, alpha 128 and background 16 this is (25600 + 2032) / 255 = 108,
                // remainder dropped. Alpha 0 gives the background itself and alpha 255 the source.
                // Another rounding would be off by one in many pixels and be counted as wrong.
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
    const std::string inner =
        test::CliCommand() + " convert --game " + Quoted(Executable()) + " --out " + Quoted(out.path()) + " fighter:3";
    bool ok = false;
    const std::vector<std::uint8_t> shown = test::RunForOutput("/usr/bin/script -qec \"" + inner + "\" /dev/null", ok);
    ASSERT_TRUE(ok);
    const std::string text(shown.begin(), shown.end());
    const std::string root = Disc().string() + "/";
    const std::string progress = "fighter:3 (----/----)\r\x1b[Kfighter:3 (0000/0002) " + root +
                                 "DATA/OBJ/P03.GRC\r\x1b[K" + "fighter:3 (0001/0002) " + root + "DATA/OBJ2/P03.GRC\r\n";
    ASSERT_EQ(text.substr(0, progress.size()), progress);
    // The terminal turns each line feed into CR LF.
    std::string summary = text.substr(progress.size());
    ASSERT_GE(summary.size(), 2u);
    EXPECT_EQ(summary.substr(summary.size() - 2), "\r\n");
    summary.replace(summary.size() - 2, 2, "\n");
    EXPECT_TRUE(SplitSummary(summary).found) << summary;
}

TEST_F(Qarconv, SampleDiscCommandPrintsTheExecutable) {
    test::TempDir work;
    const CliOutcome outcome = RunCli("sample-disc disc", {.folder = work.path()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const fs::path executable = work.path() / "disc" / sample::kSampleExecutableName;
    EXPECT_EQ(outcome.out, executable.string() + "\n");
    EXPECT_EQ(fs::file_size(executable), std::uintmax_t{kGameExecutableSize});
    // 2F is hexadecimal for 47, so this is the last fighter's second sheet.
    EXPECT_TRUE(fs::exists(work.path() / "disc" / "DATA" / "OBJ2" / "P2F.GRC"));
}

// The frames of each sheet that ImageMagick reads as well.
constexpr int kOracleFrames = 16;

// A 4-bit BMP as the format lays it out: the pixel offset at 10, width and
// height at 18 and 22, the depth at 28, 16 colour entries (blue, green, red,
// unused) from 54, rows bottom up, each padded to 4 bytes, the left pixel of
// each byte in its high nibble. The entries must be the frame's colours in
// order and the pixels its indices.
void ExpectDrawnPixels(const std::vector<std::uint8_t>& bmp, const sample::DrawnFrame& frame) {
    // Reads a little-endian field by taking its bytes from the highest address down. The bytes 76
    // 00 00 00 at offset 10 give 0x76, or 118, which is 54 + 64, the end of the colour table. at()
    // throws if a field lies beyond the file.
    auto le = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | bmp.at(at + static_cast<std::size_t>(i));
        return value;
    };
    // 54 bytes of headers and 16 colour entries of 4 bytes: with these present, the fixed offsets
    // read below are inside the file.
    ASSERT_GE(bmp.size(), 54u + 64u);
    ASSERT_EQ(le(28, 2), 4u);
    ASSERT_EQ(static_cast<int>(le(18, 4)), frame.width);
    // The height must be positive, which is what marks a bottom-up BMP. A top-down one stores it
    // negative and fails here, before the rows are looked at.
    ASSERT_EQ(static_cast<int>(le(22, 4)), frame.height);
    for (std::size_t entry = 0; entry < 16; ++entry) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            ASSERT_EQ(bmp[54 + 4 * entry + channel], frame.colours[entry][channel]) << "entry " << entry;
        }
    }
    const std::size_t pixelsAt = le(10, 4);
    const auto width = static_cast<std::size_t>(frame.width);
    // Two pixels share a byte, and the sum rounds up to a multiple of 4: width 20 needs 10 bytes
    // and takes 12. This and the packing below count on an even width.
    const std::size_t rowBytes = (width / 2 + 3) / 4 * 4;
    // An exact size rules out missing and extra bytes, and it keeps the row comparisons below
    // within the file.
    ASSERT_EQ(bmp.size(), pixelsAt + rowBytes * static_cast<std::size_t>(frame.height));
    std::vector<std::uint8_t> drawn(width / 2);
    std::size_t wrong = 0;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* indices = frame.indices.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width / 2; ++x) {
            // The left pixel goes into the high half of the byte: indices 3 and 10 make 0x3A.
            drawn[x] = static_cast<std::uint8_t>(indices[2 * x] << 4 | indices[2 * x + 1]);
        }
        // Frames are stored top row first and the file bottom row first, so with 5 rows the
        // frame's row 0 is the file's row 4. Only the pixel bytes are compared, not the padding
        // after them, and wrong counts rows.
        const std::size_t row = pixelsAt + static_cast<std::size_t>(frame.height - 1 - y) * rowBytes;
        wrong += std::memcmp(bmp.data() + row, drawn.data(), drawn.size()) != 0 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "rows differ from the drawn frame";
}

// The round trip that no decoder can fake: the frames the sample disc was
// drawn from come back out of the converter's BMP files, as ImageMagick reads
// them, in both layouts.
TEST_F(Qarconv, FightersComeBackAsDrawnThroughImageMagick) {
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "--layout tree" : "flat");
        ExpectFightersAsDrawn(tree);
    }
}

void Qarconv::ExpectFightersAsDrawn(bool tree) {
    test::TempDir out;
    const CliOutcome outcome = RunCli("convert --game " + Quoted(Executable()) + " --out " + Quoted(out.path()) +
                                      (tree ? " --layout tree" : "") + " fighters");
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    // Flat, later sheets replace the files of earlier ones with the same name:
    // fighter 47's OBJ sheet has row 25's size and comes out as P19_A, over
    // fighter 25's. In the tree each fighter keeps its own in fighters/NN/.
    struct Expected {
        const sample::DrawnFrame* frame;
        std::string source;
    };
    std::vector<sample::DrawnSheet> sheets;
    // The order matters twice: sheet 2 x N is fighter N's OBJ sheet and the one after it the OBJ2
    // sheet, and the map below is filled in the order the converter writes. The map keeps pointers
    // to these frames, so the list must not change once it is filled.
    for (int fighter = 0; fighter < kFighterCount; ++fighter) {
        sheets.push_back(sample::SampleFighterSheet(fighter, sample::kObjSheet));
        sheets.push_back(sample::SampleFighterSheet(fighter, sample::kObj2Sheet));
    }
    std::map<std::string, Expected> expected;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const sample::DrawnSheet& sheet = sheets[s];
        char folder[32] = "";
        // The folder number is decimal while the prefix inside it is hexadecimal. Dividing by 2
        // turns the position in the list into the fighter: positions 94 and 95 both give 47.
        if (tree) std::snprintf(folder, sizeof folder, "fighters/%02zu/", s / 2);
        for (const sample::DrawnFrame& frame : sheet.frames) {
            char name[48];
            std::snprintf(name, sizeof name, "%s%s%03X.BMP", folder, sheet.prefix.c_str(), frame.number);
            // Assigning replaces an earlier entry of the same name, just as the later picture
            // replaces the earlier file on disk. The source path records which sheet won, since
            // the name alone cannot tell.
            expected[name] = Expected{&frame, sheet.path};
        }
    }
    // 0x19 is 25, so this prefix is the one that makes fighter 47 clash with fighter 25. The
    // checks below would mean little if the sample disc lost this clash.
    EXPECT_EQ(sheets[2 * 47].prefix, "P19_A");
    // Fighter 47's sheet is whole in both; fighter 25's only in the tree.
    const auto framesFrom = [&](const sample::DrawnSheet& sheet) {
        std::size_t frames = 0;
        for (const auto& [name, what] : expected) frames += what.source == sheet.path ? 1 : 0;
        return frames;
    };
    const sample::DrawnSheet& sheet25 = sheets[2 * 25];
    const sample::DrawnSheet& sheet47 = sheets[2 * 47];
    EXPECT_EQ(framesFrom(sheet47), sheet47.frames.size());
    if (tree) {
        EXPECT_EQ(framesFrom(sheet25), sheet25.frames.size());
    } else {
        EXPECT_LT(framesFrom(sheet25), sheet25.frames.size());
    }

    const std::vector<std::string> written = FilesBelow(out.path());
    std::vector<std::string> names;
    for (const auto& [name, what] : expected) names.push_back(name);
    // The map yields its names in ascending byte order, and the list of files must come in that
    // order too. Equality refuses missing as well as extra files, and a failure stops here because
    // every name is opened next.
    ASSERT_EQ(written, names);

    // Every file's pixels, read here: its colour table's entries at its
    // indices must be the drawn frame's colours.
    for (const std::string& name : names) {
        SCOPED_TRACE(name + " from " + expected[name].source);
        ExpectDrawnPixels(test::ReadFileBytes(out.path() / name), *expected[name].frame);
    }

    // The oracle that no reading of ours can fake, on the frames that reach
    // every corner of the format (the first ones of each sheet; the poses
    // after them are many and alike): one ImageMagick call for the sizes and
    // depths, one for the pixels, in name order.
    std::vector<std::string> oracleNames;
    for (const std::string& name : names) {
        if (expected[name].frame->number < kOracleFrames) oracleNames.push_back(name);
    }
    std::string files;
    // One list of files serves both commands, so their outputs follow the same order as
    // oracleNames. The loop further down depends on that.
    for (const std::string& name : oracleNames) files += " " + Quoted(out.path() / name);
    bool ok = false;
    const std::vector<std::uint8_t> sizes =
        test::RunForOutput("/usr/bin/identify -format '%f %w %h %z\\n'" + files + " 2>/dev/null", ok);
    ASSERT_TRUE(ok);
    // The raw RGB output joins all pictures with nothing between them, three bytes for each pixel,
    // so the sizes from identify are needed to tell where one ends.
    const std::vector<std::uint8_t> rgb =
        test::RunForOutput("/usr/bin/convert" + files + " -depth 8 rgb:- 2>/dev/null", ok);
    ASSERT_TRUE(ok);

    std::istringstream lines(std::string(sizes.begin(), sizes.end()));
    std::size_t at = 0;
    for (const std::string& name : oracleNames) {
        SCOPED_TRACE(name + " from " + expected[name].source);
        const sample::DrawnFrame& frame = *expected[name].frame;
        std::string file;
        int width = 0, height = 0, depth = 0;
        ASSERT_TRUE(lines >> file >> width >> height >> depth);
        // %f gives the name without its folder. Comparing it shows at once if the two outputs have
        // fallen out of step, before any pixels are blamed.
        EXPECT_EQ(file, fs::path(name).filename().string());
        ASSERT_EQ(width, frame.width);
        ASSERT_EQ(height, frame.height);
        EXPECT_EQ(depth, 4) << "16 opaque colours make a 4-bit file";
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        ASSERT_LE(at + 3 * pixels, rgb.size());
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < pixels; ++p) {
            const auto& colour = frame.colours[frame.indices[p]];
            // The drawn colours are held as blue, green, red, in the order of a BMP colour entry,
            // while ImageMagick gives red, green, blue, so the channels are compared crosswise.
            if (rgb[at + 3 * p] != colour[2] || rgb[at + 3 * p + 1] != colour[1] || rgb[at + 3 * p + 2] != colour[0]) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << "pixels differ from the drawn frame";
        at += 3 * pixels;
    }
    // All bytes must be used up: a rest would mean that ImageMagick saw more pictures or pixels
    // than the drawn frames account for.
    EXPECT_EQ(at, rgb.size());
}

}  // namespace
}  // namespace qar

#else

// On Windows the suite still appears in the report, as skipped with its reason, instead of being
// absent.
TEST(Qarconv, RunsOnlyOnPosix) {
    GTEST_SKIP() << "the converter's behaviour is compared under Wine by a script";
}

#endif
