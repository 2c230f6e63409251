/*
 * Packs a 16-colour picture into a file of fixed size, 64 bytes of palette and then 65,536 bytes
 * of pixel pairs, after checking the input.
 */
#include "sampledisc/mission_picture_writer.h"

namespace qar::sample {
namespace {

constexpr std::size_t kPixelCount = std::size_t{kMissionWidth} * kMissionHeight;
constexpr std::size_t kPaletteBytes = kMissionColours * 4;
static_assert(kPaletteBytes + kPixelCount / 2 == kMissionFileBytes);
constexpr unsigned kNibbleBits = 4;

}  // namespace

std::vector<std::uint8_t> WriteMissionPicture(const MissionPicture& picture) {
    if (picture.pixels.size() != kPixelCount) return {};
    for (std::uint8_t index : picture.pixels) {
        // A larger index would not fit its nibble; in a left pixel it would also change the right
        // neighbour.
        if (index >= kMissionColours) return {};
    }
    std::vector<std::uint8_t> out(kMissionFileBytes);
    std::uint8_t* at = out.data();
    for (const ConsoleColour& colour : picture.palette) {
        *at++ = colour.red;
        *at++ = colour.green;
        *at++ = colour.blue;
        *at++ = colour.alpha;
    }
    const std::uint8_t* pixel = picture.pixels.data();
    // A left 3 and a right 10 become 3 | 10 << 4 = 0xA3.
    for (std::size_t pair = 0; pair < kPixelCount / 2; ++pair, pixel += 2) {
        *at++ = static_cast<std::uint8_t>(pixel[0] | pixel[1] << kNibbleBits);
    }
    return out;
}

}  // namespace qar::sample
