// A palette colour as the game stores it in its 32-bit form.
#pragma once

#include <cstdint>

namespace qar::sample {

// Alpha is on the console's scale: 0x00 transparent, 0x80 opaque; values above
// 0x80 read as opaque too.
inline constexpr std::uint8_t kConsoleOpaque = 0x80;

struct ConsoleColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = kConsoleOpaque;
    friend bool operator==(const ConsoleColour&, const ConsoleColour&) = default;
};

}  // namespace qar::sample
