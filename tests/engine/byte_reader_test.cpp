/*
 * Reads the eight-byte block 01 to 08 through ByteReader, so that a value read also tells which
 * position it came from. The first test chains reads that fit and follows the cursor; the second
 * starts each case where its read cannot fit and checks that the failure stays.
 */
#include "engine/byte_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace qar {
namespace {

constexpr std::array<std::uint8_t, 8> kBlock{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

// Fields read one after another: each in its byte order, the cursor behind it.
TEST(ByteReader, ReadsEachByteOrderInTurn) {
    ByteReader reader(kBlock);
    EXPECT_EQ(reader.U8(), 0x01u);
    EXPECT_EQ(reader.Le16(), 0x0302u);
    EXPECT_EQ(reader.Be16(), 0x0405u);
    // Five bytes are gone here (1 + 2 + 2), so three are left; Rest() leaves the cursor alone,
    // since Take(3) below still gets the same three.
    EXPECT_EQ(reader.Rest().size(), 3u);
    EXPECT_EQ(reader.Rest().front(), 0x06);
    EXPECT_EQ(reader.Take(3).back(), 0x08);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.left(), 0u);

    ByteReader words(kBlock);
    EXPECT_EQ(words.Le32(), 0x04030201u);
    EXPECT_EQ(words.Be32(), 0x05060708u);
    // Seek counts from the start and Skip from the cursor: 2 + 3 = 5, where 0x06 lies.
    EXPECT_EQ(words.Seek(2).Skip(3).U8(), 0x06u);
    EXPECT_TRUE(words.ok());
}

// A read that does not fit whole yields nothing and fails the reader, and
// every read after it fails too, even one that would fit.
TEST(ByteReader, FailsForGoodAtTheEnd) {
    const struct {
        const char* what;
        std::uint64_t at;
        std::uint32_t (*read)(ByteReader&);
    } cases[] = {
        {"32 bits over the last 3 bytes", 5, [](ByteReader& r) { return r.Le32(); }},
        {"big-endian 32 bits over the last 3 bytes", 5, [](ByteReader& r) { return r.Be32(); }},
        {"16 bits over the last byte", 7, [](ByteReader& r) { return r.Be16(); }},
        {"a byte at the end", 8, [](ByteReader& r) { return r.U8(); }},
        {"a piece one byte too long", 4, [](ByteReader& r) { return std::uint32_t(r.Take(5).size()); }},
        {"a skip one byte too far", 4, [](ByteReader& r) { return r.Skip(5).U8(); }},
        {"a cursor moved past the end", 9, [](ByteReader& r) { return r.U8(); }},
        {"a skip near the 64-bit limit", 1, [](ByteReader& r) { return r.Skip(~std::uint64_t{0}).U8(); }},
        {"a piece near the 64-bit limit", 1,
         [](ByteReader& r) { return std::uint32_t(r.Take(~std::uint64_t{0}).size()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteReader reader(kBlock);
        reader.Seek(c.at);
        EXPECT_EQ(c.read(reader), 0u);
        EXPECT_FALSE(reader.ok());
        // A byte would fit at 0, so the zero shows that moving back does not clear the failure.
        EXPECT_EQ(reader.Seek(0).U8(), 0u);
        EXPECT_FALSE(reader.ok());
        EXPECT_EQ(reader.left(), 0u);
        EXPECT_TRUE(reader.Rest().empty());
    }
}

}  // namespace
}  // namespace qar
