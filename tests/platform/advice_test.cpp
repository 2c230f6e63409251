// Advice to read ahead, given on a thread of its own over a copy of the
// caller's descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

namespace qar::platform {
namespace {

namespace fs = std::filesystem;

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// Advice asked far faster than the system takes it holds no more than a
// bounded number of descriptors, and gives every one back once taken; the
// file is closed by its owner right after each request.
TEST(Advice, HoldsBoundedDescriptorsAndGivesThemBack) {
    const fs::path path = fs::temp_directory_path() / ("qar_advice_" + std::to_string(::getpid()));
    {
        std::ofstream file(path, std::ios::binary);
        const std::vector<char> bytes(1 << 20, 'x');
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::size_t open = OpenDescriptors();
    std::size_t most = open;
    for (int i = 0; i < 500; ++i) {
        const OpenedFile file = OpenForReading(path.c_str());
        ASSERT_NE(file.handle, kNoFile);
        AdviseWillNeed(file.handle, static_cast<std::uint64_t>(i) * 4096 % (1 << 20), 1 << 20);
        Close(file.handle);
        most = std::max(most, OpenDescriptors());
    }
    EXPECT_LE(most, open + 64 + 1);  // those waiting and the one being given
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (OpenDescriptors() != open && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(OpenDescriptors(), open);
    fs::remove(path);
}

// Under a small table of descriptors the advice holds none: each could be
// the one a worker then fails to open a game file for.
TEST(Advice, HoldsNoDescriptorUnderASmallTable) {
    const fs::path path = fs::temp_directory_path() / ("qar_advice_small_" + std::to_string(::getpid()));
    {
        std::ofstream file(path, std::ios::binary);
        const std::vector<char> bytes(1 << 20, 'x');
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
    const OpenedFile file = OpenForReading(path.c_str());
    ASSERT_NE(file.handle, kNoFile);
    const std::size_t open = OpenDescriptors();
    std::size_t most = open;
    for (int i = 0; i < 200; ++i) {
        AdviseWillNeed(file.handle, static_cast<std::uint64_t>(i) * 4096 % (1 << 20), 1 << 20);
        most = std::max(most, OpenDescriptors());
    }
    Close(file.handle);
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(most, open);
    fs::remove(path);
}

}  // namespace
}  // namespace qar::platform
#endif
