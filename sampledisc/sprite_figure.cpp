#include "sampledisc/sprite_figure.h"

#include <algorithm>
#include <array>

namespace qar::sample {
namespace {

using Wide = std::int64_t;

constexpr int kUnit = 1024;  // of a sine
constexpr int kHalf = kSubPixels / 2;
constexpr int kOutline = kSubPixels;  // one pixel about every part

// Light comes from the upper left: a part is shaded where its surface turns
// away from it, past 0.3 of its half-width, and dithered in the band from
// 0.12 on.
constexpr Wide kShadeSquared[] = {9, 100};   // 0.3 squared
constexpr Wide kDitherSquared[] = {9, 625};  // 0.12 squared

std::uint8_t Shaded(std::uint8_t base, bool shade, bool dither, int x, int y) {
    if (shade || (dither && ((x + y) & 1) != 0)) return static_cast<std::uint8_t>(base + 1);
    return base;
}

int Centre(int pixel) {
    return pixel * kSubPixels + kHalf;
}

// The pixels whose centres may lie within [low, high] sub-pixels, inside [0, size).
int FirstPixel(Wide low) {
    return static_cast<int>(std::max<Wide>(0, low / kSubPixels - 1));
}
int LastPixel(Wide high, int size) {
    return static_cast<int>(std::min<Wide>(size - 1, high / kSubPixels + 1));
}

// The first quarter of a turn of 64 phases, 1024 sin(2 pi k / 64).
constexpr std::array<int, 17> kQuarterSine = {0,   100, 200, 297, 392, 483,  569,  650, 724,
                                              792, 851, 903, 946, 980, 1004, 1019, 1024};

int Cosine(int phase) {
    return Sine(phase + kPhasesPerTurn / 4);
}

// base + scale x a sine, in thousandths of the figure's height.
int Swung(int base, int scale, int sine) {
    return base + scale * sine / kUnit;
}

}  // namespace

int Sine(int phase) {
    constexpr int kQuarter = kPhasesPerTurn / 4;
    phase = ((phase % kPhasesPerTurn) + kPhasesPerTurn) % kPhasesPerTurn;
    const int within = phase % kQuarter;
    switch (phase / kQuarter) {
        case 0: return kQuarterSine[static_cast<std::size_t>(within)];
        case 1: return kQuarterSine[static_cast<std::size_t>(kQuarter - within)];
        case 2: return -kQuarterSine[static_cast<std::size_t>(within)];
        default: return -kQuarterSine[static_cast<std::size_t>(kQuarter - within)];
    }
}

FigureStyle StyleOf(std::uint32_t seed) {
    FigureStyle style;
    std::array<std::uint8_t, 4> parts = {6, 8, 10, 12};
    // One of the 24 orders of the four clothes indices.
    std::uint32_t order = seed % 24;
    for (std::uint32_t i = 3; i > 0; --i) {
        std::swap(parts[i], parts[order % (i + 1)]);
        order /= i + 1;
    }
    style.top = parts[0];
    style.legs = parts[1];
    style.hands = parts[2];
    style.belt = parts[3];
    constexpr std::uint32_t kBuilds = 8;
    constexpr int kBuildStep = 5;
    style.build = 85 + kBuildStep * static_cast<int>(seed / 24 % kBuilds);
    style.facing = seed % 3 == 2 ? -1 : 1;
    return style;
}

void Canvas::Put(int x, int y, std::uint8_t index) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = index;
}

void Canvas::Ellipse(int cx, int cy, int rx, int ry, std::uint8_t base) {
    if (rx < kHalf || ry < kHalf) return;
    const Wide whole = Wide{rx} * ry;
    const auto inside = [&](int x, int y) {
        const Wide dx = Wide{Centre(x) - cx} * ry;
        const Wide dy = Wide{Centre(y) - cy} * rx;
        return dx * dx + dy * dy <= whole * whole;
    };
    for (int y = FirstPixel(cy - ry - kOutline); y <= LastPixel(cy + ry + kOutline, height); ++y) {
        for (int x = FirstPixel(cx - rx - kOutline); x <= LastPixel(cx + rx + kOutline, width); ++x) {
            if (inside(x, y)) {
                // Twice the turn away from the light: dx / rx + dy / ry.
                const Wide turn = Wide{Centre(x) - cx} * ry + Wide{Centre(y) - cy} * rx;
                const Wide side = turn > 0 ? turn * turn : 0;
                const Wide span = 4 * whole * whole;
                Put(x, y,
                    Shaded(base, side * kShadeSquared[1] > kShadeSquared[0] * span,
                           side * kDitherSquared[1] > kDitherSquared[0] * span, x, y));
            } else if (inside(x - 1, y) || inside(x + 1, y) || inside(x, y - 1) || inside(x, y + 1)) {
                // However narrow the ellipse, its outline closes about it.
                Put(x, y, kFigureOutline);
            }
        }
    }
}

void Canvas::Capsule(int x0, int y0, int x1, int y1, int radius, std::uint8_t base) {
    radius = std::max(radius, kSubPixels * 3 / 4);
    const int outer = radius + kOutline;
    const Wide ax = x1 - x0;
    const Wide ay = y1 - y0;
    const Wide length2 = ax * ax + ay * ay;
    // The side that is shaded: the normal (-ay, ax) pointing right and down.
    const Wide sign = ax - ay < 0 ? -1 : 1;
    const Wide r2 = Wide{radius} * radius;
    const Wide outer2 = Wide{outer} * outer;
    const int top = std::min(y0, y1);
    const int bottom = std::max(y0, y1);
    for (int y = FirstPixel(top - outer); y <= LastPixel(bottom + outer, height); ++y) {
        // Only the stretch of the segment within `outer` of this row can
        // reach it: the columns about that stretch.
        const int centreY = Centre(y);
        const Wide low = std::max(centreY - outer, top);
        const Wide high = std::min(centreY + outer, bottom);
        Wide left = std::min(x0, x1);
        Wide right = std::max(x0, x1);
        if (ay != 0) {
            if (low > high) continue;
            const Wide a = x0 + (low - y0) * ax / ay;
            const Wide b = x0 + (high - y0) * ax / ay;
            left = std::min(a, b);
            right = std::max(a, b);
        } else if (centreY - outer > bottom || centreY + outer < top) {
            continue;
        }
        for (int x = FirstPixel(left - outer); x <= LastPixel(right + outer, width); ++x) {
            const Wide px = Centre(x) - x0;
            const Wide py = centreY - y0;
            const Wide along = px * ax + py * ay;
            const Wide cross = ax * py - ay * px;  // |a| times the distance from the line
            bool in = false;
            bool ring = false;
            if (length2 == 0 || along <= 0 || along >= length2) {
                const Wide ex = along >= length2 && length2 > 0 ? px - ax : px;
                const Wide ey = along >= length2 && length2 > 0 ? py - ay : py;
                in = ex * ex + ey * ey <= r2;
                ring = ex * ex + ey * ey <= outer2;
            } else {
                in = cross * cross <= r2 * length2;
                ring = cross * cross <= outer2 * length2;
            }
            if (in) {
                const Wide side = length2 == 0 ? py : sign * cross;
                const Wide side2 = side > 0 ? side * side : 0;
                const Wide span = r2 * std::max<Wide>(length2, 1);
                Put(x, y,
                    Shaded(base, side2 * kShadeSquared[1] > kShadeSquared[0] * span,
                           side2 * kDitherSquared[1] > kDitherSquared[0] * span, x, y));
            } else if (ring) {
                Put(x, y, kFigureOutline);
            }
        }
    }
}

void DrawFighter(Canvas& canvas, int left, int top, int height, const FigureStyle& style, Action action, int phase) {
    // A point of the figure in thousandths of its height: x from the centre
    // line towards the side it faces, y down from the top of the box.
    const Wide scale = Wide{height} * kSubPixels;
    const int centre = left * kSubPixels + static_cast<int>(scale * 400 / 1000);
    const auto X = [&](int x) { return centre + static_cast<int>(style.facing * x * scale / 1000); };
    const auto Y = [&](int y) { return top * kSubPixels + static_cast<int>(y * scale / 1000); };
    const auto length = [&](int milli, int build) { return static_cast<int>(milli * scale * build / 100'000); };
    const auto limb = [&](int x0, int y0, int x1, int y1, int x2, int y2, int r, std::uint8_t index) {
        canvas.Capsule(X(x0), Y(y0), X(x1), Y(y1), length(r, style.build), index);
        canvas.Capsule(X(x1), Y(y1), X(x2), Y(y2), length(r, style.build), index);
    };
    const int swing = Sine(phase);
    const int reach = (kUnit + swing) / 2;  // how far a punch or a kick is out, 0 to 1024
    const int bob = 12 * (kUnit - Cosine(2 * phase)) / kUnit;
    const int crouch = action == Action::Crouch ? 80 + 80 * reach / kUnit : 0;
    const int upper = bob + crouch;  // how far the body above the hips sinks
    constexpr int kLeg = 45;
    constexpr int kArm = 36;
    constexpr int kFoot = 25;
    constexpr int kFloor = 955;
    const int hip = 530 + upper;
    const int shoulder = 250 + upper;

    // The far arm and leg first, so that the body covers them.
    const int far = action == Action::Stance ? -swing : -swing * 3 / 10;
    const int farFoot = Swung(-70, -120, far);
    limb(-60, hip, Swung(-60 - crouch, -50, far), 750 + crouch * 6 / 10, farFoot, 950, kLeg, style.legs);
    canvas.Capsule(X(farFoot), Y(kFloor), X(farFoot + 50), Y(kFloor + 5), length(kFoot, 100), style.hands);
    const int farHand = Swung(-80, 90, far);
    limb(-100, shoulder, Swung(-140, 50, far), shoulder + 130, farHand, shoulder + 200, kArm, style.top);
    canvas.Ellipse(X(farHand), Y(shoulder + 210), length(30, style.build), length(30, 100), style.hands);

    // The body, its belt, the hair behind the head, the head and an eye.
    canvas.Ellipse(X(0), Y(380 + upper), length(150, style.build), length(170, 100), style.top);
    canvas.Capsule(X(-100), Y(520 + upper), X(100), Y(520 + upper), length(22, 100), style.belt);
    const int head = 110 + upper;
    canvas.Ellipse(X(-5), Y(head - 25), length(72, 100), length(60, 100), kFigureHair);
    canvas.Ellipse(X(20), Y(head), length(65, 100), length(75, 100), kFigureSkin);
    canvas.Put(X(50) / kSubPixels, Y(head) / kSubPixels, kFigureSpark);

    // The near leg and arm, which the action moves.
    if (action == Action::Kick) {
        limb(60, hip, 60 + 140 * reach / kUnit, hip + 200 - 100 * reach / kUnit, 80 + 300 * reach / kUnit,
             950 - 400 * reach / kUnit, kLeg, style.legs);
    } else {
        const int foot = Swung(80, 120, swing);
        limb(60, hip, Swung(70 + crouch, 50, swing), 750 + crouch * 6 / 10, foot, 950, kLeg, style.legs);
        canvas.Capsule(X(foot), Y(kFloor), X(foot + 50), Y(kFloor + 5), length(kFoot, 100), style.hands);
    }
    int handX = Swung(90, -90, swing);
    int handY = shoulder + 200;
    if (action == Action::Punch) {
        handX = 120 + 260 * reach / kUnit;
        handY = shoulder + 60 - 30 * reach / kUnit;
        limb(100, shoulder, 100 + 140 * reach / kUnit, shoulder + 100 - 30 * reach / kUnit, handX, handY, kArm,
             style.top);
    } else {
        limb(100, shoulder, Swung(140, -50, swing), shoulder + 130, handX, handY, kArm, style.top);
    }
    canvas.Ellipse(X(handX), Y(handY + 10), length(32, style.build), length(30, 100), style.hands);
}

void DrawEffect(Canvas& canvas, int left, int top, int width, int height, const FigureStyle& style, int phase) {
    const int ry = height * kSubPixels * 36 / 100;
    const int rx = std::min(width * kSubPixels * 3 / 10, ry * 13 / 10);
    const int cx =
        style.facing > 0 ? (left + width) * kSubPixels - rx - 2 * kSubPixels : left * kSubPixels + rx + 2 * kSubPixels;
    const int cy = (top * 2 + height) * kSubPixels / 2 + Sine(phase) * height * kSubPixels / 20 / kUnit;
    if (rx < kHalf || ry < kHalf) return;
    // The glow: every other pixel of a ring about the core, from 1.1 to 1.35
    // times its radii.
    const Wide whole = Wide{rx} * ry;
    for (int y = FirstPixel(cy - ry * 14 / 10); y <= LastPixel(cy + ry * 14 / 10, canvas.height); ++y) {
        for (int x = FirstPixel(cx - rx * 14 / 10); x <= LastPixel(cx + rx * 14 / 10, canvas.width); ++x) {
            const Wide dx = Wide{Centre(x) - cx} * ry;
            const Wide dy = Wide{Centre(y) - cy} * rx;
            const Wide d = dx * dx + dy * dy;
            const Wide r = whole * whole;
            if (d * 100 > r * 110 && d * 10'000 <= r * 18'225 && ((x + y) & 1) == 0) canvas.Put(x, y, kFigureSpark);
        }
    }
    const int tail = std::max(0, width * kSubPixels - 2 * rx - 4 * kSubPixels);
    canvas.Capsule(cx - style.facing * (rx * 6 / 10 + tail * 8 / 10), cy + Cosine(phase) * ry / 5 / kUnit, cx, cy,
                   ry * 45 / 100, style.hands);
    canvas.Ellipse(cx, cy, rx, ry, kFigureGlow);
    canvas.Ellipse(cx - rx / 5, cy - ry / 5, rx * 4 / 10, ry * 4 / 10, kFigureSkin);
}

}  // namespace qar::sample
