/*
 * Measures what one scrolling tick costs in CPU time, beside a plain copy of a frame and a copy
 * into shared memory. The colour of each picture pixel tells its column, so OffsetTracker can turn
 * a grabbed row into a scroll position, and MeasureRounds counts ticks from the distance moved.
 * The samples gather in a CaseFigures, which PrintTicksCase reduces to medians and to the ratio
 * that TickTarget judges. The viewer must already be scrolling the picture from ColumnsPicture
 * when MeasureRounds is called.
 */
#include "TickRounds.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <thread>

#include "CachedPicture.h"
#include "PlainCopy.h"
#include "Poll.h"
#include "SharedFrameProbe.h"
#include "Stats.h"
#include "support/ColumnCode.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The distance seen on the screen is divided by this to count ticks, so it must equal the step
// that the viewer adds on each tick.
constexpr int kStep = 5;  // pixels per tick
constexpr int kRounds = 8;
constexpr auto kRoundLength = 2000ms;  // eight rounds keep the picture in a 200 % window scrolling right
constexpr int kCopiesPerRound = 15;

// Where the picture's column 0 lies against the row's left edge, in picture
// pixels: known modulo the code's column period, or nothing while the row
// shows no picture or a torn one.
std::optional<int> OffsetModuloPeriod(const Screenshot& row, int scale) {
    std::optional<int> offset;
    for (int x = 0; x < row.width; ++x) {
        const auto cell = ColumnCode::Decode(row.At(x, 0));
        // Pixels that hold no column code, such as the form's colour beside the picture, say
        // nothing about the offset.
        if (!cell) continue;
        // At scale 2, x = 10 showing column 25 gives 25 - 5 = 20. The second % brings a negative
        // difference into 0 to period - 1.
        const int here = ((cell->column - x / scale) % ColumnCode::kColumnPeriod + ColumnCode::kColumnPeriod) %
                         ColumnCode::kColumnPeriod;
        // Two values within one row mean that it mixes two scroll positions.
        if (offset && *offset != here) return std::nullopt;
        offset = here;
    }
    return offset;
}

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

}  // namespace

double CpuMilliseconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    // A process whose threads cannot be listed gives 0. The first field of schedstat is the
    // thread's time on the CPU.
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (schedstat >> nanoseconds) total += static_cast<double>(nanoseconds) / 1e6;
    }
    return total;
}

std::optional<long> OffsetTracker::Read() {
    const auto raw = PollFor(2s, [&] {
        const auto before = Clock::now();
        const std::optional<int> read = OffsetModuloPeriod(grabRow_(), scale_);
        // The pixels date from some moment within the grab; its middle is wrong by at most half
        // the grab's length.
        lastReadAt_ = before + (Clock::now() - before) / 2;
        return read;
    });
    if (!raw) return std::nullopt;
    constexpr int period = ColumnCode::kColumnPeriod;
    // Without an earlier reading the last offset counts as 0, so the first result is the one
    // nearest to column 0.
    const long last = offset_.value_or(0);
    // The shortest signed way from the last offset to the new value. With a period of 100, last 98
    // and raw 3: -95 + 150 = 55, less 50 is 5, so the offset goes on to 103 instead of falling
    // back to 3.
    const long moved = ((*raw - last) % period + period + period / 2) % period - period / 2;
    offset_ = last + moved;
    return offset_;
}

void MeasureRounds(pid_t viewer, pid_t server, OffsetTracker& offset, CaseFigures& figures) {
    PlainCopy plainCopy(kTickClientWidth, kTickClientHeight);
    SharedFrameProbe sharedFrame(kTickClientWidth, kTickClientHeight);
    for (int round = 0; round < kRounds; ++round) {
        kill(viewer, SIGSTOP);
        std::this_thread::sleep_for(100ms);  // for the tick and the display server's copy under way
        // The two kinds of copy alternate, so that both series are taken under the same
        // conditions.
        for (int copy = 0; copy < kCopiesPerRound; ++copy) {
            figures.plainCopy.push_back(plainCopy.Milliseconds());
            figures.sharedFrame.push_back(sharedFrame.Milliseconds());
        }
        kill(viewer, SIGCONT);
        std::this_thread::sleep_for(200ms);  // for the tick that was due
        const auto startOffset = offset.Read();
        const auto firstShot = offset.LastReadAt();
        const double viewerStart = CpuMilliseconds(viewer), serverStart = CpuMilliseconds(server);
        const auto start = Clock::now();
        std::this_thread::sleep_for(kRoundLength);
        const double viewerCpu = CpuMilliseconds(viewer) - viewerStart;
        const double serverCpu = CpuMilliseconds(server) - serverStart;
        const auto end = Clock::now();
        const auto endOffset = offset.Read();
        // Standing still is refused too, as it would make the tick count 0, by which the figures
        // below are divided. Samples of earlier rounds stay in `figures`, but the problem text
        // keeps PrintTicksCase from using them.
        if (!startOffset || !endOffset || *endOffset == *startOffset) {
            figures.problem = "lost the picture's position on the screen";
            return;
        }
        const double shown = static_cast<double>(std::labs(*endOffset - *startOffset)) / kStep;
        // The grabs lie outside the span that the CPU figures cover, so the count is cut down to
        // that span: 250 pixels are 50 ticks, and 2000 ms out of 2500 ms between grabs leaves 40.
        const double ticks = shown * Milliseconds(end - start) / Milliseconds(offset.LastReadAt() - firstShot);
        figures.ticks += std::lround(shown);
        figures.viewerPerTick.push_back(viewerCpu / ticks);
        figures.serverPerTick.push_back(serverCpu / ticks);
        figures.wallPerTick.push_back(Milliseconds(end - start) / ticks);
    }
}

// The caller's description ends in a semicolon and this text continues it, so it must be printed
// right after.
void PrintTicksHeading(const char* server) {
    std::printf(
        "%d rounds of %.1f s per case, each after %d memcpys of one client area's bytes and as many shared\n"
        "frames (the frame copied row by row into memory that another process reads after each); medians\n"
        "over rounds\n",
        kRounds, std::chrono::duration<double>(kRoundLength).count(), kCopiesPerRound);
    const std::string serverCpu = std::string(server) + " CPU";
    std::printf("  %-40s %5s %6s %11s %12s %9s %8s %8s %9s %9s\n", "case", "scale", "ticks", "viewer CPU",
                serverCpu.c_str(), "wall", "memcpy", "shared", "viewer /", "viewer /");
    std::printf("  %-40s %5s %6s %11s %12s %9s %8s %8s %9s %9s\n", "", "", "", "ms / tick", "ms / tick", "ms / tick",
                "ms", "frame ms", "memcpy", "shared");
}

std::optional<double> PrintTicksCase(const std::string& name, int scale, const CaseFigures& figures) {
    // A case may have neither problem nor samples, when its client area came out the wrong size;
    // the size printed here then tells why.
    if (!figures.problem.empty() || figures.viewerPerTick.empty()) {
        std::printf("  %-40s %4d%% not measured: %s (client %d x %d)\n", name.c_str(), 100 * scale,
                    figures.problem.c_str(), figures.client.width, figures.client.height);
        return std::nullopt;
    }
    const double viewer = Median(figures.viewerPerTick);
    const double copy = Median(figures.plainCopy);
    const double shared = Median(figures.sharedFrame);
    // The widths follow the heading's: %4d%% fills its 5 characters and %8.2fx its 9.
    std::printf("  %-40s %4d%% %6ld %11.2f %12.2f %9.1f %8.2f %8.2f %8.2fx %8.2fx\n", name.c_str(), 100 * scale,
                figures.ticks, viewer, Median(figures.serverPerTick), Median(figures.wallPerTick), copy, shared,
                viewer / copy, viewer / shared);
    return viewer / shared;
}

fs::path ColumnsPicture(const std::string& dataFolder) {
    const fs::path picture = fs::path(dataFolder) / ("frame-columns-" + std::to_string(kTickPictureWidth) + "x" +
                                                     std::to_string(kTickClientHeight) + ".bmp");
    // An existing file is kept as it is, so after a change to the column code the old picture must
    // be deleted or the name changed.
    WriteOnce(picture.string(), TrueColourLayout(kTickPictureWidth, kTickClientHeight),
              [](std::int32_t row, std::span<std::uint32_t> values) {
                  for (std::size_t x = 0; x < values.size(); ++x)
                      values[x] = ColumnCode::Encode(static_cast<std::int32_t>(x), row);
              });
    return picture;
}

void TickTarget::Add(std::optional<double> ratio) {
    if (ratio) {
        worst_ = std::max(worst_, *ratio);
    } else {
        allMeasured_ = false;
    }
}

// One case without a ratio is enough for MISSED, even with a worst of 1.10x.
void TickTarget::Print() const {
    std::printf("Target: the viewer's CPU per tick at most 1.2x the shared frame: worst %.2fx%s: %s\n", worst_,
                allMeasured_ ? "" : " of the cases measured", allMeasured_ && worst_ <= 1.2 ? "met" : "MISSED");
}
