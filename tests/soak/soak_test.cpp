// The sanitized viewer scrolling at a maximised 4K client area for a while,
// with direction changes and resizes: it must end without a leak or a memory
// error, and its resident memory must stop growing after the first seconds.
//
// PANORAMA_SOAK_SECONDS sets how long it runs (60 by default, 40 at least).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Poll.h"
#include "ViewerSession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kClientWidth = 3840;
constexpr int kClientHeight = 2160;
// Room for openbox's title bar above a maximised 4K client area (a maximised
// window loses its borders).
constexpr int kScreenWidth = kClientWidth;
constexpr int kScreenHeight = kClientHeight + 19;

// At least 40 s: the memory check compares stretches of the run that each
// hold a whole round of resizes.
std::chrono::seconds SoakDuration() {
    const char* text = std::getenv("PANORAMA_SOAK_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 60;
    return std::chrono::seconds(std::max(seconds, 40));
}

// Resident memory in KiB, or 0 once the process is gone.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

class Soak : public testing::Test {
protected:
    Soak() : session_(kScreenWidth, kScreenHeight) {}

    ViewerSession session_;
    WindowId window_ = 0;
};

TEST_F(Soak, ScrollingAMaximised4KWindowLeaksNothingAndKeepsItsMemoryFlat) {
    const auto duration = SoakDuration();
    std::filesystem::copy_file(SAMPLE_PICTURE, session_.StartFolder() / "panorama.bmp");
    // A small quarantine for freed blocks: the default 256 MiB fills over the
    // first minute and would hide the viewer's own memory curve behind it.
    session_.Start(PANORAMA_PROGRAM, {{"ASAN_OPTIONS", "detect_leaks=1:quarantine_size_mb=16"},
                                      {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}});
    const auto window = session_.WaitForWindow("Form1", 60s);
    ASSERT_TRUE(window) << "no window; program output:\n" << session_.ProgramOutput();
    window_ = *window;
    Desktop& screen = session_.Screen();

    auto maximised = [&] {
        const ScreenArea client = screen.ClientArea(window_);
        return client.width >= kClientWidth && client.height >= kClientHeight;
    };
    screen.SetMaximised(window_, true);
    ASSERT_TRUE(PollFor(10s, maximised)) << "client area " << screen.ClientArea(window_).width << "x"
                                         << screen.ClientArea(window_).height << " when maximised";

    const ScreenArea full = screen.ClientArea(window_);
    std::printf("soak: maximised client area %dx%d\n", full.width, full.height);

    // Every second a command, every eight seconds a round of resizes; the
    // commands go "Лева!" twice as often as "Права!", so the strip also runs
    // far past the picture's ends.
    const int commands[] = {0, 2, 0, 1, 0, 2, 2, 0};
    const ScreenArea sizes[] = {{0, 0, 1920, 1080}, {0, 0, 2560, 1440}, {0, 0, 800, 600}};
    struct Sample {
        double seconds;
        long residentKiB;
    };
    std::vector<Sample> samples;
    const auto start = Clock::now();
    long tick = 0;
    while (Clock::now() - start < duration && session_.Program().Running()) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        const long second = elapsed.count() / 1000;
        if (second >= tick) {
            session_.PressButton(window_, commands[tick % 8]);
            if (tick % 8 == 4) {
                const ScreenArea size = sizes[(tick / 8) % 3];
                screen.SetMaximised(window_, false);
                screen.Resize(window_, size.width, size.height);
            } else if (tick % 8 == 6) {
                screen.SetMaximised(window_, true);
            }
            ++tick;
        }
        samples.push_back(
            {std::chrono::duration<double>(Clock::now() - start).count(), ResidentKiB(session_.Program().Pid())});
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(session_.Program().Running()) << "the viewer ended by itself:\n" << session_.ProgramOutput();

    screen.Close(window_);
    const auto status = session_.Program().WaitForExit(120s);  // the leak check runs at exit
    ASSERT_TRUE(status) << "still running after its window was closed";
    const std::string output = session_.ProgramOutput();
    EXPECT_EQ(DescribeWaitStatus(*status), "exit status 0") << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;

    // The first seconds fill the allocator's caches. After them, the memory
    // swings with the window's size, highest while it is maximised, once in
    // every round of resizes: the last third's peak may not stand above the
    // first third's.
    const double total = samples.back().seconds;
    const double warmUp = std::min(15.0, total / 4);
    const double third = (total - warmUp) / 3;
    auto peakBetween = [&](double from, double to) {
        long peak = 0;
        for (const Sample& sample : samples) {
            if (sample.seconds >= from && sample.seconds <= to) {
                peak = std::max(peak, sample.residentKiB);
            }
        }
        return peak;
    };
    const long early = peakBetween(warmUp, warmUp + third);
    const long late = peakBetween(total - third, total);
    std::printf("soak: %.0f s, %zu samples; resident memory peak %ld MiB from %.0f to %.0f s, %ld MiB from %.0f s on\n",
                total, samples.size(), early / 1024, warmUp, warmUp + third, late / 1024, total - third);
    std::printf("soak: resident MiB, one sample in 20:");
    for (std::size_t i = 0; i < samples.size(); i += 20) {
        std::printf(" %ld", samples[i].residentKiB / 1024);
    }
    std::printf("\n");
    EXPECT_LE(late, early + early / 20 + 16 * 1024)
        << "resident memory kept growing: peak " << early << " KiB early, " << late << " KiB late";
}

}  // namespace
