// The inverse of the mission picture decoder: a 512 x 256 picture of 16
// colours with its palette in front (MISnn.BIN).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sampledisc/console_colour.h"

namespace qar::sample {

inline constexpr int kMissionWidth = 512;
inline constexpr int kMissionHeight = 256;
inline constexpr int kMissionColours = 16;
inline constexpr std::size_t kMissionFileBytes = 65'600;

struct MissionPicture {
    std::array<ConsoleColour, kMissionColours> palette{};  // plain order
    std::vector<std::uint8_t> pixels;                      // 512 x 256 indices 0-15, top row first
};

// The file: 16 colours, then two pixels per byte with the left one in the
// low nibble. Empty for a wrong pixel count or an index above 15.
std::vector<std::uint8_t> WriteMissionPicture(const MissionPicture& picture);

}  // namespace qar::sample
