// Figures for the sample disc's fighter frames, drawn as sprite artists draw
// them: on index 0, in flat areas of one index with a darker index beside
// each for the shaded side, a band of checkered dither between the two, and
// an outline of index 1 around every part.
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

// What stays the same in every frame of one fighter: the indices of the
// clothes (each of 6, 8, 10 and 12 once), proportions and the side it faces.
struct FigureStyle {
    std::uint8_t top = 6;
    std::uint8_t legs = 8;
    std::uint8_t hands = 10;
    std::uint8_t belt = 12;
    double build = 1;  // 0.85 slim to 1.2 broad
    int facing = 1;    // 1 faces right, -1 left
};
FigureStyle StyleOf(std::uint32_t seed);

enum class Action : std::uint8_t { Stance, Punch, Kick, Crouch };

// A picture of one index per pixel, rows top first, that parts are drawn into.
struct Canvas {
    int width = 0;
    int height = 0;
    std::span<std::uint8_t> pixels;  // width x height

    void Ellipse(double cx, double cy, double rx, double ry, std::uint8_t base);
    void Capsule(double x0, double y0, double x1, double y1, double radius, std::uint8_t base);
    void Put(int x, int y, std::uint8_t index);
};

// A fighter of `height` pixels standing on the bottom edge of the box whose
// top left is (left, top); it reaches 0.4 of its height either side of the
// box's centre line `left + 0.4 x height`. `phase` in radians moves it
// through its action.
void DrawFighter(Canvas& canvas, double left, double top, double height, const FigureStyle& style, Action action,
                 double phase);

// A thrown fireball filling the box: a core, a tail of the style's glove
// colour and a dithered glow about it.
void DrawEffect(Canvas& canvas, double left, double top, double width, double height, const FigureStyle& style,
                double phase);

}  // namespace qar::sample
