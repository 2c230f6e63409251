#include "graphics/palette.h"

namespace qar {
namespace {

// WorkPalette entry: blue, green, red, alpha (0-255), the BMP colour-table order.
constexpr std::size_t kEntryBytes = 4;
constexpr std::uint8_t kOpaque = 0xFF;

// 32-bit source entry: red, green, blue, alpha on the console's scale, where
// 0x80 is opaque.
constexpr std::size_t kSourceRed = 0;
constexpr std::size_t kSourceGreen = 1;
constexpr std::size_t kSourceBlue = 2;
constexpr std::size_t kSourceAlpha = 3;
constexpr std::uint8_t kConsoleAlphaMax = 0x7F;

// 16-bit source entry: three 5-bit channels, blue in bits 0-4, green 5-9, red
// 10-14; bit 15 plays no part. Each channel lands in the top five bits.
constexpr std::size_t kShortEntryBytes = 2;
constexpr unsigned kChannelMask = 0x1F;
constexpr unsigned kGreenShift = 5;
constexpr unsigned kRedShift = 10;
constexpr unsigned kChannelWiden = 3;

constexpr int kShortEntries = 16;
constexpr int kPlainEntries = 16;
constexpr int kClutEntries = 256;

static_assert(PaletteSourceSize(kClut256Count) == kClutEntries * kEntryBytes);
static_assert(PaletteSourceSize(kPlain16Count) == kPlainEntries * kEntryBytes);
static_assert(PaletteSourceSize(kShort16Count) == kShortEntries * kShortEntryBytes);
static_assert(kClutEntries * kEntryBytes == kWorkPaletteSize);

// In CLUT storage order the second and third groups of 8 entries of every run
// of 32 trade places: bits 3 and 4 of the entry number are exchanged.
constexpr unsigned kClutSwapBits = 0x18;
constexpr unsigned kClutSecondGroup = 0x08;
constexpr unsigned kClutThirdGroup = 0x10;
constexpr unsigned kClutGroupSize = 8;

constexpr unsigned ClutSourceEntry(unsigned entry) {
    switch (entry & kClutSwapBits) {
        case kClutSecondGroup: return entry + kClutGroupSize;
        case kClutThirdGroup: return entry - kClutGroupSize;
        default: return entry;
    }
}

constexpr std::uint8_t ScaleConsoleAlpha(std::uint8_t alpha) {
    return alpha > kConsoleAlphaMax ? kOpaque : static_cast<std::uint8_t>(2 * alpha);
}

constexpr std::uint8_t WidenChannel(unsigned value, unsigned shift) {
    return static_cast<std::uint8_t>(((value >> shift) & kChannelMask) << kChannelWiden);
}

void ConvertWideEntries(Bytes source, std::span<std::uint8_t, kWorkPaletteSize> workPalette, int entries,
                        bool clutOrder) {
    for (int entry = 0; entry < entries; ++entry) {
        const unsigned from = clutOrder ? ClutSourceEntry(static_cast<unsigned>(entry)) : static_cast<unsigned>(entry);
        const std::uint8_t* in = source.data() + from * kEntryBytes;
        std::uint8_t* out = workPalette.data() + static_cast<std::size_t>(entry) * kEntryBytes;
        out[kBlueByte] = in[kSourceBlue];
        out[kGreenByte] = in[kSourceGreen];
        out[kRedByte] = in[kSourceRed];
        out[kAlphaByte] = ScaleConsoleAlpha(in[kSourceAlpha]);
    }
}

void ConvertShortEntries(Bytes source, std::span<std::uint8_t, kWorkPaletteSize> workPalette) {
    for (int entry = 0; entry < kShortEntries; ++entry) {
        const unsigned value = *ReadLe16(source, static_cast<std::uint64_t>(entry) * kShortEntryBytes);
        std::uint8_t* out = workPalette.data() + static_cast<std::size_t>(entry) * kEntryBytes;
        out[kBlueByte] = WidenChannel(value, 0);
        out[kGreenByte] = WidenChannel(value, kGreenShift);
        out[kRedByte] = WidenChannel(value, kRedShift);
        out[kAlphaByte] = kOpaque;
    }
}

}  // namespace

bool ConvertPalette(Bytes source, std::span<std::uint8_t, kWorkPaletteSize> workPalette, int count) {
    const std::size_t needed = PaletteSourceSize(count);
    if (needed == 0 || source.size() < needed) return false;
    switch (count) {
        case kClut256Count: ConvertWideEntries(source, workPalette, kClutEntries, true); break;
        case kPlain16Count: ConvertWideEntries(source, workPalette, kPlainEntries, false); break;
        case kShort16Count: ConvertShortEntries(source, workPalette); break;
    }
    return true;
}

}  // namespace qar
