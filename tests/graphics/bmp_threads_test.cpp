// A read that fails while the rows are shared among threads: the load gives
// the one read error, and no thread outlives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "bmp/detail/LoadErrors.h"

namespace {

using namespace bmpwriter;

// Bytes in memory whose reads of the pixel data fail from `failFrom` on;
// those of the headers, which start before the pixel data, do not.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::span<const std::uint8_t> bytes, std::uint64_t pixelDataBegin, std::uint64_t failFrom)
        : bytes_(bytes), pixelDataBegin_(pixelDataBegin), failFrom_(failFrom) {}

    std::atomic<int> failures{0};  // reads that failed
    std::atomic<int> reads{0};     // every read, failed or not

    std::uint64_t Length() const noexcept override { return bytes_.Length(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> destination) override {
        ++reads;
        if (offset >= pixelDataBegin_ && offset + destination.size() > failFrom_) {
            ++failures;
            ThrowReadError();
        }
        return bytes_.ReadAt(offset, destination);
    }

private:
    MemorySource bytes_;
    std::uint64_t pixelDataBegin_;
    std::uint64_t failFrom_;
};

// The process's threads, by their ids.
std::set<std::string> Threads() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(entry.path().filename().string());
    }
    return ids;
}

// The threads not among `before`.
std::vector<std::string> ThreadsSince(const std::set<std::string>& before) {
    std::vector<std::string> added;
    std::ranges::set_difference(Threads(), before, std::back_inserter(added));
    return added;
}

// Whether every thread started since `before` has left within a second. A
// joined thread has ended, but the kernel wakes its joiner as it exits, a
// moment before it leaves the task list; a thread that was never joined stays.
bool NoThreadSince(const std::set<std::string>& before) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (ThreadsSince(before).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ThreadsSince(before).empty();
}

struct FaultCase {
    const char* name;
    double failAt;  // where in the pixel data, as a share of it
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class ReadFailsInAShare : public testing::TestWithParam<FaultCase> {};

TEST_P(ReadFailsInAShare, GivesTheReadErrorOnceEveryThreadHasStopped) {
    constexpr std::int32_t kWidth = 40, kHeight = 90;
    constexpr std::uint64_t kRowBytes = kWidth * 3;
    const std::vector<std::uint8_t> file = Encode({.width = kWidth, .height = kHeight, .bitsPerPixel = 24},
                                                  std::vector<std::uint32_t>(kWidth * kHeight, 0x123456));
    const std::uint64_t pixelDataBegin = file.size() - kRowBytes * kHeight;
    FailingSource source(file, pixelDataBegin,
                         pixelDataBegin + static_cast<std::uint64_t>(GetParam().failAt * kRowBytes * kHeight));
    // A load that succeeds first, so that a thread the runtime starts with the
    // first one (a sanitizer's) is among those there before.
    MemorySource intact(file);
    ASSERT_EQ(bmp::DecodeBmpWith(intact, {}, cpu::Instructions::UpToAvx512, 8).Width(), kWidth);
    const std::set<std::string> threadsBefore = Threads();
    for (const unsigned threads : {2u, kSeveralThreads, 8u}) {
        PixelBuffer picture;
        EXPECT_EQ(FailureOf([&] { picture = bmp::DecodeBmpWith(source, {}, cpu::Instructions::UpToAvx512, threads); }),
                  kReadError)
            << threads << " threads";
        const int readsByTheReturn = source.reads.load();
        EXPECT_GT(source.failures.exchange(0), 0) << "the pixel data's reads never failed";
        EXPECT_EQ(picture.Width(), 0);
        EXPECT_TRUE(NoThreadSince(threadsBefore))
            << threads << " threads: " << ThreadsSince(threadsBefore).size() << " started by the load still there";
        EXPECT_EQ(source.reads.load(), readsByTheReturn) << threads << " threads: reads after the load returned";
    }
}

INSTANTIATE_TEST_SUITE_P(Bmp, ReadFailsInAShare,
                         testing::Values(FaultCase{"FirstRow", 0.0}, FaultCase{"Middle", 0.5},
                                         FaultCase{"LastRow", 0.999}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
