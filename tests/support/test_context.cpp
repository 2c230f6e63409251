/*
 * Gives a test a real conversion context whose hooks write into a Recorder, with a private output
 * folder, and helpers that read and write whole files. TestContext obtains the buffers, hands the
 * recorder to the hooks as their user pointer and puts the folder's path into the job; its
 * destructor closes the files and releases the buffers before the folder goes. Progress, refresh,
 * warning and open calls also go into one shared event list, which keeps their order across kinds;
 * notes and skips do not.
 */
#include "tests/support/test_context.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qar::test {
namespace {

std::atomic<int> g_tempCounter{0};

void OnProgress(void* user, std::uint16_t index, std::uint16_t total) {
    auto* recorder = static_cast<Recorder*>(user);
    recorder->progress.emplace_back(index, total);
    recorder->events.push_back("progress " + std::to_string(index) + "/" + std::to_string(total));
}

void OnRefresh(void* user) {
    auto* recorder = static_cast<Recorder*>(user);
    ++recorder->refreshes;
    recorder->events.push_back("refresh");
}

void OnWarning(void* user, const char* text, const char* caption) {
    auto* recorder = static_cast<Recorder*>(user);
    recorder->warnings.push_back(Warning{text, caption});
    recorder->events.push_back(std::string("warning ") + caption);
}

void OnOpened(void* user, const char* path) {
    auto* recorder = static_cast<Recorder*>(user);
    recorder->opened.emplace_back(path);
    recorder->events.push_back(std::string("open ") + path);
}

}  // namespace

TempDir::TempDir() {
    const auto base = std::filesystem::temp_directory_path();
    // Test processes run side by side: the name takes a random part besides
    // the counter, and a name that is taken is simply tried again.
    static const unsigned long processPart = std::random_device{}();
    for (;;) {
        char name[64];
        std::snprintf(name, sizeof name, "qartest-%08lx-%d", processPart, g_tempCounter.fetch_add(1));
        path_ = base / name;
        std::error_code error;
        // For a folder that already exists create_directory returns false without an error, so
        // only the caller that really made the folder leaves the loop with it.
        if (std::filesystem::create_directory(path_, error) && !error) break;
    }
}

TempDir::~TempDir() {
    // The overload with an error code is used because a destructor must not throw; a folder that
    // cannot be removed stays.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::folder() const {
    std::string text = path_.string();
    // A path that already ends with the separator gets no second one.
    if (text.empty() || text.back() != platform::kSeparator) text += platform::kSeparator;
    return text;
}

TestContext::TestContext() {
    if (ObtainBuffers(context_) != Fault::None) throw std::runtime_error("cannot obtain the fixed buffers");
    context_.hooks.ReportProgress = OnProgress;
    context_.hooks.RefreshPreview = OnRefresh;
    context_.hooks.ShowWarning = OnWarning;
    context_.hooks.InputOpened = OnOpened;
    context_.hooks.OutputSkipped = [](void* user) { ++static_cast<Recorder*>(user)->skipped; };
    context_.hooks.ShowNote = [](void* user, const char* text, const char* caption) {
        auto* recorder = static_cast<Recorder*>(user);
        recorder->notes.push_back({text, caption});
    };
    // This points into the object itself, which can be neither copied nor moved, so it holds as
    // long as the context does.
    context_.hooks.user = &recorder_;
    std::snprintf(context_.Job.OutputFolder, sizeof context_.Job.OutputFolder, "%s", output_.folder().c_str());
}

TestContext::~TestContext() {
    // The members are destroyed after this body, output_ first, so the files are closed before
    // their folder is removed; Windows would not delete a file still held open.
    platform::Close(context_.Input.InputHandle);
    platform::Close(context_.Output.OutputHandle);
    ReleaseBuffers(context_);
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // One read of the whole size: the sample disc's outputs run to many megabytes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    // The file was opened at its end so that tellg gave the size; reading has to go back to the
    // start.
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that ends before the measured size fails the stream, so a short file throws rather
    // than coming back with zeros at its end.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // An output stream makes no folders, so missing parents are made first; an existing file is
    // replaced.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string Utf8(const std::string& shiftJis) {
    return platform::ShiftJisToUtf8(shiftJis);
}

#ifndef _WIN32
platform::UnnamedFile CreateOnFullDisk(void*, const char*) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    return platform::UnnamedFile{full < 0 ? platform::kNoFile : full, ""};
}
#endif

void PrintTo(const Warning& warning, std::ostream* out) {
    *out << "{" << Utf8(warning.text) << " | " << warning.caption << "}";
}

}  // namespace qar::test
