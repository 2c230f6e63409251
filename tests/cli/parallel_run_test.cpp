// Conversion with several workers against one worker on the sample disc and
// on damaged copies of it: the same files byte for byte (no private file left
// behind), the same standard error, the same exit status.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/lz_decompress.h"
#include "sampledisc/lz_compress.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_fighters.h"
#include "tests/support/cli_run.h"
#include "tests/support/sample_suite.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

namespace fs = std::filesystem;

using test::Quoted;
using test::Tree;
using test::TreeBelow;

struct Result {
    int status = -1;
    std::string err;  // the summary's seconds masked
    Tree files;       // every file below --out, hidden ones too
};

constexpr unsigned kManyWorkers = 8;

// Under ThreadSanitizer every run is dozens of times slower: the runs there
// take fewer jobs, still with every kind of unit, name clash and ending.
#ifdef QAR_LEAN_RUNS
constexpr bool kLean = true;
#else
constexpr bool kLean = false;
#endif

// Converts `jobs` of the game at `game` with `workers` into `out` (which may
// hold files already).
Result Convert(const fs::path& game, const fs::path& out, const std::string& jobs, unsigned workers) {
    const test::CliOutcome outcome =
        test::RunCli("convert --game " + Quoted(game / sample::kSampleExecutableName) + " --out " + Quoted(out) +
                     " --jobs " + std::to_string(workers) + " " + jobs);
    Result run;
    run.status = outcome.status;
    // The summary's seconds and the name of the output folder differ from run to run.
    std::string err = outcome.err;
    const std::size_t seconds = err.rfind(", ");
    if (seconds != std::string::npos && err.size() >= 3 && err.compare(err.size() - 3, 3, " s\n") == 0) {
        err.replace(seconds, err.size() - seconds, ", ? s\n");
    }
    for (std::size_t at = err.find(out.string()); at != std::string::npos; at = err.find(out.string(), at)) {
        err.replace(at, out.string().size(), "OUT");
    }
    run.err = err;
    run.files = TreeBelow(out);
    return run;
}

Result Convert(const fs::path& game, const std::string& jobs, unsigned workers) {
    test::TempDir out;
    return Convert(game, out.path(), jobs, workers);
}

void ExpectSameRun(const Result& many, const Result& one) {
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.files.size(), one.files.size());
    for (const auto& [name, bytes] : one.files) {
        const auto found = many.files.find(name);
        if (found == many.files.end()) {
            ADD_FAILURE() << "missing " << name;
        } else if (found->second != bytes) {
            ADD_FAILURE() << "differs " << name;
        }
    }
    for (const auto& [name, bytes] : many.files) {
        if (one.files.count(name) == 0) ADD_FAILURE() << "extra " << name;
    }
}

std::size_t CountOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

class ParallelRun : public test::SampleDiscSuite {
protected:
    // A copy of the whole sample disc, to be damaged.
    static void CopyDisc(const fs::path& to) { fs::copy(Disc(), to, fs::copy_options::recursive); }
};

TEST_F(ParallelRun, ManyWorkersWriteWhatOneWorkerWrites) {
    for (const char* jobs : {kLean ? "fighter:20-27 gallery voice" : "all",
                             "--format png --layout tree fighter:0-3 voice gallery fighter:3"}) {
        SCOPED_TRACE(jobs);
        const Result one = Convert(Disc(), jobs, 1);
        ASSERT_EQ(one.status, 0) << one.err;
        ExpectSameRun(Convert(Disc(), jobs, kManyWorkers), one);
    }
}

// Fighter 47's OBJ sheet has the size of fighter 25's and takes its name:
// whichever of the two is converted last owns the shared files.
TEST_F(ParallelRun, SharedNamesGoToTheFighterConvertedLast) {
    const Result alone25 = Convert(Disc(), "fighter:25", 1);
    const Result alone47 = Convert(Disc(), "fighter:47", 1);
    std::vector<std::string> shared;
    for (const auto& [name, bytes] : alone25.files) {
        if (alone47.files.count(name) != 0 && alone47.files.at(name) != bytes) shared.push_back(name);
    }
    ASSERT_FALSE(shared.empty());

    struct Case {
        const char* jobs;
        const Result& last;
    };
    for (const Case& c : {Case{"fighter:25 fighter:47", alone47}, Case{"fighter:47 fighter:25", alone25}}) {
        SCOPED_TRACE(c.jobs);
        for (unsigned workers : {1u, kManyWorkers}) {
            const Result run = Convert(Disc(), c.jobs, workers);
            EXPECT_EQ(run.status, 0) << run.err;
            for (const std::string& name : shared) EXPECT_EQ(run.files.at(name), c.last.files.at(name)) << name;
        }
        ExpectSameRun(Convert(Disc(), c.jobs, kManyWorkers), Convert(Disc(), c.jobs, 1));
    }
}

// Warnings from many units, a Gallery job that ends early (so that units
// already converted must leave nothing behind), a name taken by a folder and
// a voice archive cut short: all told in the one-worker order.
TEST_F(ParallelRun, WarningsComeInTheOneWorkerOrder) {
    test::TempDir game;
    CopyDisc(game.path());
    const fs::path data = game.path() / "DATA";
    fs::remove(data / "OBJ2" / "P05.GRC");
    fs::remove(data / "MENU" / "CHAL.BIN");
    fs::remove(data / "NEXT" / "NEXT10.BIN");
    fs::remove(data / "GALLERY" / "ART1_0" / "05.GRC");
    std::vector<std::uint8_t> sheet = test::ReadFileBytes(data / "OBJ" / "P03.GRC");
    sheet.resize(sheet.size() / 2);
    test::WriteFileBytes(data / "OBJ" / "P03.GRC", sheet);
    const fs::path archive = data / "ZDX" / "QAR98BGM.AFS";
    fs::resize_file(archive, fs::file_size(archive) * 3 / 4);

    // A folder in the place of one picture of the Gallery job.
    const Result clean = Convert(Disc(), "gallery", 1);
    ASSERT_GT(clean.files.size(), 10u);
    const std::string blocked = std::next(clean.files.begin(), 10)->first;
    const char* jobs = kLean ? "fighter:0-7 gallery voice" : "all";

    Result runs[2];
    for (unsigned workers : {1u, kManyWorkers}) {
        test::TempDir out;
        fs::create_directory(out.path() / blocked);
        runs[workers == 1 ? 0 : 1] = Convert(game.path(), out.path(), jobs, workers);
    }
    EXPECT_EQ(runs[0].status, 1);
    EXPECT_GE(CountOf(runs[0].err, "qarconv: warning: "), kLean ? 4u : 6u) << runs[0].err;
    ExpectSameRun(runs[1], runs[0]);
}

// The listing of several workers is that of one, line for line, with its
// warnings in the same places.
TEST_F(ParallelRun, ListingComesInTheOneWorkerOrder) {
    test::TempDir game;
    CopyDisc(game.path());
    const fs::path data = game.path() / "DATA";
    fs::remove(data / "OBJ2" / "P05.GRC");
    fs::remove(data / "GALLERY" / "ART1_0" / "05.GRC");
    const fs::path archive = data / "ZDX" / "QAR98BGM.AFS";
    fs::resize_file(archive, fs::file_size(archive) * 3 / 4);
    const char* jobs = kLean ? "fighter:0-7 gallery voice" : "all";

    test::CliOutcome runs[2];
    for (const unsigned workers : {1u, kManyWorkers}) {
        runs[workers == 1 ? 0 : 1] = test::RunCli("list --game " + Quoted(game.path() / sample::kSampleExecutableName) +
                                                  " --jobs " + std::to_string(workers) + " " + jobs);
    }
    EXPECT_EQ(runs[0].status, 1) << runs[0].err;
    EXPECT_GT(CountOf(runs[0].out, "\n"), 100u);
    EXPECT_GE(CountOf(runs[0].err, "qarconv: warning: "), 3u) << runs[0].err;
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err);
}

// A BGUM bank whose stream holds a token of distance 0: its bytes keep what
// the bank before it left in the DecodeBuffer, which only a run in order can
// know. Without that bank before it the picture comes out otherwise. (Most
// of the Other job's folders are left out, for speed: they are only warned
// about, and those warnings come in order as well.)
TEST_F(ParallelRun, WorkThatReadsEarlierBytesIsDoneInOrder) {
    test::TempDir game;
    CopyDisc(game.path());
    for (const char* folder : {"MIDDLE", "NEXT", "VIC"}) fs::remove_all(game.path() / "DATA" / folder);
    const fs::path bank = game.path() / "DATA" / "BGUM" / "10_02.GRC";
    const std::vector<std::uint8_t> compressed = test::ReadFileBytes(bank);
    std::vector<std::uint8_t> expanded(kDecodeBufferSize);
    expanded.resize(LzDecompress(compressed, expanded).written);
    constexpr std::size_t kKept = 63;
    constexpr std::uint8_t kKeepToken = 0xC0 | kKept;
    ASSERT_GT(expanded.size(), 4096u);
    const std::size_t at = expanded.size() - 2048;  // inside the pixels of the last picture
    std::vector<std::uint8_t> stream = sample::LzCompress(std::span(expanded).first(at));
    stream.push_back(kKeepToken);
    stream.push_back(0);
    const std::vector<std::uint8_t> rest = sample::LzCompress(std::span(expanded).subspan(at + kKept));
    stream.insert(stream.end(), rest.begin(), rest.end());
    test::WriteFileBytes(bank, stream);

    const Result one = Convert(game.path(), "other", 1);
    ASSERT_EQ(one.status, 1) << one.err;
    test::TempDir alone;
    fs::copy(game.path(), alone.path(), fs::copy_options::recursive);
    fs::remove(alone.path() / "DATA" / "BGUM" / "10_01.GRC");
    const Result fresh = Convert(alone.path(), "other", 1);
    bool differs = false;
    for (const auto& [name, bytes] : fresh.files) {
        if (name.rfind("BGUN01_", 0) == 0) differs = differs || one.files.at(name) != bytes;
    }
    ASSERT_TRUE(differs) << "the kept bytes do not show in the pictures";

    ExpectSameRun(Convert(game.path(), "other", kManyWorkers), one);
}

// Interrupted as soon as its first file shows: the run ends by the signal, and
// what it leaves is only files a whole run writes, byte for byte, with no
// hidden file and no empty name left by a unit that was not released.
TEST_F(ParallelRun, AnInterruptedRunLeavesOnlyWholeFiles) {
    const Result whole = Convert(Disc(), "all", 1);
    test::TempDir out;
    // The run is held with files still to come when it is sent the signal;
    // a run that ended first (a short run on a busy machine may) is made again.
    const std::string script = test::HeldFunction() + test::CliCommand() + " convert -q --game " +
                               Quoted(Disc() / sample::kSampleExecutableName) + " --out " + Quoted(out.path()) +
                               " --jobs " + std::to_string(kManyWorkers) + " all & run=$!\nuntil [ -n \"$(ls -A " +
                               Quoted(out.path()) +
                               ")\" ] || ! kill -0 $run 2>/dev/null; do :; done\nheld && [ \"$(ls -A " +
                               Quoted(out.path()) + " | wc -l)\" -lt " + std::to_string(whole.files.size()) + " ] || " +
                               test::OutranLines() + "\nkill -INT $run\nkill -CONT $run\nwait $run";
    test::CliOutcome interrupted = test::RunShell(script);
    for (int attempt = 1; attempt < 5 && interrupted.out.find(test::kOutran) != std::string::npos; ++attempt) {
        fs::remove_all(out.path());
        fs::create_directory(out.path());
        interrupted = test::RunShell(script);
    }
    ASSERT_EQ(interrupted.out.find(test::kOutran), std::string::npos) << "each run ended before its signal";
    EXPECT_EQ(interrupted.status, 128 + SIGINT) << interrupted.err;
    const Tree left = TreeBelow(out.path());
    EXPECT_LT(left.size(), whole.files.size());
    for (const auto& [name, bytes] : left) {
        const auto found = whole.files.find(name);
        if (found == whole.files.end()) {
            ADD_FAILURE() << "left behind: " << name;
        } else {
            EXPECT_EQ(bytes, found->second) << name;
        }
    }
}

}  // namespace
}  // namespace qar

#endif  // _WIN32
