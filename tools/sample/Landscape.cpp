/*
 * Computes a picture of sky, mountain ranges, a mirroring lake and a shore with pines, each pixel
 * from its coordinates alone. The constructor works out every range's ridge line once per column;
 * after that FillRow only reads, so rows can be asked for in any order and the same size gives the
 * same picture. At picks the layer for a pixel, and the lake calls AboveWater again at a mirrored
 * position. All randomness comes from Lattice with fixed seeds, so changing a seed changes the
 * shapes.
 */
#include "Landscape.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Value noise: a hash per lattice point, smoothly interpolated, in [0, 1].
double Lattice(std::int64_t i, std::int64_t j, std::uint32_t seed) {
    // The casts wrap negative indices into large unsigned values, so cell -1, which ShoreTop asks
    // for at the left edge, hashes like any other.
    auto h = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4Fu ^
             seed;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 32;
    return static_cast<double>(h & 0xFFFFFF) / static_cast<double>(0xFFFFFF);
}

// Any colour type with r, g and b.
template <class C>
C Mix(C a, C b, double t) {
    // Callers rely on this clamp: Sky and Shore pass weights below 0 or above 1.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The slope is zero at 0 and 1, so neighbouring noise cells join without a crease.
double Smooth(double t) { return t * t * (3 - 2 * t); }

double Noise(double x, double y, std::uint32_t seed) {
    // Floor, unlike a plain cast, rounds negative coordinates down too, which keeps the fractions
    // in [0, 1).
    const double fx = std::floor(x), fy = std::floor(y);
    const auto i = static_cast<std::int64_t>(fx), j = static_cast<std::int64_t>(fy);
    const double tx = Smooth(x - fx), ty = Smooth(y - fy);
    const double top = Lattice(i, j, seed) + (Lattice(i + 1, j, seed) - Lattice(i, j, seed)) * tx;
    const double bottom = Lattice(i, j + 1, seed) + (Lattice(i + 1, j + 1, seed) - Lattice(i, j + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

// Octaves of noise, each finer and fainter, in [0, 1].
double Fractal(double x, double y, std::uint32_t seed, int octaves) {
    // Dividing by the summed weights keeps the result in [0, 1]; `octaves` must be at least 1, or
    // this is 0 / 0.
    double sum = 0, weight = 1, total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += Noise(x, y, seed + static_cast<std::uint32_t>(octave)) * weight;
        total += weight;
        x *= 2.03;
        y *= 2.03;
        weight *= 0.5;
    }
    return sum / total;
}

struct Range {
    double relief;  // fraction of the height its peaks rise above the lake
    double scale;   // pixels per noise period
    double r, g, b;
    double haze;  // how far it fades into the sky at the horizon
};

// Far to near.
constexpr std::array<Range, 4> kRanges{{
    {0.30, 700, 92, 96, 140, 0.55},
    {0.22, 450, 70, 78, 112, 0.38},
    {0.14, 300, 48, 62, 80, 0.20},
    {0.08, 180, 34, 52, 48, 0.05},
}};

constexpr double kHorizon = 0.5;  // fraction of the height where the lake begins

}  // namespace

Landscape::Landscape(std::int32_t width, std::int32_t height)
    : width_(width), height_(height), horizon_(kHorizon * height), ridges_(kRanges.size()) {
    for (std::size_t k = 0; k < kRanges.size(); ++k) {
        ridges_[k].resize(static_cast<std::size_t>(width));
        for (std::int32_t x = 0; x < width; ++x) {
            // Averaged octaves crowd around 0.5: stretch them to make peaks and passes.
            const double n = Fractal(x / kRanges[k].scale, 0.5, 101 + 17 * static_cast<std::uint32_t>(k), 6);
            // Noise of 0.28 or less leaves the ridge at the horizon. With height 1000 and relief
            // 0.30, n = 0.5 gives lift 0.5 and a ridge at row 500 - 300 * 0.25 = 425. Above 0.72
            // lift passes 1, so the outer max stops peaks at 4% of the height.
            const double lift = std::max((n - 0.28) / 0.44, 0.0);
            ridges_[k][static_cast<std::size_t>(x)] =
                std::max(horizon_ - height * kRanges[k].relief * lift * lift, 0.04 * height);
        }
    }
}

void Landscape::FillRow(std::int32_t y, std::span<std::uint32_t> row) const {
    // Clamping before rounding keeps a channel at 255 or less, so it cannot spill into its
    // neighbour's bits.
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); };
    for (std::int32_t x = 0; x < width_; ++x) {
        const Colour c = At(x, y);
        row[static_cast<std::size_t>(x)] = channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
    }
}

Landscape::Colour Landscape::At(std::int32_t x, std::int32_t y) const {
    if (y >= ShoreTop(x)) {
        return Shore(x, y);
    }
    if (y < horizon_) {
        return AboveWater(x, y);
    }
    // The lake mirrors what lies above it, rippled, and darker with depth.
    const double depth = (y - horizon_) / (height_ - horizon_);
    const double ripple = std::sin(y * 0.9 + Noise(x / 40.0, y / 3.0, 7) * 6) * 3 * depth;
    const auto mirroredX = std::clamp(static_cast<std::int32_t>(x + ripple), 0, width_ - 1);
    // With height 1000, row 500 mirrors row 499 and row 999 mirrors row 0. The clamp on the column
    // keeps ripples at the edges inside `ridges_`.
    const auto mirroredY = std::max(static_cast<std::int32_t>(2 * horizon_ - y - 1), 0);
    return Mix(AboveWater(mirroredX, mirroredY), Colour{20, 34, 60}, 0.25 + 0.45 * depth);
}

Landscape::Colour Landscape::Sky(std::int32_t x, std::int32_t y) const {
    const double t = y / horizon_;
    Colour sky = Mix(Colour{28, 58, 128}, Colour{238, 160, 120}, std::pow(t, 1.8));
    const double sunX = 0.32 * width_, sunY = 0.33 * height_, sunRadius = 0.05 * height_;
    const double distance = std::hypot(x - sunX, y - sunY);
    sky = Mix(sky, Colour{255, 214, 150}, 0.8 * std::exp(-distance / (5 * sunRadius)));
    if (distance < sunRadius) {
        // Full strength is reached two pixels inside the rim, which softens the sun's edge.
        sky = Mix(sky, Colour{255, 244, 214}, (sunRadius - distance) / 2);
    }
    const double cloud = Fractal(x / 260.0, y / 45.0, 33, 5) - 0.55;
    if (cloud > 0 && t < 0.8) {
        const Colour lit = Mix(Colour{255, 236, 230}, Colour{210, 140, 150}, t);
        // The cover fades to nothing at t = 0.8, so the clouds end there without a visible edge.
        sky = Mix(sky, lit, std::min(1.0, cloud * 4) * (0.8 - t) * 1.2);
    }
    return sky;
}

Landscape::Colour Landscape::AboveWater(std::int32_t x, std::int32_t y) const {
    // The nearest range that reaches this row hides those behind it.
    for (std::size_t k = kRanges.size(); k-- > 0;) {
        const double ridge = ridges_[k][static_cast<std::size_t>(x)];
        if (y < ridge) {
            continue;
        }
        const Range& range = kRanges[k];
        const double shade = Noise(x / 9.0, y / 9.0, 55 + static_cast<std::uint32_t>(k)) * 0.25;
        Colour rock = Mix(Colour{range.r, range.g, range.b}, Colour{0, 0, 0}, shade);
        const double snowLine = horizon_ - height_ * (0.19 + 0.03 * Noise(x / 25.0, 0.5, 61));
        const bool snowy = k == 0 && y < snowLine;
        if (snowy) {
            rock = Mix(rock, Colour{236, 228, 240}, 0.75);
        }
        // The haze colour comes from the row just above the horizon, whatever row the rock is on.
        return Mix(rock, Sky(x, static_cast<std::int32_t>(horizon_) - 1), range.haze);
    }
    return Sky(x, y);
}

double Landscape::ShoreTop(std::int32_t x) const {
    const double meadow = height_ * (0.88 - 0.05 * Fractal(x / 500.0, 3.5, 77, 4));
    // A pine, a dark triangle, stands in some of the cells along the shore.
    constexpr std::int32_t kSpacing = 23;
    double top = meadow;
    // A pine's centre can lie anywhere in its cell, so its triangle may reach into the next one.
    for (std::int32_t cell = x / kSpacing - 1; cell <= x / kSpacing + 1; ++cell) {
        if (Lattice(cell, 0, 91) < 0.45) {
            continue;
        }
        const double centre = (cell + Lattice(cell, 1, 91)) * kSpacing;
        const double tall = height_ * (0.07 + 0.09 * Lattice(cell, 2, 91));
        const double halfWidth = tall * 0.22;
        const double across = std::abs(x - centre);
        if (across < halfWidth) {
            // The foot sits 4 pixels below the meadow line. A pine 100 tall has half-width 22, so
            // 11 pixels from its centre it rises 46 above the meadow.
            top = std::min(top, meadow + 4 - tall * (1 - across / halfWidth));
        }
    }
    return top;
}

Landscape::Colour Landscape::Shore(std::int32_t x, std::int32_t y) const {
    const double grain = Noise(x / 3.0, y / 3.0, 13) * 0.3;
    // Negative above 85% of the height, as on the pines, where Mix then gives the plain lighter
    // green.
    const double towardsBottom = (y - 0.85 * height_) / (0.15 * height_);
    return Mix(Mix(Colour{26, 58, 34}, Colour{10, 24, 16}, towardsBottom), Colour{0, 0, 0}, grain);
}
