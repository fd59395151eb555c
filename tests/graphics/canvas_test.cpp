// Copying a window of a picture onto a surface: only the part of the window
// that lies inside the picture is copied, and the rest of the destination
// keeps its pixels, whatever the window's edges. A surface bound erased ends
// exactly as one filled with the background before the same drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/detail/RowWriters.h"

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
}

// A surface copied onto itself reads every source pixel before it is written
// over, as if through a copy of the surface, whichever way the two overlap.
TEST(Canvas, SurfaceCopiedOntoItselfReadsItsPixelsBeforeOverwritingThem) {
    struct Case {
        const char* name;
        TRect dest;
        TRect source;
    };
    const Case cases[] = {
        {"down", {0, 1, 4, 3}, {0, 0, 4, 2}},          {"up", {0, 0, 4, 2}, {0, 1, 4, 3}},
        {"right", {1, 0, 4, 3}, {0, 0, 3, 3}},         {"left", {0, 0, 3, 3}, {1, 0, 4, 3}},
        {"down and left", {0, 1, 3, 3}, {1, 0, 4, 2}}, {"onto itself", {0, 0, 4, 3}, {0, 0, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pixel> bits;
        for (std::int32_t y = 0; y < kPictureHeight; ++y) {
            for (std::int32_t x = 0; x < kPictureWidth; ++x) bits.push_back(PicturePixel(x, y));
        }
        std::vector<Pixel> expected = bits;
        for (std::int32_t y = 0; y < c.dest.Height(); ++y) {
            for (std::int32_t x = 0; x < c.dest.Width(); ++x)
                expected[static_cast<std::size_t>((c.dest.Top + y) * kPictureWidth + c.dest.Left + x)] =
                    PicturePixel(c.source.Left + x, c.source.Top + y);
        }
        TCanvas canvas;
        canvas.Bind({bits.data(), kPictureWidth, kPictureHeight, kPictureWidth});
        canvas.CopyRect(c.dest, canvas, c.source);
        EXPECT_EQ(bits, expected);
    }
}

// Drawing on a surface bound erased, against filling it with the background
// first and then drawing the same: the result must be the same pixel for
// pixel, whatever the drawing covers, and nothing of what the surface held
// before may remain.
constexpr Pixel kBackground = 0xFF123456;
constexpr Pixel kStale = 0xFFBADBAD;  // what the surface held before the paint
constexpr std::int32_t kSurfaceWidth = 10, kSurfaceHeight = 8;

enum class From { Picture, EmptyPicture, Itself };

struct Copy {
    TRect dest;
    From from;
    TRect source;
};

struct ErasedCase {
    std::string name;
    std::vector<Copy> copies;
};

void PrintTo(const ErasedCase& c, std::ostream* out) { *out << c.name; }

// One-pixel copies at every other pixel, in a checkerboard: each cuts the
// background still pending into more pieces, more than it can hold at once.
std::vector<Copy> Checkerboard() {
    std::vector<Copy> copies;
    for (std::int32_t y = 0; y < kSurfaceHeight; ++y) {
        for (std::int32_t x = y % 2; x < kSurfaceWidth; x += 2)
            copies.push_back({{x, y, x + 1, y + 1}, From::Picture, {x % 4, y % 3, x % 4 + 1, y % 3 + 1}});
    }
    return copies;
}

std::vector<ErasedCase> ErasedCases() {
    const TRect whole{0, 0, kSurfaceWidth, kSurfaceHeight};
    return {
        {"NothingDrawn", {}},
        {"LeftOfColumn0", {{whole, From::Picture, {-6, 0, 4, 8}}}},
        {"RightOfTheLastColumn", {{whole, From::Picture, {2, 0, 12, 8}}}},
        {"BelowTheLastRow", {{{0, 0, 4, 8}, From::Picture, {0, 0, 4, 8}}}},
        {"AboveRow0AndLeftOfColumn0", {{whole, From::Picture, {-1, -1, 9, 7}}}},
        {"EmptyPicture", {{whole, From::EmptyPicture, whole}}},
        {"OverlappingCopies",
         {{{0, 0, 3, 3}, From::Picture, {0, 0, 3, 3}}, {{2, 1, 5, 4}, From::Picture, {1, 0, 4, 3}}}},
        {"TheSameCopyTwice", {{whole, From::Picture, {1, 0, 11, 8}}, {whole, From::Picture, {1, 0, 11, 8}}}},
        {"MoreCopiesThanPendingPieces", Checkerboard()},
        // The second copy reads the first one's pixels and the background
        // below the picture, which has not been written yet.
        {"CopyOfTheSurfaceItself",
         {{{0, 0, 3, 8}, From::Picture, {1, 0, 4, 8}}, {{3, 2, 6, 8}, From::Itself, {0, 0, 3, 6}}}},
        {"CopyOfItsOwnBackground", {{{0, 0, 2, 2}, From::Itself, {8, 6, 10, 8}}}},
    };
}

class ErasedSurface : public testing::TestWithParam<ErasedCase> {
protected:
    ErasedSurface() {
        for (std::int32_t y = 0; y < kPictureHeight; ++y) {
            for (std::int32_t x = 0; x < kPictureWidth; ++x) pictureBits_.push_back(PicturePixel(x, y));
        }
        picture_.Bind({pictureBits_.data(), kPictureWidth, kPictureHeight, kPictureWidth});
    }

    // The target after the case's copies, bound erased or filled beforehand;
    // bound at `scale`, its surface is `width` x `height` pixels.
    std::vector<Pixel> Paint(bool erased, std::int32_t scale = 1, std::int32_t width = kSurfaceWidth,
                             std::int32_t height = kSurfaceHeight) {
        std::vector<Pixel> target(static_cast<std::size_t>(width * height), erased ? kStale : kBackground);
        const PixelSurface surface{target.data(), width, height, width};
        TCanvas canvas;
        if (erased) {
            canvas.BindErased(surface, kBackground, scale);
        } else {
            canvas.Bind(surface, scale);
        }
        for (const Copy& copy : GetParam().copies) {
            const TCanvas& source = copy.from == From::Picture ? picture_ : copy.from == From::Itself ? canvas : empty_;
            canvas.CopyRect(copy.dest, source, copy.source);
        }
        canvas.Unbind();
        return target;
    }

    std::vector<Pixel> pictureBits_;
    TCanvas picture_, empty_;
};

TEST_P(ErasedSurface, EndsAsOneFilledWithTheBackgroundFirst) { EXPECT_EQ(Paint(true), Paint(false)); }

// Bound at a scale, as on a screen at 200 %, the same drawing ends as it does
// unscaled with every pixel a scale x scale block, the blocks of the last
// column and row cut by the surface's edges.
TEST_P(ErasedSurface, AtAScaleEndsAsUnscaledInBlocks) {
    const std::vector<Pixel> unscaled = Paint(false);
    for (const std::int32_t scale : {2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::int32_t width = kSurfaceWidth * scale - 1, height = kSurfaceHeight * scale - 1;
        std::vector<Pixel> expected;
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x)
                expected.push_back(unscaled[static_cast<std::size_t>(y / scale * kSurfaceWidth + x / scale)]);
        }
        EXPECT_EQ(Paint(true, scale, width, height), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Canvas, ErasedSurface, testing::ValuesIn(ErasedCases()),
                         [](const auto& info) { return info.param.name; });

// The pixels of `surface` that differ from `expected`, a smaller surface's
// rows of `width` pixels, in its top-left corner, and from the background
// everywhere else.
std::int64_t Differing(const PixelSurface& surface, const std::vector<Pixel>& expected, std::int32_t width) {
    const std::vector<Pixel> background(static_cast<std::size_t>(surface.width), kBackground);
    const auto expectedHeight = static_cast<std::int32_t>(expected.size() / static_cast<std::size_t>(width));
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < surface.height; ++y) {
        const Pixel* row = surface.bits + std::ptrdiff_t{y} * surface.stride;
        const std::int32_t cornerWidth = y < expectedHeight ? width : 0;
        const Pixel* corner = expected.data() + std::ptrdiff_t{y} * cornerWidth;
        if (std::equal(row, row + cornerWidth, corner) &&
            std::equal(row + cornerWidth, row + surface.width, background.begin()))
            continue;
        for (std::int32_t x = 0; x < surface.width; ++x)
            differing += row[x] != (x < cornerWidth ? corner[x] : kBackground);
    }
    return differing;
}

// A frame too large for the cache is written past it. Its rows start at
// every offset from a 16-byte boundary, by strides of every remainder
// modulo 4 pixels, and so do the drawings in them: from left edges 0 to 7
// on a surface that starts at a boundary or a pixel past one, as at scale 2
// blocks start only every other pixel. At each scale, it ends as a small
// surface does.
TEST(Canvas, LargeSurfaceEndsAsASmallOne) {
    constexpr std::int32_t kSmallWidth = 64, kSmallHeight = 12, kLargeWidth = 2048, kLargeHeight = 2048;
    static_assert(std::size_t{kLargeWidth} * kLargeHeight * sizeof(Pixel) >= canvas::kStreamedBytes);
    constexpr std::int32_t kWideWidth = 50;  // a wide picture, for rows of many 16-byte stores
    std::vector<Pixel> pictureBits;
    for (std::int32_t y = 0; y < kPictureHeight; ++y) {
        for (std::int32_t x = 0; x < kWideWidth; ++x) pictureBits.push_back(PicturePixel(x, y));
    }
    TCanvas picture;
    picture.Bind({pictureBits.data(), kWideWidth, kPictureHeight, kWideWidth});
    const auto paint = [&](const PixelSurface& surface, std::int32_t scale) {
        std::fill_n(surface.bits, std::ptrdiff_t{surface.height} * surface.stride, kStale);
        TCanvas canvas;
        canvas.BindErased(surface, kBackground, scale);
        for (std::int32_t left = 0; left < 8; ++left)
            canvas.CopyRect({left, left, left + kWideWidth, left + 3}, picture, {-1, 0, kWideWidth - 1, 3});
        canvas.Unbind();
    };

    constexpr std::int32_t kPixelsIn16Bytes = 16 / sizeof(Pixel), kStrides = kPixelsIn16Bytes, kStarts = 2;
    std::vector<Pixel> large(static_cast<std::size_t>(kLargeWidth + kStrides) * kLargeHeight + 2 * kPixelsIn16Bytes);
    const auto misalignment = reinterpret_cast<std::uintptr_t>(large.data()) % 16 / sizeof(Pixel);
    Pixel* const aligned = large.data() + (kPixelsIn16Bytes - misalignment) % kPixelsIn16Bytes;
    for (const std::int32_t scale : {1, 2, 3}) {
        const std::int32_t smallWidth = kSmallWidth * scale;
        std::vector<Pixel> small(static_cast<std::size_t>(smallWidth) * kSmallHeight * scale);
        paint({small.data(), smallWidth, kSmallHeight * scale, smallWidth}, scale);
        for (std::int32_t stride = kLargeWidth; stride < kLargeWidth + kStrides; ++stride) {
            for (std::int32_t offset = 0; offset < kStarts; ++offset) {
                const PixelSurface surface{aligned + offset, stride, kLargeHeight, stride};
                paint(surface, scale);
                EXPECT_EQ(Differing(surface, small, smallWidth), 0)
                    << "scale " << scale << ", " << stride << " pixels a row, starting " << 4 * offset
                    << " bytes past a 16-byte boundary";
            }
        }
    }
}

TEST(Canvas, ErasedSurfaceShowsItsBackgroundWhenItsPixelsAreAskedFor) {
    std::vector<Pixel> target(kSurfaceWidth * kSurfaceHeight, kStale);
    TCanvas canvas;
    canvas.BindErased({target.data(), kSurfaceWidth, kSurfaceHeight, kSurfaceWidth}, kBackground);
    const PixelSurface& surface = canvas.Surface();
    EXPECT_EQ(surface.bits, target.data());
    EXPECT_EQ(target, std::vector<Pixel>(target.size(), kBackground));
}

}  // namespace
