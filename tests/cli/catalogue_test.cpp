// convert --catalogue as a user runs it: index.html names every file on disk
// once, the same page comes from any number of workers, the summary counts
// the files a later one replaced, and list refuses the option.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
using test::RunCli;

// The text between `opening` (which ends with a quote) after `from` and the
// next quote.
std::string QuotedAfter(const std::string& text, const std::string& opening, std::size_t from = 0) {
    const std::size_t start = text.find(opening, from);
    if (start == std::string::npos) return {};
    const std::size_t value = start + opening.size();
    return text.substr(value, text.find('"', value) - value);
}

// The files the page links its entries to, in its order (each entry links
// its file once from its picture or player and once more by name).
std::vector<std::string> PageFiles(const std::string& page) {
    std::vector<std::string> files;
    for (std::size_t at = page.find("<figure"); at != std::string::npos; at = page.find("<figure", at + 1)) {
        files.push_back(QuotedAfter(page, "<a href=\"", at));
    }
    return files;
}

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(test::CopySampleDisc(disc_.path()), 0);
        game_ = " --game " + Quoted(disc_.path() / sample::kSampleExecutableName) + " ";
    }
    std::string Game() const { return game_; }

private:
    test::TempDir disc_;
    std::string game_;
};

// Fighter 47's first sheet has the names of fighter 25's: in the flat layout
// the page lists each file once, and the summary tells how many were
// replaced, which the listing's repeated paths give.
TEST_F(Catalogue, NamesEveryFileOnDiskOnceAndCountsTheReplaced) {
    struct Case {
        const char* options;
        const char* jobs;
    };
    const Case cases[] = {
        {"--layout flat", "fighter:25 fighter:47 voice"},
        {"--layout tree --format png", "fighter:25 fighter:47 gallery"},
        // The sprite atlases and their maps are files of the run like any other.
        {"--layout flat --format png --sheets", "fighter:0 fighter:25 fighter:47"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        test::TempDir out;
        const std::string where = Game() + c.options + " --out " + Quoted(out.path()) + " " + c.jobs;
        const CliOutcome listing = RunCli("list" + where);
        ASSERT_EQ(listing.status, 0) << listing.err;
        std::map<std::string, int> writes;
        std::istringstream lines(listing.out);
        std::size_t listed = 0;
        for (std::string line; std::getline(lines, line); ++listed) {
            const std::string path = QuotedAfter(line, "\"path\":\"");
            ASSERT_FALSE(path.empty()) << line;
            ++writes[path];
        }
        const CliOutcome convert = RunCli("convert --catalogue" + where);
        ASSERT_EQ(convert.status, 0) << convert.err;

        const std::vector<std::string> page = PageFiles(ReadText(out.path() / "index.html"));
        const std::vector<std::string> files = test::FilesBelow(out.path());
        std::set<std::string> onDisk(files.begin(), files.end());
        onDisk.erase("index.html");
        EXPECT_EQ(std::set<std::string>(page.begin(), page.end()), onDisk);
        EXPECT_EQ(page.size(), onDisk.size()) << "each file once";
        EXPECT_EQ(page.size(), writes.size());

        const std::size_t replaced = listed - writes.size();
        const std::string counted = ", " + std::to_string(replaced) + " replaced, ";
        EXPECT_EQ(convert.err.find(counted) != std::string::npos, replaced > 0) << convert.err;
        if (replaced == 0) {
            EXPECT_EQ(convert.err.find("replaced"), std::string::npos) << convert.err;
        }
    }
}

// Workers replay the files in one worker's order, so the page is the same,
// byte for byte.
TEST_F(Catalogue, IsTheSameWithAnyNumberOfWorkers) {
    test::TempDir one, many;
    const std::string jobs = " --format png fighter:0-2 gallery voice";
    ASSERT_EQ(RunCli("convert -q --catalogue --jobs 1 --out " + Quoted(one.path()) + Game() + jobs).status, 0);
    ASSERT_EQ(RunCli("convert -q --catalogue --jobs 4 --out " + Quoted(many.path()) + Game() + jobs).status, 0);
    const std::string page = ReadText(one.path() / "index.html");
    EXPECT_FALSE(PageFiles(page).empty());
    EXPECT_EQ(ReadText(many.path() / "index.html"), page);
}

// Without --catalogue nothing new appears, and a run that replaced and
// skipped nothing keeps the summary line it always had.
TEST_F(Catalogue, IsWrittenOnlyWhenAskedFor) {
    test::TempDir out;
    const CliOutcome convert = RunCli("convert --out " + Quoted(out.path()) + Game() + "gallery");
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_FALSE(fs::exists(out.path() / "index.html"));
    const std::string last = convert.err.substr(convert.err.rfind("qarconv: "));
    unsigned long long files = 0;
    double megabytes = 0, seconds = 0;
    int used = 0;
    EXPECT_EQ(std::sscanf(last.c_str(), "qarconv: %llu files written (%lf MB), 0 warnings, %lf s\n%n", &files,
                          &megabytes, &seconds, &used),
              3)
        << last;
    EXPECT_EQ(static_cast<std::size_t>(used), last.size()) << last;

    const CliOutcome list = RunCli("list --catalogue" + Game() + "gallery");
    EXPECT_EQ(list.status, 2);
    EXPECT_NE(list.err.find("--catalogue"), std::string::npos) << list.err;
}
#endif

}  // namespace
}  // namespace qar
