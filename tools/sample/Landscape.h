#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A mountain landscape at dusk: a sky with the sun and clouds, ranges fading
// into the haze, a lake that mirrors them and a shore with pines. The same
// size always gives the same picture; rows are made one at a time.
class Landscape {
public:
    Landscape(std::int32_t width, std::int32_t height);

    // Fills `row` (width entries) with the 0x00RRGGBB colours of row `y`, 0 at the top.
    void FillRow(std::int32_t y, std::span<std::uint32_t> row) const;

private:
    struct Colour {
        double r, g, b;
    };

    Colour At(std::int32_t x, std::int32_t y) const;
    Colour Sky(std::int32_t x, std::int32_t y) const;
    Colour AboveWater(std::int32_t x, std::int32_t y) const;
    double ShoreTop(std::int32_t x) const;
    Colour Shore(std::int32_t x, std::int32_t y) const;

    std::int32_t width_;
    std::int32_t height_;
    double horizon_;                           // the lake's top row
    std::vector<std::vector<double>> ridges_;  // per range, far to near: each column's top row
};
