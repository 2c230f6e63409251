// The inverse of the block picture decoders: true-colour pictures cut into
// 128 x 128 blocks of red, green, blue, alpha.
#pragma once

#include <cstdint>
#include <vector>

namespace qar::sample {

inline constexpr int kPictureBlockSide = 128;
inline constexpr int kScreenPictureWidth = 640;
inline constexpr int kScreenPictureHeight = 448;
inline constexpr std::size_t kScreenPictureFileBytes = 1'310'720;

// A true-colour picture as drawn: red, green, blue, alpha (0-255) per pixel,
// rows top row first.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The colour that every block pixel outside the picture holds, so that a
// decoder which does not pass over those pixels shows it.
inline constexpr std::uint8_t kOutsideFiller[4] = {0xEE, 0x11, 0xEE, 0x77};

// The expanded block picture: the 64-byte header (blocksAcross, blocksDown,
// width, height, and 58 unread bytes holding a pattern), then blocksAcross x
// blocksDown blocks. A picture larger than its blocks keeps only the covered
// part. Empty for counts above 255, a size above 65,535 or pixels of the
// wrong count.
std::vector<std::uint8_t> BuildBlockPicture(const RgbaPicture& picture, int blocksAcross, int blocksDown);

// The blocks that just cover the picture.
int BlocksFor(int pixels);

// A gallery GRC file: the covering block picture, LZ-compressed.
std::vector<std::uint8_t> WriteGalleryPicture(const RgbaPicture& picture);

// A screen DAT file: a 640 x 448 picture as 20 headerless blocks (4 rows of 5),
// the lines below 448 filled; empty for a picture of another size.
std::vector<std::uint8_t> WriteScreenPicture(const RgbaPicture& picture);

}  // namespace qar::sample
