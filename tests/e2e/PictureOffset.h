#pragma once

// Reading the strip of the column-coded picture (ColumnCode.h) off the
// screen: where it stands and how fast it moves, at any block size.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Desktop.h"  // Screenshot
#include "support/ColumnCode.h"

// How many screen pixels show how many picture pixels, across and down: 1
// and 1 at 100 %, 2 and 1 at 200 %; 3 and 2 where a compositor shrinks a
// picture drawn at 200 % to 150 % with a linear filter. There every third
// screen pixel from the picture's corner lies on a picture pixel, and the two
// between are blends of the picture pixels on either side.
struct BlockSize {
    int screen = 1;
    int picture = 1;

    // The picture pixel that screen pixel `offset` (from the picture's
    // corner) shows, or the first of the two it blends.
    std::int64_t PictureAt(int offset) const { return static_cast<std::int64_t>(offset) * picture / screen; }
    // Whether screen pixel `offset` shows one picture pixel alone.
    bool Exact(int offset) const { return picture == 1 || static_cast<std::int64_t>(offset) * picture % screen == 0; }
};

// Where the picture's column 0 is, in picture pixels left of screen pixel
// (left, y), read from `width` screen pixels of row y of the column-coded
// picture (ColumnCode.h): the strip's position (PanOffset). Nothing where the
// row shows no picture, or shows it torn or at another block size. Blends
// are passed over: a blend of columns 255 and 256 may pass for any column.
inline std::optional<int> PictureOffset(const Screenshot& shot, int left, int y, int width, BlockSize block = {}) {
    std::optional<int> offset;
    for (int x = 0; x < width; ++x) {
        if (!block.Exact(x)) continue;
        const auto cell = ColumnCode::Decode(shot.At(left + x, y));
        if (!cell) continue;
        const int here = cell->column - static_cast<int>(block.PictureAt(x));
        if (offset && *offset != here) return std::nullopt;
        offset = here;
    }
    return offset;
}

// The strip's offset as sampled while it scrolls: (seconds, offset).
using OffsetSamples = std::vector<std::pair<double, int>>;

// The speed in picture pixels a second, the slope of the straight line that
// fits the samples best (least squares), which a late or early sample moves
// less than it moves the slope from the first to the last; expects every
// offset on a tick's 5-pixel step and none behind the one before.
inline double ScrollSpeed(const OffsetSamples& samples) {
    double meanTime = 0, meanOffset = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].second % 5, 0) << "offset " << samples[i].second << " at " << samples[i].first << " s";
        if (i > 0) {
            EXPECT_GE(samples[i].second, samples[i - 1].second);
        }
        meanTime += samples[i].first / static_cast<double>(samples.size());
        meanOffset += samples[i].second / static_cast<double>(samples.size());
    }
    double covariance = 0, variance = 0;
    for (const auto& [seconds, offset] : samples) {
        covariance += (seconds - meanTime) * (offset - meanOffset);
        variance += (seconds - meanTime) * (seconds - meanTime);
    }
    return variance > 0 ? covariance / variance : 0;
}
