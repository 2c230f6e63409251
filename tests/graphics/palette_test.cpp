/*
 * Checks how ConvertPalette turns console palette bytes into WorkPalette entries of blue, green,
 * red and alpha, for 32-bit colours in plain order, 32-bit colours in CLUT order and 16-bit
 * colours. The tests convert a source made on the spot into a palette whose earlier content is
 * known, then compare four-byte entries, so they see both what was written and what was left
 * alone. NumberedWideSource and NumberedEntry belong together: one makes the input, the other
 * tells what its entry s must become, and a change to one formula needs the same change in the
 * other.
 */
#include "graphics/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qar {
namespace {

using Palette = std::array<std::uint8_t, kWorkPaletteSize>;
using ByteList = std::vector<std::uint8_t>;

constexpr std::uint8_t kEarlier = 0xAB;  // what the WorkPalette held before

Palette Filled(std::uint8_t value) {
    Palette palette;
    palette.fill(value);
    return palette;
}

// Entry 15 is bytes 60 to 63. The range is not checked: the caller keeps entry below a quarter of
// the palette's size.
ByteList EntryOf(const Palette& palette, int entry) {
    const auto at = palette.begin() + entry * 4;
    return ByteList(at, at + 4);
}

// A 32-bit source whose entry s carries red s, green s ^ 0x5A, blue 255 - s
// and the opaque console alpha: every entry tells where it came from.
ByteList NumberedWideSource(int entries) {
    ByteList source;
    // Beyond 256 entries the casts wrap and entry 256 would equal entry 0, so places could no
    // longer be told apart.
    for (int s = 0; s < entries; ++s) {
        source.insert(source.end(), {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s ^ 0x5A),
                                     static_cast<std::uint8_t>(255 - s), 0x80});
    }
    return source;
}

// The WorkPalette entry (blue, green, red, alpha) of numbered source entry s.
ByteList NumberedEntry(int s) {
    // Entry 16 is 10 4A EF 80 in the source and must become EF 4A 10 FF: red and blue change
    // places, and alpha 0x80 counts as opaque.
    return {static_cast<std::uint8_t>(255 - s), static_cast<std::uint8_t>(s ^ 0x5A), static_cast<std::uint8_t>(s),
            0xFF};
}

TEST(ConvertPalette, WideEntryTurnsToBlueGreenRedWithScaledAlpha) {
    // Console alpha is doubled and capped at 255: 0x7F gives 254, while 0x80 would give 256 and is
    // held at 255.
    const struct {
        std::uint8_t consoleAlpha;
        std::uint8_t alpha;
    } cases[] = {{0x00, 0}, {0x01, 2}, {0x40, 128}, {0x7F, 254}, {0x80, 255}, {0x81, 255}, {0xFF, 255}};
    for (const int count : {kPlain16Count, kClut256Count}) {
        for (const auto& c : cases) {
            ByteList source(PaletteSourceSize(count));
            source[0] = 0x10;
            source[1] = 0x20;
            source[2] = 0x30;
            source[3] = c.consoleAlpha;
            Palette palette = Filled(kEarlier);
            ASSERT_TRUE(ConvertPalette(source, palette, count));
            EXPECT_EQ(EntryOf(palette, 0), (ByteList{0x30, 0x20, 0x10, c.alpha}))
                << "count " << count << ", alpha " << int{c.consoleAlpha};
        }
    }
}

TEST(ConvertPalette, ClutOrderExchangesTheMiddleGroupsOfEveryRunOf32) {
    const ByteList source = NumberedWideSource(256);
    Palette palette = Filled(kEarlier);
    ASSERT_TRUE(ConvertPalette(source, palette, kClut256Count));

    const struct {
        int entry;
        int from;
    } named[] = {{8, 16}, {15, 23}, {16, 8}, {23, 15}, {40, 48}, {7, 7}, {24, 24}, {31, 31}, {255, 255}};
    for (const auto& c : named) EXPECT_EQ(EntryOf(palette, c.entry), NumberedEntry(c.from)) << "entry " << c.entry;

    // Every entry: bits 3 and 4 of its number trade places.
    for (int e = 0; e < 256; ++e) {
        // For entry 40 bit 3 is set and bit 4 clear, so from is 32 | 16 = 48. Entries whose two
        // bits are equal, such as 7 and 24, stay in place.
        const int bit3 = (e >> 3) & 1;
        const int bit4 = (e >> 4) & 1;
        const int from = (e & ~0x18) | bit3 << 4 | bit4 << 3;
        ASSERT_EQ(EntryOf(palette, e), NumberedEntry(from)) << "entry " << e;
    }
}

TEST(ConvertPalette, PlainWideOrderKeepsPlacesAndLaterEntries) {
    const ByteList source = NumberedWideSource(16);
    Palette palette = Filled(kEarlier);
    ASSERT_TRUE(ConvertPalette(source, palette, kPlain16Count));
    for (int e = 0; e < 16; ++e) EXPECT_EQ(EntryOf(palette, e), NumberedEntry(e)) << "entry " << e;
    for (std::size_t i = 16 * 4; i < palette.size(); ++i) ASSERT_EQ(palette[i], kEarlier) << "byte " << i;
}

TEST(ConvertPalette, ShortColoursWidenTheirChannelsAndAreOpaque) {
    // Each channel has five bits and is multiplied by 8 without filling the low bits: 31 becomes
    // 0xF8, not 0xFF. The lowest five bits are blue, the highest of the three groups red. Bit 15
    // changes nothing, so 0x8000 is opaque black.
    const struct {
        std::uint16_t colour;
        ByteList entry;  // blue, green, red, alpha
    } cases[] = {
        {0x7FFF, {0xF8, 0xF8, 0xF8, 0xFF}}, {0x001F, {0xF8, 0x00, 0x00, 0xFF}}, {0x03E0, {0x00, 0xF8, 0x00, 0xFF}},
        {0x7C00, {0x00, 0x00, 0xF8, 0xFF}}, {0x8000, {0x00, 0x00, 0x00, 0xFF}}, {0xFFFF, {0xF8, 0xF8, 0xF8, 0xFF}},
        {0x0421, {0x08, 0x08, 0x08, 0xFF}}, {0x0000, {0x00, 0x00, 0x00, 0xFF}},
    };
    ByteList source;
    // Colours are stored low byte first: 0x7C00 goes in as 00 7C.
    for (const auto& c : cases)
        source.insert(source.end(), {std::uint8_t(c.colour & 0xFF), std::uint8_t(c.colour >> 8)});
    // Eight cases fill only half of the 16 colours; zeros make up the rest, since a short source
    // is refused.
    source.resize(PaletteSourceSize(kShort16Count));
    Palette palette = Filled(kEarlier);
    ASSERT_TRUE(ConvertPalette(source, palette, kShort16Count));
    for (std::size_t e = 0; e < std::size(cases); ++e) {
        EXPECT_EQ(EntryOf(palette, static_cast<int>(e)), cases[e].entry) << std::hex << cases[e].colour;
    }
    for (std::size_t i = 16 * 4; i < palette.size(); ++i) ASSERT_EQ(palette[i], kEarlier) << "byte " << i;
}

TEST(ConvertPalette, SixteenColourFormsLeaveTheLastFullPaletteAbove15) {
    Palette palette = Filled(0);
    ASSERT_TRUE(ConvertPalette(NumberedWideSource(256), palette, kClut256Count));
    const Palette full = palette;
    ASSERT_TRUE(ConvertPalette(ByteList(32, 0x11), palette, kShort16Count));
    ASSERT_TRUE(ConvertPalette(ByteList(64, 0x22), palette, kPlain16Count));
    EXPECT_TRUE(std::equal(palette.begin() + 64, palette.end(), full.begin() + 64));
    // Alpha 0x22 doubled is 0x44, which shows that the second 16-colour conversion did reach the
    // last entry below the kept ones.
    EXPECT_EQ(EntryOf(palette, 15), (ByteList{0x22, 0x22, 0x22, 0x44}));
}

TEST(ConvertPalette, RefusesUnknownCountsAndShortSourcesWritingNothing) {
    // Unknown counts come with plenty of bytes, so only the count can cause the refusal; known
    // counts come with one byte too few or none. 256 is itself unknown: callers must pass
    // kClut256Count, not the number of colours.
    const struct {
        int count;
        std::size_t sourceSize;
    } cases[] = {
        {0, 1024},    {-1, 1024},          {32, 1024},          {256, 1024},           {1023, 1024},
        {1025, 4096}, {kShort16Count, 31}, {kPlain16Count, 63}, {kClut256Count, 1023}, {kShort16Count, 0},
    };
    for (const auto& c : cases) {
        Palette palette = Filled(kEarlier);
        EXPECT_FALSE(ConvertPalette(ByteList(c.sourceSize, 0x33), palette, c.count)) << c.count;
        EXPECT_EQ(palette, Filled(kEarlier)) << c.count;
    }
}

}  // namespace
}  // namespace qar
