// A conversion context for tests: real fixed buffers, recording hooks and a
// private output folder that is removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/conversion_context.h"

namespace qar::test {

struct Warning {
    std::string text;
    std::string caption;
    friend bool operator==(const Warning&, const Warning&) = default;
};
// A warning in a failure's output: its caption, the text as UTF-8.
void PrintTo(const Warning& warning, std::ostream* out);

// Every hook call, in order.
struct Recorder {
    std::vector<std::pair<int, int>> progress;  // (index, total)
    std::vector<Warning> warnings;
    std::vector<Warning> notes;       // told through ShowNote
    std::vector<std::string> opened;  // paths OpenInput opened
    int refreshes = 0;
    int skipped = 0;  // pictures and streams that made no file and no warning
    // Every call as one line ("progress 0/2", "warning <caption>", "open <path>",
    // "refresh"), for checking the order across kinds.
    std::vector<std::string> events;
};

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The path as text, ending with the platform's separator.
    std::string folder() const;

private:
    std::filesystem::path path_;
};

class TestContext {
public:
    TestContext();
    ~TestContext();
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    ConversionContext& operator*() { return context_; }
    ConversionContext* operator->() { return &context_; }
    ConversionContext& context() { return context_; }
    Recorder& recorder() { return recorder_; }
    // The output folder (OutputFolder points here).
    const std::filesystem::path& out() const { return output_.path(); }

private:
    ConversionContext context_;
    Recorder recorder_;
    TempDir output_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

#ifndef _WIN32
// A CreateOutputFile hook for a disk that is full: every write goes to
// /dev/full, which refuses it for want of space.
platform::UnnamedFile CreateOnFullDisk(void* user, const char* path);
#endif

// A fixed Shift-JIS message as UTF-8, for readable failure output.
std::string Utf8(const std::string& shiftJis);

}  // namespace qar::test
