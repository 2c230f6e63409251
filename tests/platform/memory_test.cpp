#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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
        auto* zeroed = static_cast<std::uint8_t*>(AllocateZeroed(size));
        ASSERT_NE(zeroed, nullptr);
        EXPECT_EQ(Address(zeroed) % (size >= 262'144 ? kPage : kLine), 0u);
        for (std::size_t i = 0; i < size; i += size / 64 + 1) ASSERT_EQ(zeroed[i], 0) << i;
        EXPECT_EQ(zeroed[size - 1], 0);
        std::memset(zeroed, 0x5A, size);
        Release(zeroed);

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

}  // namespace
}  // namespace qar::platform
