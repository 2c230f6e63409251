// Figures for the sample disc's fighter frames, drawn as sprite artists draw
// them: on index 0, in flat areas of one index with a darker index beside
// each for the shaded side, a band of checkered dither between the two, and
// an outline of index 1 around every part. Everything is whole numbers, so
// that every build, whatever its floating point, draws the same pixels.
#pragma once

#include <cstdint>
#include <span>

namespace qar::sample {

// The indices of a 16-colour figure. Each part's shade is its index + 1.
inline constexpr std::uint8_t kFigureBackground = 0;
inline constexpr std::uint8_t kFigureOutline = 1;
inline constexpr std::uint8_t kFigureSkin = 2;
inline constexpr std::uint8_t kFigureHair = 4;
inline constexpr std::uint8_t kFigureGlow = 14;
inline constexpr std::uint8_t kFigureSpark = 15;

// Places and lengths on a canvas are in sixteenths of a pixel.
inline constexpr int kSubPixels = 16;
// An action moves through a turn of 64 phases.
inline constexpr int kPhasesPerTurn = 64;

// What stays the same in every frame of one fighter: the indices of the
// clothes (each of 6, 8, 10 and 12 once), its build and the side it faces.
struct FigureStyle {
    std::uint8_t top = 6;
    std::uint8_t legs = 8;
    std::uint8_t hands = 10;
    std::uint8_t belt = 12;
    int build = 100;  // percent: 85 slim to 120 broad
    int facing = 1;   // 1 faces right, -1 left
};
FigureStyle StyleOf(std::uint32_t seed);

enum class Action : std::uint8_t { Stance, Punch, Kick, Crouch };

// The sine of phase / 64 of a turn, times 1024.
int Sine(int phase);

// A picture of one index per pixel, rows top first, that parts are drawn into.
struct Canvas {
    int width = 0;
    int height = 0;
    std::span<std::uint8_t> pixels;  // width x height, or more rows, which stay untouched

    void Ellipse(int cx, int cy, int rx, int ry, std::uint8_t base);
    void Capsule(int x0, int y0, int x1, int y1, int radius, std::uint8_t base);
    void Put(int x, int y, std::uint8_t index);
};

// A fighter `height` pixels tall standing on the bottom edge of the box whose
// top left pixel is (left, top); it reaches 0.4 of its height either side of
// the box's centre line, left + 0.4 x height.
void DrawFighter(Canvas& canvas, int left, int top, int height, const FigureStyle& style, Action action, int phase);

// A thrown fireball filling the box: a core, a tail of the style's glove
// colour and a dithered glow about it.
void DrawEffect(Canvas& canvas, int left, int top, int width, int height, const FigureStyle& style, int phase);

}  // namespace qar::sample
