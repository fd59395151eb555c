// Pixel storage: zeroed, moved without copies, and given back to the system
// as soon as a picture is replaced.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Fixtures.h"
#include "pixels/PixelBuffer.h"

namespace {

// This process's mapped memory (the size field of /proc/self/statm). It is
// the process's own address space, so other processes on the machine do not
// move it; it is read without allocating, so reading does not move it either.
std::uint64_t MappedBytes() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return 0;
    return std::strtoull(text, nullptr, 10) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(PixelBuffer, StartsZeroed) {
    const PixelBuffer buffer = PixelBuffer::Allocate(1500, 1000);  // large enough for huge pages
    std::uint64_t nonZero = 0;
    for (std::int32_t y = 0; y < buffer.Height(); ++y) {
        for (std::int32_t x = 0; x < buffer.Width(); ++x) nonZero += buffer.Row(y)[x] != 0;
    }
    EXPECT_EQ(nonZero, 0u);
    EXPECT_EQ(buffer.Row(-1), nullptr);
    EXPECT_EQ(buffer.Row(1000), nullptr);
}

TEST(PixelBuffer, MovesItsStorage) {
    PixelBuffer first = PixelBuffer::Allocate(2, 3);
    first.Row(2)[1] = 7;
    PixelBuffer second = std::move(first);
    EXPECT_EQ(first.Width(), 0);
    EXPECT_EQ(first.Row(0), nullptr);
    EXPECT_EQ(second.Width(), 2);
    EXPECT_EQ(second.Row(2)[1], 7u);
    second = PixelBuffer();
    EXPECT_EQ(second.Height(), 0);
}

// A picture replaced by another (as a new load replaces the shown one) gives
// its memory back at once, not when the process ends.
TEST(PixelBuffer, MoveAssignmentReleasesTheOldPicture) {
    constexpr std::int32_t kSide = 4096;  // 64 MiB, mapped but never touched: no memory is used
    constexpr std::uint64_t kOldBytes = std::uint64_t{kSide} * kSide * sizeof(Pixel);
    PixelBuffer shown = PixelBuffer::Allocate(kSide, kSide);
    PixelBuffer replacement = PixelBuffer::Allocate(1, 1);
    const Pixel* const replacementPixels = replacement.Row(0);

    const std::uint64_t before = MappedBytes();
    shown = std::move(replacement);
    const std::uint64_t after = MappedBytes();

    ASSERT_GT(before, 0u) << "cannot read /proc/self/statm";
    EXPECT_GE(before, after + kOldBytes) << "mapped before " << before << " bytes, after " << after;
    EXPECT_EQ(shown.Row(0), replacementPixels);
    EXPECT_EQ(shown.Width(), 1);
}

// Pictures whose bytes end inside a page, made and released one after
// another, as a viewer that loads picture after picture does: each gives back
// all it mapped, so the process's address space comes back to where it was.
// Those of 2 MiB and more are mapped with room to align them to a huge page,
// which is given back at once.
TEST(PixelBuffer, ReleasedPicturesLeaveNothingMapped) {
    struct Size {
        std::int32_t width;
        std::int32_t height;
    };
    constexpr int kRounds = 64;  // a picture's leak of up to 2 MiB each time: up to 128 MiB in all
    for (const Size size : {Size{1500, 1000}, Size{1000, 1000}, Size{1023, 1025}, Size{333, 111}, Size{1, 1}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const std::uint64_t before = MappedBytes();
        ASSERT_GT(before, 0u) << "cannot read /proc/self/statm";
        for (int round = 0; round < kRounds; ++round) {
            PixelBuffer picture = PixelBuffer::Allocate(size.width, size.height);
            picture.Row(size.height - 1)[size.width - 1] = 1;  // its last page in use
        }
        const std::uint64_t after = MappedBytes();
        EXPECT_EQ(after, before) << "mapped before " << before << " bytes, after " << kRounds << " pictures " << after;
    }
}

TEST(PixelBuffer, MoveAssignmentToItselfKeepsThePicture) {
    PixelBuffer picture = PixelBuffer::Allocate(2, 2);
    picture.Row(1)[1] = 9;
    PixelBuffer& same = picture;  // as `a = std::move(b)` meets it when both name one buffer
    picture = std::move(same);
    ASSERT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Row(1)[1], 9u);
}

// Pictures of 4 GiB and more: where std::size_t is 32 bits wide, more than
// the address space holds, refused before anything is mapped, also where
// their byte count cut to 32 bits would be small; where it is 64 bits wide,
// mapped whole (the machine's memory permitting), which writing their last
// pixel shows.
TEST(PixelBuffer, PicturesBeyondTheAddressSpaceAreRefused) {
    struct Size {
        std::int64_t width;
        std::int64_t height;
    };
    for (const Size size : {Size{32768, 32768}, Size{65536, 16385}, Size{65536, 65536}}) {  // 4, 4 + 1/4096, 16 GiB
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        PixelBuffer picture;
        const std::optional<Failure> failure =
            FailureOf([&] { picture = PixelBuffer::Allocate(size.width, size.height); });
        if (sizeof(std::size_t) < sizeof(std::uint64_t)) {
            EXPECT_EQ(failure, kOutOfMemory);
        } else if (failure) {
            EXPECT_EQ(failure, kOutOfMemory);
        } else {
            ASSERT_EQ(picture.Height(), size.height);
            picture.Row(picture.Height() - 1)[size.width - 1] = 1;
        }
    }
}

}  // namespace
