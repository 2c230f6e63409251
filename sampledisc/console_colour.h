// A palette colour as the game stores it in its 32-bit form.
#pragma once

#include <cstdint>

namespace qar::sample {

// Alpha is on the console's scale: 0x00 transparent, 0x80 opaque; values above
// 0x80 read as opaque too.
inline constexpr std::uint8_t kConsoleOpaque = 0x80;
// Alphas around the edge of opacity, with what they read as on the 0-255 scale.
inline constexpr std::uint8_t kConsoleNearlyOpaque = 0x7F;  // 254, still counted opaque
inline constexpr std::uint8_t kConsoleBeyondOpaque = 0xFF;  // 255
inline constexpr std::uint8_t kConsoleHalf = 0x40;          // 128
inline constexpr std::uint8_t kConsoleQuarter = 0x20;       // 64

struct ConsoleColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = kConsoleOpaque;
    friend bool operator==(const ConsoleColour&, const ConsoleColour&) = default;
};

}  // namespace qar::sample
