/*
 * Runs the viewer builds under each compositor and scale, and prints their CPU cost per tick.
 * Measure gives every case a session of its own, waits until the picture covers the output,
 * presses the scroll button and leaves the figures to MeasureRounds once the picture moves. A wait
 * that times out ends the case with a text in `problem`, which the table shows in place of
 * numbers, and the next case follows.
 */
#include "TicksOnWayland.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "MachineLoad.h"
#include "Poll.h"
#include "TickRounds.h"
#include "WaylandSession.h"
#include "support/ColumnCode.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Case {
    const CompositorKind* kind;
    int scale;
};
const Case kCases[] = {{&kSway, 1}, {&kSway, 2}, {&kWestonFullScreen, 1}, {&kWestonFullScreen, 2}};

// Row `y` as a screenshot one pixel high, the form that OffsetTracker reads. Pixels are taken to
// lie row after row without padding; a row outside the shot gives an empty result.
Screenshot Row(const Screenshot& shot, int y) {
    if (y < 0 || y >= shot.height) return {};
    const auto first = shot.pixels.begin() + static_cast<std::ptrdiff_t>(y) * shot.width;
    return {shot.width, 1, {first, first + shot.width}};
}

// Whether the picture covers the output to its corners.
bool CoversOutput(const Screenshot& shot) {
    // Past this check the corners are known: x 0 and 3839, y 0 and 2159.
    if (shot.width != kTickClientWidth || shot.height != kTickClientHeight) return false;
    for (const int x : {0, shot.width - 1}) {
        for (const int y : {0, shot.height - 1}) {
            if (!ColumnCode::Decode(shot.At(x, y))) return false;
        }
    }
    return true;
}

CaseFigures Measure(const std::string& viewer, const fs::path& picture, const Case& c) {
    CaseFigures figures;
    // Asked before the session is made, since that needs the compositor's programs.
    if (const std::optional<std::string> missing = MissingProgram(*c.kind)) {
        figures.problem = "no " + *missing + " in PATH";
        return figures;
    }
    WaylandSession session(*c.kind, {kTickClientWidth, kTickClientHeight, std::to_string(c.scale)});
    // The form reads panorama.bmp when it is created, so the file must be there before the viewer
    // starts.
    fs::copy_file(picture, session.StartFolder() / "panorama.bmp");
    // The form's size is in logical pixels: at scale 2, 1920 x 1080 fills the 3840 x 2160 output.
    session.Start(viewer, {},
                  {"--scrolling", session.StartFolder().string(), std::to_string(kTickClientWidth / c.scale),
                   std::to_string(kTickClientHeight / c.scale)});
    WaylandCompositor& compositor = session.Compositor();
    if (!PollFor(30s, [&] { return CoversOutput(compositor.Shoot()); })) {
        figures.problem = "the picture did not cover the output; program output: " + session.ProgramOutput();
        return figures;
    }
    figures.client = {0, 0, kTickClientWidth, kTickClientHeight};
    // The grab refers to the session's compositor, so the tracker must not outlive `session`.
    OffsetTracker offset([&] { return Row(compositor.Shoot(), 0); }, c.scale);
    // An empty reading also differs from 0, so this catches an unreadable row as well as a picture
    // that does not start at column 0.
    if (offset.Read() != 0) {
        figures.problem = "the picture's first paint did not show";
        return figures;
    }
    const pid_t program = session.Program().Pid();
    // Tried repeatedly, as the button may not be on the bus yet when the picture first shows.
    if (!PollFor(20s, [&] { return session.Bus().Press(program, "Лева!"); })) {
        figures.problem = "could not press \"Лева!\"";
        return figures;
    }
    // An unreadable row counts as not moved yet, and the wait goes on.
    if (!PollFor(5s, [&] { return offset.Read().value_or(0) != 0; })) {
        figures.problem = "the picture did not move";
        return figures;
    }
    std::this_thread::sleep_for(500ms);  // past the press's own repaints
    MeasureRounds(program, compositor.Pid(), offset, figures);
    return figures;
}

}  // namespace

void PrintTicksOnWayland(const std::vector<ViewerBuild>& viewers, const std::string& dataFolder) {
    const fs::path picture = ColumnsPicture(dataFolder);
    PrintMachineLoad("before the compositors run");
    std::printf(
        "The viewer at the size of a headless Wayland output of %d x %d pixels, scrolling left in a %d x %d\n"
        "picture after \"Лева!\" is pressed through the accessibility bus: tiled by sway (pixman), and\n"
        "shown whole by Weston's full-screen or, from Weston 15, kiosk shell (pixman), at output scales 1 and 2;\n",
        kTickClientWidth, kTickClientHeight, kTickPictureWidth, kTickClientHeight);
    PrintTicksHeading("compositor");
    TickTarget target;
    for (const Case& c : kCases) {
        for (const ViewerBuild& build : viewers) {
            const CaseFigures figures = Measure(build.program, picture, c);
            // A case that was not measured is added too, so that the target cannot be met without
            // it.
            target.Add(PrintTicksCase(build.name + c.kind->name + ", scrolling left", c.scale, figures));
        }
    }
    std::printf("  (CPU from /proc/PID/task/*/schedstat; ticks counted on the output)\n");
    target.Print();
    PrintMachineLoad("after the compositors run");
}
