// qarconv list against convert on the whole sample disc: the listing names
// every file that convert writes, in the order written, with the sizes and
// bits of the written BMP headers, the voice fields of the written WAV
// headers and the size of each written file, and writes nothing itself.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/byte_reader.h"
#include "engine/file_access.h"
#include "engine/game_folder.h"
#include "jobs/jobs.h"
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

// The jobs of "all" in their order, with the names the listing gives them.
std::vector<std::pair<JobCommand, std::string>> AllJobs() {
    std::vector<std::pair<JobCommand, std::string>> jobs;
    for (int fighter = 0; fighter < kFighterCount; ++fighter)
        jobs.emplace_back(FighterCommand(fighter), "fighter:" + std::to_string(fighter));
    jobs.emplace_back(JobCommand::Gallery, "gallery");
    jobs.emplace_back(JobCommand::Other, "other");
    jobs.emplace_back(JobCommand::Voice, "voice");
    return jobs;
}

// One file as convert wrote it, seen when it was finished.
struct Written {
    std::string job, source, name;
    std::vector<std::uint8_t> header;
    std::uint64_t bytes = 0;
};

struct ConvertRun {
    ConversionContext* context = nullptr;
    std::string job;
    std::vector<Written> files;
    int warnings = 0;
};

constexpr std::size_t kHeaderBytes = 112;  // a BMP's headers, a WAV's with its sample chunk

void OnWritten(void* user, const char* path, std::uint64_t bytes) {
    auto& run = *static_cast<ConvertRun*>(user);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> header(kHeaderBytes);
    in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(in.gcount()));
    std::string source = InputBelowRoot(*run.context);
    while (!source.empty() && source.front() == '/') source.erase(0, 1);
    run.files.push_back({run.job, source, fs::path(path).filename().string(), std::move(header), bytes});
}

// Every job of "all", in its order, written by the engine into `out`.
ConvertRun ConvertAll(const fs::path& executable, const fs::path& out) {
    auto context = std::make_unique<ConversionContext>();
    ConvertRun run;
    run.context = context.get();
    context->hooks.OutputWritten = OnWritten;
    context->hooks.ShowWarning = [](void* user, const char*, const char*) {
        ++static_cast<ConvertRun*>(user)->warnings;
    };
    context->hooks.user = &run;
    if (ObtainBuffers(*context) != Fault::None || OpenGameFolder(*context, executable.string().c_str()) != 0)
        return run;
    std::snprintf(context->Job.OutputFolder, sizeof context->Job.OutputFolder, "%s/", out.string().c_str());
    for (const auto& [command, name] : AllJobs()) {
        run.job = name;
        context->Job.ConvertCommand = command;
        RunJobOnThisThread(*context);
    }
    ReleaseBuffers(*context);
    return run;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t offset, int width) {
    return (width == 2 ? ReadLe16(bytes, offset) : ReadLe32(bytes, offset)).value_or(0xFFFFFFFF);
}
#endif

TEST(QarconvList, TellsWhatConvertWritesAndWritesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "judged by Python on POSIX only";
#else
    test::TempDir disc, converted, listing, logs;
    ASSERT_EQ(test::CopySampleDisc(disc.path()), 0);
    const fs::path executable = disc.path() / sample::kSampleExecutableName;
    const ConvertRun convert = ConvertAll(executable, converted.path());
    ASSERT_FALSE(convert.files.empty());

    const test::CliOutcome listed =
        test::RunCli("list --game " + test::Quoted(executable) + " all", {.folder = listing.path()});
    ASSERT_NE(listed.status, -1);
    EXPECT_EQ(listed.status, convert.warnings > 0 ? 1 : 0) << listed.err;
    EXPECT_TRUE(fs::is_empty(listing.path())) << "list writes nothing";

    const fs::path out = logs.path() / "out";
    test::WriteFileBytes(out, std::vector<std::uint8_t>(listed.out.begin(), listed.out.end()));
    const test::CliOutcome judged = test::RunShell(
        "/usr/bin/python3 " + test::Quoted(QAR_SOURCE_DIR "/tests/cli/json_lines.py") + " <" + test::Quoted(out));
    ASSERT_EQ(judged.status, 0) << "every line is one JSON object with the listed keys\n" << judged.err;

    std::istringstream fields(judged.out);
    std::size_t index = 0;
    for (std::string line; std::getline(fields, line); ++index) {
        ASSERT_LT(index, convert.files.size()) << line;
        const Written& file = convert.files[index];
        SCOPED_TRACE(file.name);
        const std::vector<std::string> values = Split(line);
        ASSERT_GE(values.size(), 8u);
        EXPECT_EQ(values[0], file.job);
        EXPECT_EQ(values[1], file.source);
        EXPECT_EQ(values[2], file.name);
        // The flat layout puts every file into the output folder itself.
        EXPECT_EQ(values[values.size() - 2], file.name);
        EXPECT_EQ(values.back(), std::to_string(file.bytes));
        if (values.size() == 9) {  // a picture: width, height and bits of the BMP header
            EXPECT_EQ(values[3], std::to_string(Le(file.header, 0x12, 4)));
            EXPECT_EQ(values[4], std::to_string(Le(file.header, 0x16, 4)));
            EXPECT_EQ(values[5], std::to_string(Le(file.header, 0x1C, 2)));
            if (values[5] != "24") {
                EXPECT_EQ(values[6], "false") << "a kept palette is opaque";
            }
        } else {  // a voice line: channels, rate, sample frames and loop of the WAV header
            ASSERT_EQ(values.size(), 11u);
            const bool loop = Le(file.header, 0x24, 4) == 0x6C706D73;  // "smpl" before "data"
            const std::size_t data = loop ? 0x24 + 68 : 0x24;
            EXPECT_EQ(values[3], std::to_string(Le(file.header, 0x16, 2)));
            EXPECT_EQ(values[4], std::to_string(Le(file.header, 0x18, 4)));
            EXPECT_EQ(values[5], std::to_string(Le(file.header, data + 4, 4) / Le(file.header, 0x20, 2)));
            EXPECT_EQ(values[6], loop ? std::to_string(Le(file.header, 0x24 + 0x34, 4)) : "null");
            EXPECT_EQ(values[7], loop ? std::to_string(Le(file.header, 0x24 + 0x38, 4)) : "null");
            EXPECT_EQ(values[8], "adx");
        }
    }
    EXPECT_EQ(index, convert.files.size());
#endif
}

// A missing sheet: list warns as convert does, in the same words, and exits
// with the same status.
TEST(QarconvList, WarnsAndExitsLikeConvert) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the native converter";
#else
    test::TempDir disc, out;
    ASSERT_EQ(test::CopySampleFighters(disc.path()), 0);
    fs::remove(disc.path() / "DATA" / "OBJ" / "P02.GRC");
    const std::string game = " --game " + test::Quoted(disc.path() / sample::kSampleExecutableName);
    std::string warnings[2];
    int statuses[2] = {-1, -1};
    const std::string runs[2] = {"convert -q --out " + test::Quoted(out.path()) + game, "list" + game};
    for (int run = 0; run < 2; ++run) {
        const test::CliOutcome outcome = test::RunCli(runs[run] + " fighter:2");
        statuses[run] = outcome.status;
        std::istringstream in(outcome.err);
        for (std::string line; std::getline(in, line);) {
            if (line.find("warning:") != std::string::npos) warnings[run] += line + "\n";
        }
    }
    EXPECT_EQ(statuses[0], 1);
    EXPECT_EQ(statuses[1], statuses[0]);
    EXPECT_NE(warnings[0].find("P02.GRC"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[1], warnings[0]);
#endif
}

}  // namespace
}  // namespace qar
