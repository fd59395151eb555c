#include "TicksOnXServer.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "CachedPicture.h"
#include "ColumnCode.h"
#include "MachineLoad.h"
#include "PlainCopy.h"
#include "Poll.h"
#include "SharedFrameProbe.h"
#include "Stats.h"
#include "ViewerSession.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kDesignedWidth = 246;  // the window's outer width before it is maximised
constexpr int kClientWidth = 3840;
constexpr int kClientHeight = 2160;
// openbox's title bar above a maximised window, which loses its borders; a
// theme with another bar height is measured and the screen made again.
constexpr int kTitleBarGuess = 19;
// Wide enough that twenty seconds of scrolling left stay inside it.
constexpr int kPictureWidth = 8000;
constexpr int kStep = 5;  // pixels per tick
constexpr int kRounds = 8;
constexpr auto kRoundLength = 2000ms;  // eight rounds keep the picture in a 200 % window scrolling right
constexpr int kCopiesPerRound = 15;

struct Case {
    const char* name;
    int button;  // 0 "Лева!", 2 "Права!"
    int scale;   // the desktop's, set by Xft.dpi: each picture pixel shows as scale x scale screen pixels
};
constexpr Case kCases[] = {
    {"scrolling left inside the picture", 0, 1},
    {"scrolling right past column 0", 2, 1},  // the form's colour left of the picture, more of it every tick
    {"scrolling left inside the picture", 0, 2},
    {"scrolling right past column 0", 2, 2},
};

// CPU time of all of a process's threads so far: the scheduler's account of
// each, in nanoseconds, finer than the clock ticks of /proc/PID/stat.
double CpuMilliseconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (schedstat >> nanoseconds) total += static_cast<double>(nanoseconds) / 1e6;
    }
    return total;
}

// Where the picture's column 0 lies against the client area's left edge, in
// picture pixels, from the client area's top row, where each picture pixel
// is `scale` screen pixels wide: known modulo the code's column period, or
// nothing while the row shows no picture or a torn one.
std::optional<int> OffsetModuloPeriod(Desktop& screen, const ScreenArea& client, int scale) {
    const Screenshot row = screen.Grab({client.x, client.y, client.width, 1});
    std::optional<int> offset;
    for (int x = 0; x < row.width; ++x) {
        const auto cell = ColumnCode::Decode(row.At(x, 0));
        if (!cell) continue;
        const int here = ((cell->column - x / scale) % ColumnCode::kColumnPeriod + ColumnCode::kColumnPeriod) %
                         ColumnCode::kColumnPeriod;
        if (offset && *offset != here) return std::nullopt;
        offset = here;
    }
    return offset;
}

// The offset followed across readings: each moves it by less than half the period.
class OffsetTracker {
public:
    OffsetTracker(Desktop& screen, ScreenArea client, int scale) : screen_(screen), client_(client), scale_(scale) {}

    std::optional<long> Read() {
        const auto raw = PollFor(2s, [&] { return OffsetModuloPeriod(screen_, client_, scale_); });
        if (!raw) return std::nullopt;
        constexpr int period = ColumnCode::kColumnPeriod;
        const long last = offset_.value_or(0);
        const long moved = ((*raw - last) % period + period + period / 2) % period - period / 2;
        offset_ = last + moved;
        return offset_;
    }

private:
    Desktop& screen_;
    ScreenArea client_;
    int scale_;
    std::optional<long> offset_;
};

struct CaseFigures {
    std::vector<double> viewerPerTick;
    std::vector<double> serverPerTick;
    std::vector<double> wallPerTick;
    std::vector<double> plainCopy;
    std::vector<double> sharedFrame;
    long ticks = 0;
    ScreenArea client;
    std::string problem;  // empty when measured
};

// The maximised window's client area, once the window manager has settled it.
ScreenArea Maximise(Desktop& screen, WindowId window, int scale) {
    screen.SetMaximised(window, true);
    ScreenArea last = screen.ClientArea(window);
    PollFor(10s, [&] {
        std::this_thread::sleep_for(200ms);
        const ScreenArea now = screen.ClientArea(window);
        const bool settled = now.width == last.width && now.height == last.height && now.width > kDesignedWidth * scale;
        last = now;
        return settled;
    });
    return last;
}

// Has the viewer, showing the picture from column 0, scroll by the case's
// button; an empty answer once the picture moves, else what went wrong.
std::string StartScrolling(ViewerSession& session, WindowId window, OffsetTracker& offset, const Case& c) {
    if (offset.Read() != 0) return "the picture's first paint did not show";
    session.PressButton(window, c.button, c.scale);
    if (!PollFor(5s, [&] { return offset.Read().value_or(0) != 0; })) return "the picture did not move";
    std::this_thread::sleep_for(500ms);  // past the click's own repaints
    return {};
}

// Rounds of the floor copies and then a stretch of scrolling, timed by the
// CPU the viewer and the X server use and by the ticks the screen shows. The
// viewer is held still while the copies run, so that neither slows the other down.
void MeasureRounds(ViewerSession& session, OffsetTracker& offset, CaseFigures& figures) {
    PlainCopy plainCopy(kClientWidth, kClientHeight);
    SharedFrameProbe sharedFrame(kClientWidth, kClientHeight);
    const pid_t viewer = session.Program().Pid();
    const pid_t server = session.DisplayServerPid();
    for (int round = 0; round < kRounds; ++round) {
        kill(viewer, SIGSTOP);
        std::this_thread::sleep_for(100ms);  // for the tick and the X server's copy under way
        for (int copy = 0; copy < kCopiesPerRound; ++copy) {
            figures.plainCopy.push_back(plainCopy.Milliseconds());
            figures.sharedFrame.push_back(sharedFrame.Milliseconds());
        }
        kill(viewer, SIGCONT);
        std::this_thread::sleep_for(200ms);  // for the tick that was due
        const auto startOffset = offset.Read();
        const double viewerStart = CpuMilliseconds(viewer), serverStart = CpuMilliseconds(server);
        const auto start = Clock::now();
        std::this_thread::sleep_for(kRoundLength);
        const auto endOffset = offset.Read();
        const double viewerCpu = CpuMilliseconds(viewer) - viewerStart;
        const double serverCpu = CpuMilliseconds(server) - serverStart;
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!startOffset || !endOffset || *endOffset == *startOffset) {
            figures.problem = "lost the picture's position on the screen";
            return;
        }
        const long ticks = std::labs(*endOffset - *startOffset) / kStep;
        figures.ticks += ticks;
        figures.viewerPerTick.push_back(viewerCpu / static_cast<double>(ticks));
        figures.serverPerTick.push_back(serverCpu / static_cast<double>(ticks));
        figures.wallPerTick.push_back(wall / static_cast<double>(ticks));
    }
}

// One case in a session of its own. A client area other than the one asked
// for comes back unmeasured, with no problem: the screen was the wrong size.
CaseFigures Measure(const std::string& program, const fs::path& picture, const Case& c, int screenWidth,
                    int screenHeight) {
    CaseFigures figures;
    ViewerSession session(screenWidth, screenHeight);
    fs::copy_file(picture, session.StartFolder() / "panorama.bmp");
    session.Screen().SetResources("Xft.dpi:\t" + std::to_string(96 * c.scale) + "\n");
    session.Start(program);
    const auto window = session.WaitForWindow("Form1", 30s);
    if (!window) {
        figures.problem = "no window; program output: " + session.ProgramOutput();
        return figures;
    }
    figures.client = Maximise(session.Screen(), *window, c.scale);
    if (figures.client.width != kClientWidth || figures.client.height != kClientHeight) return figures;
    OffsetTracker offset(session.Screen(), figures.client, c.scale);
    figures.problem = StartScrolling(session, *window, offset, c);
    if (figures.problem.empty()) MeasureRounds(session, offset, figures);
    return figures;
}

}  // namespace

void PrintTicksOnXServer(const std::string& program, const std::string& dataFolder) {
    const fs::path picture = fs::path(dataFolder) / ("frame-columns-" + std::to_string(kPictureWidth) + "x" +
                                                     std::to_string(kClientHeight) + ".bmp");
    WriteOnce(picture.string(), TrueColourLayout(kPictureWidth, kClientHeight),
              [](std::int32_t row, std::span<std::uint32_t> values) {
                  for (std::size_t x = 0; x < values.size(); ++x)
                      values[x] = ColumnCode::Encode(static_cast<std::int32_t>(x), row);
              });
    PrintMachineLoad("before the X server runs");
    std::printf(
        "The program maximised on Xvfb with openbox, client %d x %d screen pixels, scrolling a %d x %d picture,\n"
        "at 100 %% and at 200 %% (Xft.dpi 192); %d rounds of %.1f s per case, each after %d memcpys of one client\n"
        "area's bytes and as many shared frames (the frame copied row by row into memory that another process\n"
        "reads after each); medians over rounds\n",
        kClientWidth, kClientHeight, kPictureWidth, kClientHeight, kRounds,
        std::chrono::duration<double>(kRoundLength).count(), kCopiesPerRound);
    std::printf("  %-34s %5s %6s %11s %12s %9s %8s %8s %9s %9s\n", "case", "scale", "ticks", "viewer CPU",
                "X server CPU", "wall", "memcpy", "shared", "viewer /", "viewer /");
    std::printf("  %-34s %5s %6s %11s %12s %9s %8s %8s %9s %9s\n", "", "", "", "ms / tick", "ms / tick", "ms / tick",
                "ms", "frame ms", "memcpy", "shared");

    int screenWidth = kClientWidth, screenHeight = kClientHeight + kTitleBarGuess;
    double worst = 0;
    bool allMeasured = true;
    for (const Case& c : kCases) {
        CaseFigures figures = Measure(program, picture, c, screenWidth, screenHeight);
        if (figures.problem.empty() &&
            (figures.client.width != kClientWidth || figures.client.height != kClientHeight)) {
            // Another window manager theme: a screen that leaves the client area asked for.
            screenWidth += kClientWidth - figures.client.width;
            screenHeight += kClientHeight - figures.client.height;
            figures = Measure(program, picture, c, screenWidth, screenHeight);
        }
        if (!figures.problem.empty() || figures.viewerPerTick.empty()) {
            std::printf("  %-34s %4d%% not measured: %s (client %d x %d)\n", c.name, 100 * c.scale,
                        figures.problem.c_str(), figures.client.width, figures.client.height);
            allMeasured = false;
            continue;
        }
        const double viewer = Median(figures.viewerPerTick);
        const double copy = Median(figures.plainCopy);
        const double shared = Median(figures.sharedFrame);
        worst = std::max(worst, viewer / shared);
        std::printf("  %-34s %4d%% %6ld %11.2f %12.2f %9.1f %8.2f %8.2f %8.2fx %8.2fx\n", c.name, 100 * c.scale,
                    figures.ticks, viewer, Median(figures.serverPerTick), Median(figures.wallPerTick), copy, shared,
                    viewer / copy, viewer / shared);
    }
    std::printf("  (screen %d x %d; CPU from /proc/PID/task/*/schedstat; ticks counted on the screen)\n", screenWidth,
                screenHeight);
    std::printf("Target: the viewer's CPU per tick at most 1.2x the shared frame: worst %.2fx%s: %s\n", worst,
                allMeasured ? "" : " of the cases measured", allMeasured && worst <= 1.2 ? "met" : "MISSED");
    PrintMachineLoad("after the X server runs");
}
