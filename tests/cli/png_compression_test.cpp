// --png-compression best against the default, judged by Pillow and pngcheck:
// the same files with the same pixels, palettes and transparency, none
// larger and the whole smaller; and list tells the sizes best writes (of
// every file but the atlases, which it lists unmeasured).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Every PNG of `folder` as pillow_dump.py decodes it, by its name: mode,
// depth, size, palette, tRNS, CRC of the decoded pixels, least alpha.
std::map<std::string, std::string> Decoded(const fs::path& folder) {
    const CliOutcome dump =
        test::RunShell("cd " + Quoted(folder) + " && find . -name '*.PNG' | sort | /usr/bin/python3 " +
                       Quoted(QAR_SOURCE_DIR "/tests/output/pillow_dump.py"));
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::map<std::string, std::string> decoded;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        decoded[line.substr(0, space)] = line.substr(space + 1);
    }
    return decoded;
}
#endif

TEST(QarconvPngCompression, BestWritesTheSamePicturesSmaller) {
#ifdef _WIN32
    GTEST_SKIP() << "judged by Pillow on POSIX only";
#else
    test::TempDir disc, fast, best;
    ASSERT_EQ(test::CopySampleDisc(disc.path()), 0);
    const std::string game = "--game " + Quoted(disc.path() / sample::kSampleExecutableName);
    // A fighter's frames and atlases (palette PNGs) and the gallery (true
    // colour).
    const std::string jobs = " --format png --sheets fighter:1 gallery";
    ASSERT_EQ(test::RunCli("convert -q " + game + jobs + " --out " + Quoted(fast.path())).status, 0);
    ASSERT_EQ(test::RunCli("convert -q " + game + jobs + " --png-compression best --out " + Quoted(best.path())).status,
              0);

    const auto fastPictures = Decoded(fast.path());
    ASSERT_GT(fastPictures.size(), 10u);
    EXPECT_EQ(Decoded(best.path()), fastPictures) << "the same pixels, palettes and transparency";
    std::uintmax_t fastBytes = 0, bestBytes = 0;
    std::string pngs;
    for (const auto& [name, picture] : fastPictures) {
        const std::uintmax_t inFast = fs::file_size(fast.path() / name);
        const std::uintmax_t inBest = fs::file_size(best.path() / name);
        EXPECT_LE(inBest, inFast) << name;
        fastBytes += inFast;
        bestBytes += inBest;
        pngs += " " + Quoted(best.path() / name);
    }
    EXPECT_LT(bestBytes * 100, fastBytes * 97) << "best is smaller by more than a few per cent";
    EXPECT_EQ(test::RunShell("pngcheck -q" + pngs).status, 0) << "pngcheck passes every file best wrote";

    // list tells each file with the size best gives it.
    const CliOutcome listed = test::RunCli("list " + game + jobs + " --png-compression best");
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::size_t told = 0;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        const std::string key = "\"file\":\"";
        const std::size_t field = line.find(key);
        if (field == std::string::npos) continue;
        const std::size_t start = field + key.size();
        const std::string name = line.substr(start, line.find('"', start) - start);
        if (!name.ends_with(".PNG")) continue;
        ASSERT_TRUE(fastPictures.count(name) == 1) << line;
        ++told;
        // An atlas is listed without measuring it.
        if (line.find("\"bytes\":0}") != std::string::npos && name.size() == 9 && name[3] == '_') continue;
        EXPECT_NE(line.find("\"bytes\":" + std::to_string(fs::file_size(best.path() / name))), std::string::npos)
            << line;
    }
    EXPECT_EQ(told, fastPictures.size());
#endif
}

}  // namespace
}  // namespace qar
