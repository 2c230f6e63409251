// How the pixels of a finished picture are laid out. Each value is the layout's
// colour count, the number the game's formats and the BMP header use for it.
#pragma once

namespace qar {

enum class PixelLayout : int {
    TrueColour = 0,    // 4 bytes per pixel: blue, green, red, alpha
    Indexed16 = 16,    // two palette indices per byte
    Indexed256 = 256,  // one palette index per pixel
};

// The number of palette entries the layout uses: 0, 16 or 256.
constexpr int ColourCount(PixelLayout layout) {
    return static_cast<int>(layout);
}

}  // namespace qar
