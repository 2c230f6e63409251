// A worker whose whole files are written and named by a second thread: the
// hook calls and the files are those of the same work without the thread,
// in the same order, every file is on disk before any call that follows it,
// and a file the thread cannot write stops the work at that file.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "jobs/write_behind.h"
#include "tests/support/test_context.h"

namespace qar {
namespace {

namespace fs = std::filesystem;

// Every hook call as a line; a written file also says whether it was on
// disk, whole, when it was told.
struct Log {
    std::vector<std::string> lines;
};

Hooks LoggingHooks(Log& log) {
    Hooks hooks;
    hooks.ReportProgress = [](void* user, std::uint16_t index, std::uint16_t total) {
        static_cast<Log*>(user)->lines.push_back("progress " + std::to_string(index) + "/" + std::to_string(total));
    };
    hooks.ShowWarning = [](void* user, const char* text, const char* caption) {
        static_cast<Log*>(user)->lines.push_back(std::string("warning ") + messages::EnglishText(text) + ": " +
                                                 fs::path(caption).filename().string());
    };
    hooks.OutputWritten = [](void* user, const char* path, std::uint64_t bytes) {
        std::error_code error;
        const bool whole = fs::file_size(path, error) == bytes && !error;
        static_cast<Log*>(user)->lines.push_back("written " + fs::path(path).filename().string() + " " +
                                                 std::to_string(bytes) + (whole ? " on disk" : " NOT on disk"));
    };
    hooks.user = &log;
    return hooks;
}

// One file of the work: its name, its size, and whether it is a stream
// (a file that is not whole before FinishOutput, written as it comes).
struct File {
    const char* name;
    std::size_t bytes;
    bool stream = false;
};

// Writes each file in two pieces, tells its progress, and warns after the
// third, as a job would; a stop ends the work.
void Work(ConversionContext& context, const std::vector<File>& files) {
    const auto total = static_cast<std::uint16_t>(files.size());
    for (std::size_t index = 0; index < files.size() && !StopRequested(context); ++index) {
        const File& file = files[index];
        char path[kOutputPathCapacity];
        ASSERT_EQ(FormatOutputPath(context, path, file.name, ".BIN"), Fault::None);
        const Fault created = file.stream ? CreateOutput(context, path) : CreateWholeOutput(context, path);
        if (created == Fault::None) {
            const std::vector<std::uint8_t> bytes(file.bytes, static_cast<std::uint8_t>('a' + index));
            const std::size_t half = bytes.size() / 2;
            const bool written = WriteOutput(context, std::span(bytes).first(half)) == Fault::None &&
                                 WriteOutput(context, std::span(bytes).subspan(half)) == Fault::None;
            FinishOutput(context, path, written);
        }
        ReportProgress(context, static_cast<std::uint16_t>(index), total);
        if (index == 2) ShowWarning(context, messages::kFileUnreadable, "after the third");
    }
}

struct Outcome {
    std::vector<std::string> lines;
    std::vector<std::string> files;  // name, size and first byte, in name order
    bool diskFull = false;
    bool stopped = false;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome RunWork(const std::vector<File>& files, bool behind) {
    test::TestContext context;
    Log log;
    context->hooks = LoggingHooks(log);
    {
        WriteBehind writer(*context, behind);
        Work(*context, files);
    }
    Outcome outcome{log.lines, {}, context->Output.DiskFull, StopRequested(*context)};
    for (const auto& entry : fs::directory_iterator(context.out())) {
        const std::vector<std::uint8_t> bytes = test::ReadFileBytes(entry.path());
        const bool even = std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == bytes[0]; });
        outcome.files.push_back(entry.path().filename().string() + " " + std::to_string(bytes.size()) + " " +
                                (bytes.empty() ? std::string("-") : std::string(1, static_cast<char>(bytes[0]))) +
                                (even ? "" : " MIXED"));
    }
    std::sort(outcome.files.begin(), outcome.files.end());
    return outcome;
}

// Many small files (more than wait at once), a name given twice (the later
// file wins), a stream, and a file too large to hold.
std::vector<File> ManyFiles() {
    static std::vector<std::string> names;
    names.clear();
    for (std::size_t index = 0; index < kFilesBehind + 40; ++index) names.push_back("F" + std::to_string(index));
    std::vector<File> files;
    for (std::size_t index = 0; index < names.size(); ++index) files.push_back({names[index].c_str(), 100 + index});
    files[5].name = "F2";
    files[9].stream = true;
    files[20].bytes = kHeldFileBytes + 1000;
    files[21].bytes = kBytesBehind / 2;
    files[22].bytes = kBytesBehind / 2;
    return files;
}

TEST(WriteBehind, CallsAndFilesAreThoseOfTheWorkAlone) {
    const std::vector<File> files = ManyFiles();
    const Outcome alone = RunWork(files, false);
    const Outcome behind = RunWork(files, true);
    EXPECT_EQ(behind, alone);
    EXPECT_EQ(std::count_if(behind.lines.begin(), behind.lines.end(),
                            [](const std::string& line) { return line.rfind("written ", 0) == 0; }),
              static_cast<long>(files.size()));
    for (const std::string& line : behind.lines) EXPECT_EQ(line.find("NOT on disk"), std::string::npos) << line;
    EXPECT_FALSE(behind.stopped);
    EXPECT_EQ(behind.files.size(), files.size() - 1);
}

// The process's file size limit fails the write of the fourth file, on the
// thread: the work stops there with the one warning of a full disk, told
// after everything before it, and no file after it is left.
TEST(WriteBehind, AFileTheThreadCannotWriteStopsTheWorkThere) {
    std::vector<File> files;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) files.push_back({name, 1000});
    files[3].bytes = 100000;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Outcome alone = RunWork(files, false);
    const Outcome behind = RunWork(files, true);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(behind, alone);
    EXPECT_TRUE(behind.diskFull);
    EXPECT_TRUE(behind.stopped);
    EXPECT_EQ(behind.files, (std::vector<std::string>{"A.BIN 1000 a", "B.BIN 1000 b", "C.BIN 1000 c"}));
    ASSERT_FALSE(behind.lines.empty());
    EXPECT_EQ(behind.lines.back(), "warning the disk is full: D.BIN");
}

// A stop asked at the progress of the 100th file (as SIGINT or Cancel
// would): every file on disk after it was told, with or without the thread,
// though the thread may have named files the worker had not yet told of.
TEST(WriteBehind, EveryFileNamedBeforeAStopIsTold) {
    std::vector<File> files;
    std::vector<std::string> names;
    for (std::size_t index = 0; index < 3 * kFilesBehind; ++index) names.push_back("S" + std::to_string(index));
    for (const std::string& name : names) files.push_back({name.c_str(), 64});
    for (const bool behind : {false, true}) {
        test::TestContext context;
        Log log;
        context->hooks = LoggingHooks(log);
        struct Stopper {
            Log* log;
            ConversionContext* context;
        } stopper{&log, &*context};
        context->hooks.user = &stopper;
        context->hooks.ReportProgress = [](void* user, std::uint16_t index, std::uint16_t) {
            if (index == 100) static_cast<Stopper*>(user)->context->Control.StopRequested.store(true);
        };
        context->hooks.ShowWarning = nullptr;
        context->hooks.OutputWritten = [](void* user, const char* path, std::uint64_t) {
            static_cast<Stopper*>(user)->log->lines.push_back(fs::path(path).filename().string());
        };
        {
            WriteBehind writer(*context, behind);
            Work(*context, files);
        }
        std::vector<std::string> onDisk;
        for (const auto& entry : fs::directory_iterator(context.out()))
            onDisk.push_back(entry.path().filename().string());
        std::sort(onDisk.begin(), onDisk.end());
        std::sort(log.lines.begin(), log.lines.end());
        EXPECT_EQ(log.lines, onDisk) << (behind ? "with the thread" : "alone");
        EXPECT_GE(onDisk.size(), 101u);
        EXPECT_LT(onDisk.size(), files.size());
    }
}

}  // namespace
}  // namespace qar

#endif
