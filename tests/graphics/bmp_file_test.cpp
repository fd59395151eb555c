// Loading a picture from a file: how the file is opened, shared and closed,
// and what the picture holds after a load that fails.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Fixtures.h"
#include "bmp/detail/ReadOnlyFile.h"
#include "graphics/Bitmap.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace bmpwriter;

// Each test runs in a fresh folder of its own, its current folder.
class PictureFile : public testing::Test {
protected:
    // A 3 x 2 picture, written as "panorama.bmp".
    static void WritePicture(const std::string& name = "panorama.bmp") {
        const BmpLayout layout{.width = 3, .height = 2, .bitsPerPixel = 24};
        WriteBytes(name, Encode(layout, {0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606}));
    }
    static std::vector<Pixel> PixelsOf(const TBitmap& picture) {
        std::vector<Pixel> pixels;
        for (std::int32_t y = 0; y < picture.Height(); ++y) {
            pixels.insert(pixels.end(), picture.ScanLine(y), picture.ScanLine(y) + picture.Width());
        }
        return pixels;
    }
    static const std::vector<Pixel>& Expected() {
        static const std::vector<Pixel> pixels = {0xFF010101, 0xFF020202, 0xFF030303,
                                                  0xFF040404, 0xFF050505, 0xFF060606};
        return pixels;
    }
    static void ExpectEmpty(const TBitmap& picture) {
        EXPECT_EQ(picture.Width(), 0);
        EXPECT_EQ(picture.Height(), 0);
        EXPECT_EQ(picture.ScanLine(0), nullptr);
        EXPECT_EQ(picture.Canvas().Surface().bits, nullptr);
    }
    // Whether this file system grants read leases to this process.
    static bool LeasesWork() {
        WritePicture("probe.bmp");
        const int fd = open("probe.bmp", O_RDONLY);
        const bool works = fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
        close(fd);
        return works;
    }

private:
    ScratchFolder scratch_;  // first made, last removed
    CurrentFolder current_{scratch_.Path()};
};

TEST_F(PictureFile, LoadsFromTheCurrentFolderAndBindsItsCanvas) {
    WritePicture();
    TBitmap picture;
    picture.LoadFromFile("panorama.bmp");
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(PixelsOf(picture), Expected());
    const PixelSurface& surface = picture.Canvas().Surface();
    EXPECT_EQ(surface.bits, picture.ScanLine(0));
    EXPECT_EQ(surface.width, 3);
    EXPECT_EQ(surface.height, 2);
    EXPECT_EQ(surface.stride, 3);
}

TEST_F(PictureFile, EmptyFileGivesAnEmptyPictureWithoutError) {
    WriteBytes("panorama.bmp", {});
    TBitmap picture;
    EXPECT_EQ(FailureOf([&] { picture.LoadFromFile("panorama.bmp"); }), std::nullopt);
    ExpectEmpty(picture);
}

TEST_F(PictureFile, WhatIsNotAReadableRegularFileIsNotOpened) {
    fs::create_directory("folder.bmp");
    ASSERT_EQ(mkfifo("fifo.bmp", 0600), 0);  // nobody writes to it: opening must not wait for a writer
    WritePicture("unreadable.bmp");
    fs::permissions("unreadable.bmp", fs::perms::none);
    const bool rootReadsAnyway = access("unreadable.bmp", R_OK) == 0;
    for (const std::string name : {"panorama.bmp", "no/such/folder.bmp", "folder.bmp", "fifo.bmp", "/dev/zero",
                                   "/dev/null", "unreadable.bmp", ""}) {
        if (name == "unreadable.bmp" && rootReadsAnyway) continue;
        TBitmap picture;
        EXPECT_EQ(FailureOf([&] { picture.LoadFromFile(name); }), (Failure{"EFOpenError", "Cannot open file " + name}))
            << name;
        ExpectEmpty(picture);
    }
}

TEST_F(PictureFile, FailedLoadLeavesThePictureEmpty) {
    WritePicture();
    WriteBytes("broken.bmp", std::vector<std::uint8_t>(20, 'x'));
    TBitmap picture;
    picture.LoadFromFile("panorama.bmp");
    EXPECT_EQ(FailureOf([&] { picture.LoadFromFile("broken.bmp"); }), kInvalid);
    ExpectEmpty(picture);
    picture.LoadFromFile("panorama.bmp");
    EXPECT_EQ(FailureOf([&] { picture.LoadFromFile("missing.bmp"); }),
              (Failure{"EFOpenError", "Cannot open file missing.bmp"}));
    ExpectEmpty(picture);
}

// A file of more than 4 GiB whose pixel data begins past 2 GiB, where its
// header's offset points: its length and offsets need 64 bits, on a 32-bit
// system too. The file is sparse: only its headers and pixels take room.
TEST_F(PictureFile, PixelDataPastTwoGibibytesIsRead) {
    constexpr std::uint32_t kPixelsAt = 0x80000040;
    constexpr off_t kLength = off_t{1} << 32 | 0x1000;
    const BmpLayout layout{.width = 3, .height = 2, .bitsPerPixel = 24, .fields = {.pixelDataOffset = kPixelsAt}};
    const std::vector<std::uint8_t> whole =
        Encode(layout, {0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606});
    const std::size_t pixelBytes = 2 * 12, headerBytes = whole.size() - pixelBytes;
    const int fd = open("panorama.bmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const bool written =
        ftruncate(fd, kLength) == 0 && pwrite(fd, whole.data(), headerBytes, 0) == static_cast<ssize_t>(headerBytes) &&
        pwrite(fd, whole.data() + headerBytes, pixelBytes, kPixelsAt) == static_cast<ssize_t>(pixelBytes);
    const int error = errno;
    close(fd);
    if (!written && error == EFBIG) GTEST_SKIP() << "this file system holds no file of 4 GiB";
    ASSERT_TRUE(written) << std::strerror(error);
    TBitmap picture;
    picture.LoadFromFile("panorama.bmp");
    EXPECT_EQ(PixelsOf(picture), Expected());
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(PictureFile, FileIsClosedWhenTheLoadReturns) {
    WritePicture();
    WriteBytes("broken.bmp", std::vector<std::uint8_t>(5, 'x'));
    const std::size_t before = OpenDescriptors();
    TBitmap picture;
    EXPECT_EQ(FailureOf([&] { picture.LoadFromFile("broken.bmp"); }), kReadError);
    picture.LoadFromFile("panorama.bmp");
    EXPECT_EQ(OpenDescriptors(), before);
    // Changing, renaming or deleting the file afterwards changes nothing.
    WriteBytes("panorama.bmp", std::vector<std::uint8_t>(64, 0));
    fs::rename("panorama.bmp", "renamed.bmp");
    fs::remove("renamed.bmp");
    EXPECT_EQ(PixelsOf(picture), Expected());
}

TEST_F(PictureFile, FileOpenForWritingElsewhereIsRefused) {
    if (!LeasesWork()) GTEST_SKIP() << "this file system grants no read leases here";
    WritePicture();
    const int writer = open("panorama.bmp", O_WRONLY);
    ASSERT_GE(writer, 0);
    TBitmap picture;
    EXPECT_EQ(FailureOf([&] { picture.LoadFromFile("panorama.bmp"); }),
              (Failure{"EFOpenError", "Cannot open file panorama.bmp"}));
    close(writer);
    picture.LoadFromFile("panorama.bmp");
    EXPECT_EQ(PixelsOf(picture), Expected());
}

TEST_F(PictureFile, WriterWaitsWhileTheFileIsReadAndNoSignalEndsTheReader) {
    if (!LeasesWork()) GTEST_SKIP() << "this file system grants no read leases here";
    WritePicture();
    {
        ReadOnlyFile file("panorama.bmp");
        ASSERT_TRUE(file.Leased());
        // A writer that may not wait is turned away; its attempt breaks the
        // lease, which would signal this process if the signal were not cleared.
        EXPECT_EQ(open("panorama.bmp", O_WRONLY | O_NONBLOCK), -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        usleep(100'000);
        std::uint8_t bytes[2] = {};
        EXPECT_EQ(file.ReadAt(0, bytes), 2u);
        EXPECT_EQ(bytes[0], 'B');
    }
    const int writer = open("panorama.bmp", O_WRONLY | O_NONBLOCK);
    EXPECT_GE(writer, 0) << "the lease is released when the file is closed";
    close(writer);
}

}  // namespace
