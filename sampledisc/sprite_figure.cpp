#include "sampledisc/sprite_figure.h"

#include <algorithm>
#include <cmath>

namespace qar::sample {
namespace {

// Light comes from the upper left: a part is shaded where its surface turns
// away from it, past kShadeFrom of its half-width, and dithered in the band
// just before.
constexpr double kShadeFrom = 0.3;
constexpr double kDitherFrom = 0.12;
constexpr double kOutlineWidth = 1.0;  // of a limb

std::uint8_t Shaded(std::uint8_t base, double turn, int x, int y) {
    if (turn > kShadeFrom) return static_cast<std::uint8_t>(base + 1);
    if (turn > kDitherFrom && ((x + y) & 1) != 0) return static_cast<std::uint8_t>(base + 1);
    return base;
}

struct Span {
    int first;
    int last;  // inclusive
};

Span Clip(double low, double high, int size) {
    return {std::max(0, static_cast<int>(std::floor(low))), std::min(size - 1, static_cast<int>(std::ceil(high)))};
}

}  // namespace

FigureStyle StyleOf(std::uint32_t seed) {
    FigureStyle style;
    std::uint8_t parts[] = {6, 8, 10, 12};
    // One of the 24 orders of the four clothes indices.
    std::uint32_t order = seed % 24;
    for (int i = 3; i > 0; --i) {
        std::swap(parts[i], parts[order % static_cast<std::uint32_t>(i + 1)]);
        order /= static_cast<std::uint32_t>(i + 1);
    }
    style.top = parts[0];
    style.legs = parts[1];
    style.hands = parts[2];
    style.belt = parts[3];
    constexpr int kBuilds = 8;
    style.build = 0.85 + 0.05 * static_cast<double>(seed / 24 % kBuilds);
    style.facing = seed % 3 == 2 ? -1 : 1;
    return style;
}

void Canvas::Put(int x, int y, std::uint8_t index) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = index;
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, std::uint8_t base) {
    if (rx < 0.5 || ry < 0.5) return;
    const auto inside = [&](int x, int y) {
        const double dx = (x + 0.5 - cx) / rx;
        const double dy = (y + 0.5 - cy) / ry;
        return dx * dx + dy * dy <= 1;
    };
    const Span rows = Clip(cy - ry - 2, cy + ry + 2, height);
    const Span columns = Clip(cx - rx - 2, cx + rx + 2, width);
    for (int y = rows.first; y <= rows.last; ++y) {
        for (int x = columns.first; x <= columns.last; ++x) {
            if (inside(x, y)) {
                Put(x, y, Shaded(base, ((x + 0.5 - cx) / rx + (y + 0.5 - cy) / ry) / 2, x, y));
            } else if (inside(x - 1, y) || inside(x + 1, y) || inside(x, y - 1) || inside(x, y + 1)) {
                // However narrow the ellipse, its outline closes about it.
                Put(x, y, kFigureOutline);
            }
        }
    }
}

void Canvas::Capsule(double x0, double y0, double x1, double y1, double radius, std::uint8_t base) {
    radius = std::max(radius, 0.75);
    const double outer = radius + kOutlineWidth;
    const double ax = x1 - x0;
    const double ay = y1 - y0;
    const double length2 = ax * ax + ay * ay;
    const double length = std::sqrt(length2);
    const double inverse2 = length2 > 0 ? 1 / length2 : 0;
    const double inverseRadius = 1 / radius;
    // The normal on the shaded side: the one pointing right and down.
    double nx = length > 0 ? -ay / length : 0;
    double ny = length > 0 ? ax / length : 1;
    if (nx + ny < 0) {
        nx = -nx;
        ny = -ny;
    }
    const Span rows = Clip(std::min(y0, y1) - outer, std::max(y0, y1) + outer, height);
    const Span columns = Clip(std::min(x0, x1) - outer, std::max(x0, x1) + outer, width);
    for (int y = rows.first; y <= rows.last; ++y) {
        // Only the stretch of the segment within `outer` of this row can
        // reach it: the columns about that stretch.
        const double centreY = y + 0.5;
        double low = 0;
        double high = 1;
        if (ay != 0) {
            const double a = (centreY - outer - y0) / ay;
            const double b = (centreY + outer - y0) / ay;
            low = std::max(0.0, std::min(a, b));
            high = std::min(1.0, std::max(a, b));
            if (low > high) continue;
        }
        const double reachLeft = std::min(x0 + low * ax, x0 + high * ax) - outer;
        const double reachRight = std::max(x0 + low * ax, x0 + high * ax) + outer;
        const int first = std::max(columns.first, static_cast<int>(std::floor(reachLeft)));
        const int last = std::min(columns.last, static_cast<int>(std::ceil(reachRight)));
        for (int x = first; x <= last; ++x) {
            const double px = x + 0.5 - x0;
            const double py = y + 0.5 - y0;
            const double t = std::min(1.0, std::max(0.0, (px * ax + py * ay) * inverse2));
            const double dx = px - t * ax;
            const double dy = py - t * ay;
            const double distance2 = dx * dx + dy * dy;
            if (distance2 <= radius * radius) {
                Put(x, y, Shaded(base, (dx * nx + dy * ny) * inverseRadius, x, y));
            } else if (distance2 <= outer * outer) {
                Put(x, y, kFigureOutline);
            }
        }
    }
}

void DrawFighter(Canvas& canvas, double left, double top, double height, const FigureStyle& style, Action action,
                 double phase) {
    const double centre = left + 0.4 * height;
    const double build = style.build;
    const double swing = std::sin(phase);
    const double reach = 0.5 + 0.5 * swing;  // how far a punch or a kick is out
    const double bob = 0.012 * (1 - std::cos(2 * phase));
    const double crouch = action == Action::Crouch ? 0.08 + 0.08 * reach : 0;
    const double upper = bob + crouch;  // how far the body above the hips sinks
    // A point of the figure: x from the centre line towards the facing side,
    // y down from the top of the box, both in figure heights.
    const auto X = [&](double x) { return centre + x * height * style.facing; };
    const auto Y = [&](double y) { return top + y * height; };
    const auto limb = [&](double x0, double y0, double x1, double y1, double x2, double y2, double r, std::uint8_t i) {
        canvas.Capsule(X(x0), Y(y0), X(x1), Y(y1), r * height * build, i);
        canvas.Capsule(X(x1), Y(y1), X(x2), Y(y2), r * height * build, i);
    };
    constexpr double kLimb = 0.045;
    constexpr double kArm = 0.036;
    const double hip = 0.53 + upper;
    const double shoulder = 0.25 + upper;

    // The far arm and leg first, so that the body covers them.
    const double farSwing = -swing * (action == Action::Stance ? 1 : 0.3);
    limb(-0.06, hip, -0.06 - 0.05 * farSwing - crouch, 0.75 + crouch * 0.6, -0.07 - 0.12 * farSwing, 0.95, kLimb,
         style.legs);
    canvas.Capsule(X(-0.07 - 0.12 * farSwing), Y(0.955), X(-0.02 - 0.12 * farSwing), Y(0.96), 0.025 * height,
                   style.hands);
    limb(-0.1, shoulder, -0.14 + 0.05 * farSwing, shoulder + 0.13, -0.08 + 0.09 * farSwing, shoulder + 0.2, kArm,
         style.top);
    canvas.Ellipse(X(-0.08 + 0.09 * farSwing), Y(shoulder + 0.21), 0.03 * height * build, 0.03 * height, style.hands);

    // The body, its belt and the head with its hair and an eye.
    canvas.Ellipse(X(0), Y(0.38 + upper), 0.15 * height * build, 0.17 * height, style.top);
    canvas.Capsule(X(-0.1), Y(0.52 + upper), X(0.1), Y(0.52 + upper), 0.022 * height, style.belt);
    const double headY = 0.11 + upper;
    // The hair behind the head, showing above it and at its sides.
    canvas.Ellipse(X(-0.005), Y(headY - 0.025), 0.072 * height, 0.06 * height, kFigureHair);
    canvas.Ellipse(X(0.02), Y(headY), 0.065 * height, 0.075 * height, kFigureSkin);
    canvas.Put(static_cast<int>(X(0.05)), static_cast<int>(Y(headY)), kFigureSpark);

    // The near leg and arm, which the action moves.
    if (action == Action::Kick) {
        limb(0.06, hip, 0.06 + 0.14 * reach, hip + 0.2 - 0.1 * reach, 0.08 + 0.3 * reach, 0.95 - 0.4 * reach, kLimb,
             style.legs);
    } else {
        limb(0.06, hip, 0.07 + 0.05 * swing + crouch, 0.75 + crouch * 0.6, 0.08 + 0.12 * swing, 0.95, kLimb,
             style.legs);
        canvas.Capsule(X(0.08 + 0.12 * swing), Y(0.955), X(0.13 + 0.12 * swing), Y(0.96), 0.025 * height, style.hands);
    }
    double handX = 0.09 - 0.09 * swing;
    double handY = shoulder + 0.2;
    if (action == Action::Punch) {
        handX = 0.12 + 0.26 * reach;
        handY = shoulder + 0.06 - 0.03 * reach;
        limb(0.1, shoulder, 0.1 + 0.14 * reach, shoulder + 0.1 - 0.03 * reach, handX, handY, kArm, style.top);
    } else {
        limb(0.1, shoulder, 0.14 - 0.05 * swing, shoulder + 0.13, handX, handY, kArm, style.top);
    }
    canvas.Ellipse(X(handX), Y(handY + 0.01), 0.032 * height * build, 0.03 * height, style.hands);
}

void DrawEffect(Canvas& canvas, double left, double top, double width, double height, const FigureStyle& style,
                double phase) {
    const double ry = height * 0.36;
    const double rx = std::min(width * 0.3, ry * 1.3);
    const double cx = style.facing > 0 ? left + width - rx - 2 : left + rx + 2;
    const double cy = top + height / 2 + std::sin(phase) * height * 0.05;
    // The glow: every other pixel of a ring about the core.
    const double glow = 1.35;
    for (int y = static_cast<int>(cy - ry * glow); y <= static_cast<int>(cy + ry * glow); ++y) {
        for (int x = static_cast<int>(cx - rx * glow); x <= static_cast<int>(cx + rx * glow); ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            const double d = dx * dx + dy * dy;
            if (d > 1.1 && d <= glow * glow && ((x + y) & 1) == 0) canvas.Put(x, y, kFigureSpark);
        }
    }
    const double tail = std::max(0.0, width - 2 * rx - 4);
    canvas.Capsule(cx - style.facing * (rx * 0.6 + tail * 0.8), cy + std::cos(phase) * ry * 0.2, cx, cy, ry * 0.45,
                   style.hands);
    canvas.Ellipse(cx, cy, rx, ry, kFigureGlow);
    canvas.Ellipse(cx - rx * 0.2, cy - ry * 0.2, rx * 0.4, ry * 0.4, kFigureSkin);
}

}  // namespace qar::sample
