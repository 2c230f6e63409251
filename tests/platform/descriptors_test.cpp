// Room made in the table of descriptors before a run's workers start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file.h"

#ifndef _WIN32
#include <sys/resource.h>

namespace qar::platform {
namespace {

namespace fs = std::filesystem;

// The size of this process's table of descriptors, as the kernel tells it.
std::size_t TableSize() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("FDSize:", 0) == 0) return std::stoul(line.substr(7));
    }
    return 0;
}

std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// The table holds what was asked for, within the limit, and nothing stays open.
TEST(Descriptors, RoomIsMadeWithinTheLimitAndNothingStaysOpen) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const std::size_t cap = limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t open = OpenDescriptors();
    const std::size_t asked = std::min<std::size_t>(cap, 2048);
    ReserveDescriptors(asked);
    EXPECT_GE(TableSize(), asked);
    EXPECT_EQ(OpenDescriptors(), open);
    // Past the limit and for none, nothing is opened either.
    ReserveDescriptors(cap == SIZE_MAX ? asked : cap + 1);
    ReserveDescriptors(0);
    EXPECT_EQ(OpenDescriptors(), open);
}

}  // namespace
}  // namespace qar::platform
#endif
