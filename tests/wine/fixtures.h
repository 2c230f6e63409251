// The game folders that the GUI driver works the tool on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qar::wine {

// The test disc: the sample disc's executable, palettes and fighter sheets,
// changed for three fighters and given one gallery picture.
inline constexpr int kSampleFighter = 0;        // both sheets as the sample disc has them
inline constexpr int kMissingSheetFighter = 1;  // no DATA/OBJ sheet: the job warns, then converts OBJ2
inline constexpr int kLongJobFighter = 2;       // DATA/OBJ sheet of many large frames
inline constexpr char kExecutableName[] = "DVKT_418.06";

// The long sheet: every frame is one 4-bit picture of this size. Enough
// frames that the job is still running when a driver slowed down by a busy
// machine presses Cancel; a Cancel that lands stops it after a few.
inline constexpr int kLongFrameCount = 64;
inline constexpr int kLongFrameTiles = 255;  // the largest frame: 4,080 x 4,080 pixels
inline constexpr char kLongSheetPrefix[] = "P02_A";
// Its BMP: 118 bytes of headers and 16-colour palette, then 4,080 rows of 2,040 bytes.
inline constexpr std::int64_t kLongFrameBmpSize = 14 + 40 + 16 * 4 + 2040LL * 4080;

bool WriteTestDisc(const std::string& root);

// Folders that Open refuses, each with one warning.
enum class Refusal { WrongSize, NoDefPalette, NoFrontPalette };
bool WriteRefusedFolder(const std::string& root, Refusal refusal);

// The gallery picture DATA/GALLERY/ART0_0/00.GRC of the test disc, written
// as GA000_.BMP: a band of transparent pixels, a band at alpha 128 and an
// opaque band. One pixel of each band, as drawn.
struct BandPixel {
    int x;
    int y;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};
inline constexpr int kGalleryWidth = 96;
inline constexpr int kGalleryHeight = 32;
inline constexpr BandPixel kTransparentPixel{5, 7, 0, 200, 0, 0};
inline constexpr BandPixel kHalfPixel{40, 7, 200, 100, 0, 128};
inline constexpr BandPixel kOpaquePixel{80, 7, 20, 40, 220, 255};

}  // namespace qar::wine
