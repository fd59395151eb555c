#include "TicksOnXServer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MachineLoad.h"
#include "Poll.h"
#include "TickRounds.h"
#include "ViewerSession.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kDesignedWidth = 246;  // the window's outer width before it is maximised
constexpr int kClientWidth = kTickClientWidth;
constexpr int kClientHeight = kTickClientHeight;
// openbox's title bar above a maximised window, which loses its borders; a
// theme with another bar height is measured and the screen made again.
constexpr int kTitleBarGuess = 19;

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
    const ScreenArea row{figures.client.x, figures.client.y, figures.client.width, 1};
    OffsetTracker offset([&] { return session.Screen().Grab(row); }, c.scale);
    figures.problem = StartScrolling(session, *window, offset, c);
    if (figures.problem.empty()) MeasureRounds(session.Program().Pid(), session.DisplayServerPid(), offset, figures);
    return figures;
}

}  // namespace

void PrintTicksOnXServer(const std::vector<ViewerBuild>& programs, const std::string& dataFolder) {
    const fs::path picture = ColumnsPicture(dataFolder);
    PrintMachineLoad("before the X server runs");
    std::printf(
        "The program maximised on Xvfb with openbox, client %d x %d screen pixels, scrolling a %d x %d picture,\n"
        "at 100 %% and at 200 %% (Xft.dpi 192);\n",
        kClientWidth, kClientHeight, kTickPictureWidth, kClientHeight);
    PrintTicksHeading("X server");

    int screenWidth = kClientWidth, screenHeight = kClientHeight + kTitleBarGuess;
    TickTarget target;
    for (const Case& c : kCases) {
        for (const ViewerBuild& build : programs) {
            CaseFigures figures = Measure(build.program, picture, c, screenWidth, screenHeight);
            if (figures.problem.empty() &&
                (figures.client.width != kClientWidth || figures.client.height != kClientHeight)) {
                // Another window manager theme: a screen that leaves the client area asked for.
                screenWidth += kClientWidth - figures.client.width;
                screenHeight += kClientHeight - figures.client.height;
                figures = Measure(build.program, picture, c, screenWidth, screenHeight);
            }
            target.Add(PrintTicksCase(build.name + c.name, c.scale, figures));
        }
    }
    std::printf("  (screen %d x %d; CPU from /proc/PID/task/*/schedstat; ticks counted on the screen)\n", screenWidth,
                screenHeight);
    target.Print();
    PrintMachineLoad("after the X server runs");
}
