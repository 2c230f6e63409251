#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include "platform/file.h"

namespace qar::platform {
namespace {

constexpr std::uintptr_t kLine = 64;
constexpr std::uintptr_t kPage = 4096;

std::uintptr_t Address(const void* memory) {
    return reinterpret_cast<std::uintptr_t>(memory);
}

// Every block starts on a line, the large fixed ones on a page; zero-filled
// blocks are zero throughout, and every block can be written to its end and
// given back.
TEST(Memory, BlocksAreAlignedZeroFilledAndWholeToTheirEnd) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{2'048}, std::size_t{262'144}, std::size_t{18'083'840}}) {
        SCOPED_TRACE(size);
        for (const Memory kind : {Memory::Fixed, Memory::FixedSmallPages}) {
            auto* zeroed = static_cast<std::uint8_t*>(AllocateZeroed(size, kind));
            ASSERT_NE(zeroed, nullptr);
            EXPECT_EQ(Address(zeroed) % (size >= 262'144 ? kPage : kLine), 0u);
            for (std::size_t i = 0; i < size; i += size / 64 + 1) ASSERT_EQ(zeroed[i], 0) << i;
            EXPECT_EQ(zeroed[size - 1], 0);
            std::memset(zeroed, 0x5A, size);
            Release(zeroed);
        }

        auto* scratch = static_cast<std::uint8_t*>(Allocate(size));
        ASSERT_NE(scratch, nullptr);
        EXPECT_EQ(Address(scratch) % kLine, 0u);
        std::memset(scratch, 0xA5, size);
        Release(scratch);

        auto* movable = static_cast<std::uint8_t*>(AllocateZeroed(size, Memory::Movable));
        ASSERT_NE(movable, nullptr);
        EXPECT_EQ(movable[size - 1], 0);
        Release(movable);
    }
    Release(nullptr);
}

#ifndef _WIN32
// A small-page buffer of which a few bytes are written holds those bytes'
// pages and no more, even where the kernel hands out 2 MiB pages unasked.
TEST(Memory, SmallPageMemoryHoldsOnlyThePagesTouched) {
    constexpr std::size_t kSize = 18'083'840;
    constexpr std::size_t kTouched[] = {0, 1'000'000, 4'200'000};
    auto* memory = static_cast<std::uint8_t*>(AllocateZeroed(kSize, Memory::FixedSmallPages));
    ASSERT_NE(memory, nullptr);
    for (const std::size_t at : kTouched) memory[at] = 1;
    std::vector<unsigned char> resident((kSize + kPage - 1) / kPage);
    ASSERT_EQ(mincore(memory, kSize, resident.data()), 0);
    std::size_t pages = 0;
    for (const unsigned char page : resident) pages += page & 1;
    EXPECT_GE(pages, std::size(kTouched));
    EXPECT_LE(pages, 2 * std::size(kTouched)) << "pages resident of " << resident.size();
    Release(memory);
}
#endif

}  // namespace
}  // namespace qar::platform
