// Copying a window of a picture onto a surface: only the part of the window
// that lies inside the picture is copied, and the rest of the destination
// keeps its pixels, whatever the window's edges.

#include <gtest/gtest.h>

#include <climits>

#include "Canvas.h"

namespace {

constexpr Pixel kKept = 0xDEADBEEF;  // the destination's own pixels
constexpr std::int32_t kPictureWidth = 4, kPictureHeight = 3;
constexpr std::int32_t kTargetWidth = 6, kTargetHeight = 4;

// Picture pixel (x, y) is 0xFF000000 + 16 * y + x.
Pixel PicturePixel(std::int64_t x, std::int64_t y) { return static_cast<Pixel>(0xFF000000 + 16 * y + x); }

struct CopyCase {
    std::string name;
    TRect dest;
    TRect source;
    std::vector<std::string> expected;  // target rows: '.' kept, else the copied picture column and row, "xy"
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Render(const std::vector<Pixel>& target) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < kTargetHeight; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < kTargetWidth; ++x) {
            const Pixel p = target[static_cast<std::size_t>(y * kTargetWidth + x)];
            if (x > 0) row.push_back(' ');
            row.push_back(p == kKept ? '.' : static_cast<char>('0' + (p & 0xF)));
            row.push_back(p == kKept ? '.' : static_cast<char>('0' + ((p >> 4) & 0xF)));
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<CopyCase> CopyCases() {
    const std::string none = ".. .. .. .. .. ..";
    return {
        {"Inside", {1, 1, 3, 3}, {2, 1, 4, 3}, {none, ".. 21 31 .. .. ..", ".. 22 32 .. .. ..", none}},
        {"WholePictureAtOrigin",
         {0, 0, 6, 4},
         {0, 0, 6, 4},
         {"00 10 20 30 .. ..", "01 11 21 31 .. ..", "02 12 22 32 .. ..", none}},
        {"PartlyLeftOfColumn0",
         {0, 0, 6, 4},
         {-2, 0, 4, 4},
         {".. .. 00 10 20 30", ".. .. 01 11 21 31", ".. .. 02 12 22 32", none}},
        {"PartlyRightOfTheLastColumn", {0, 0, 3, 1}, {2, 0, 5, 1}, {"20 30 .. .. .. ..", none, none, none}},
        {"WhollyRightOfThePicture", {0, 0, 6, 4}, {4, 0, 10, 4}, {none, none, none, none}},
        {"WhollyLeftOfThePicture", {0, 0, 6, 4}, {-6, 0, 0, 4}, {none, none, none, none}},
        {"BelowTheLastRow", {0, 0, 2, 4}, {0, 2, 2, 6}, {"02 12 .. .. .. ..", none, none, none}},
        {"AboveRow0", {0, 0, 1, 2}, {0, -1, 1, 1}, {none, "00 .. .. .. .. ..", none, none}},
        {"DestinationPartlyOutsideTheTarget", {-1, 3, 2, 5}, {0, 0, 3, 2}, {none, none, none, "10 20 .. .. .. .."}},
        {"EmptyWidth", {0, 0, 0, 4}, {0, 0, 0, 4}, {none, none, none, none}},
        // The right edge wrapped past the largest column: the window lies far
        // right of the picture and shows nothing of it.
        {"LeftNearTheLargestColumn", {0, 0, 6, 4}, {INT32_MAX - 2, 0, INT32_MIN + 3, 4}, {none, none, none, none}},
        {"LeftNearTheSmallestColumn", {0, 0, 6, 4}, {INT32_MIN, 0, INT32_MIN + 6, 4}, {none, none, none, none}},
        {"TopNearTheLargestRow", {0, 0, 6, 4}, {0, INT32_MAX - 1, 6, INT32_MIN + 2}, {none, none, none, none}},
        {"HugeWindowFromColumn0",
         {0, 0, INT32_MAX, 4},
         {0, 0, INT32_MAX, 4},
         {"00 10 20 30 .. ..", "01 11 21 31 .. ..", "02 12 22 32 .. ..", none}},
        {"MirroredWindowCopiesNothing", {0, 0, 4, 3}, {4, 0, 0, 3}, {none, none, none, none}},
        // Unequal sizes, never asked by the viewer: the common part, unscaled.
        {"UnequalSizes", {0, 0, 2, 1}, {1, 1, 4, 3}, {"11 21 .. .. .. ..", none, none, none}},
    };
}

class CopyRect : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyRect, CopiesOnlyWhatLiesInsideThePicture) {
    const CopyCase& c = GetParam();
    std::vector<Pixel> pictureBits;
    for (std::int32_t y = 0; y < kPictureHeight; ++y) {
        for (std::int32_t x = 0; x < kPictureWidth; ++x) pictureBits.push_back(PicturePixel(x, y));
    }
    std::vector<Pixel> targetBits(kTargetWidth * kTargetHeight, kKept);
    TCanvas picture, target;
    picture.Bind({pictureBits.data(), kPictureWidth, kPictureHeight, kPictureWidth});
    target.Bind({targetBits.data(), kTargetWidth, kTargetHeight, kTargetWidth});
    target.CopyRect(c.dest, picture, c.source);
    EXPECT_EQ(Render(targetBits), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Canvas, CopyRect, testing::ValuesIn(CopyCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Canvas, EmptyPictureCopiesNothing) {
    std::vector<Pixel> targetBits(kTargetWidth * kTargetHeight, kKept);
    TCanvas emptyPicture, target;
    target.Bind({targetBits.data(), kTargetWidth, kTargetHeight, kTargetWidth});
    target.CopyRect({0, 0, 6, 4}, emptyPicture, {0, 0, 6, 4});
    EXPECT_EQ(targetBits, std::vector<Pixel>(kTargetWidth * kTargetHeight, kKept));
    EXPECT_EQ(target.CopyMode, TCopyMode::cmSrcCopy);
}

}  // namespace
