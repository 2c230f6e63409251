#include "engine/byte_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qar {
namespace {

using Block = std::array<std::uint8_t, 8>;

// Each store lays its value out in its byte order; the readers, which the
// decoders trust, read it back.
TEST(ByteWriter, StoresInEachByteOrderAndAdvances) {
    Block block{};
    ByteWriter writer(block);
    writer.Le16(0x0102).Be16(0x0304).Le24(0x050607);
    EXPECT_TRUE(writer.ok());
    EXPECT_EQ(writer.offset(), 7u);
    EXPECT_EQ(block, (Block{0x02, 0x01, 0x03, 0x04, 0x07, 0x06, 0x05, 0x00}));

    Block words{};
    ByteWriter(words).Le32(0xA1B2C3D4).Be32(0xA1B2C3D4);
    EXPECT_EQ(ReadLe32(words, 0), 0xA1B2C3D4u);
    EXPECT_EQ(ReadBe32(words, 4), 0xA1B2C3D4u);

    ByteWriter(words, 6).U8(0x1FF).Put(std::array<std::uint8_t, 1>{0x42});
    EXPECT_EQ(words[6], 0xFF);  // only the low byte of a wider value
    EXPECT_EQ(words[7], 0x42);
}

// A store that would pass the end stores none of its bytes, and nothing after
// it lands either, even a store that would fit.
TEST(ByteWriter, RefusesToPassTheEnd) {
    const struct {
        const char* what;
        std::uint64_t at;
        void (*store)(ByteWriter&);
    } cases[] = {
        {"32 bits over the last 3 bytes", 5, [](ByteWriter& w) { w.Le32(0xFFFFFFFF); }},
        {"16 bits over the last byte", 7, [](ByteWriter& w) { w.Be16(0xFFFF); }},
        {"a byte at the end", 8, [](ByteWriter& w) { w.U8(0xFF); }},
        {"a piece one byte too long", 0, [](ByteWriter& w) { w.Put(std::vector<std::uint8_t>(9, 0xFF)); }},
        {"a fill one byte too long", 4, [](ByteWriter& w) { w.Fill(0xFF, 5); }},
        {"a cursor moved past the end", 9, [](ByteWriter& w) { w.U8(0xFF); }},
        {"a cursor near the 64-bit limit", ~std::uint64_t{0}, [](ByteWriter& w) { w.U8(0xFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Block block{};
        ByteWriter writer(block);
        writer.Seek(c.at);
        c.store(writer);
        EXPECT_FALSE(writer.ok());
        writer.Seek(0).U8(0xFF);
        EXPECT_FALSE(writer.ok());
        EXPECT_EQ(block, Block{});
    }
}

TEST(ByteWriter, FillsAndWritesUpToTheEnd) {
    Block block{};
    ByteWriter writer(block);
    writer.Fill(0xAB, 6).Le16(0x0201);
    EXPECT_TRUE(writer.ok());
    EXPECT_EQ(writer.written().size(), block.size());
    EXPECT_EQ(block, (Block{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0x01, 0x02}));
}

}  // namespace
}  // namespace qar
