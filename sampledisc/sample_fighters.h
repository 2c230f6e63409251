// The fighter part of the sample disc: the game executable, both palette
// files and the OBJ and OBJ2 sheets of all 48 fighters, and the model they
// are drawn from, so that tests can tell what a decoder must produce.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qar::sample {

inline constexpr int kObjSheet = 0;   // DATA/OBJ/Pnn.GRC, file size of row n
inline constexpr int kObj2Sheet = 1;  // DATA/OBJ2/Pnn.GRC, file size of row 52 + n
inline constexpr int kSampleExecutableSize = 5'485'144;
inline constexpr char kSampleExecutableName[] = "DVKT_418.06";

// One frame as the decoder must draw it.
struct DrawnFrame {
    int number = 0;                     // entry number in the frame table, the output name's suffix
    int width = 0;                      // pixels
    int height = 0;                     // pixels
    int palette = 0;                    // 0-7 within the sheet's palette group
    std::vector<std::uint8_t> indices;  // one 4-bit index per pixel, top row first
    // The frame's 16 colours as the decoder converts them: blue, green, red,
    // alpha, each 5-bit channel shifted left 3 and alpha 255.
    std::array<std::array<std::uint8_t, 4>, 16> colours{};
};

struct DrawnSheet {
    std::string path;                // below the disc's root, '/'-separated: "DATA/OBJ/P00.GRC"
    int fileRow = 0;                 // the table row whose size the file has
    int decodedRow = 0;              // the first row of that size, which names and colours it
    std::string prefix;              // output name prefix of decodedRow, "P00_A"
    std::vector<DrawnFrame> frames;  // non-empty entries, in table order
};

// The model of one sheet; `sheet` is kObjSheet or kObj2Sheet.
DrawnSheet SampleFighterSheet(int fighter, int sheet);

}  // namespace qar::sample
