// The game's palette forms and their conversion into the WorkPalette.
#pragma once

#include <cstdint>
#include <span>

#include "engine/byte_reader.h"
#include "engine/media.h"

namespace qar {

// The three counts in use and the source bytes each one reads.
inline constexpr int kClut256Count = 1024;  // 256 entries of 32-bit colour in CLUT storage order
inline constexpr int kPlain16Count = 64;    // 16 entries of 32-bit colour in plain order
inline constexpr int kShort16Count = 16;    // 16 entries of 16-bit colour in plain order

// Fills WorkPalette entries from `source` in the form `count` selects. Returns
// false, writing nothing, for an unknown count or a source too short for it.
bool ConvertPalette(Bytes source, std::span<std::uint8_t, kWorkPaletteSize> workPalette, int count);

// Bytes of source that `count` reads, 0 for an unknown count.
constexpr std::size_t PaletteSourceSize(int count) {
    switch (count) {
        case kClut256Count: return 1024;
        case kPlain16Count: return 64;
        case kShort16Count: return 32;
        default: return 0;
    }
}

}  // namespace qar
