// The real viewer on one X screen split into two monitors of different
// scales, as QT_SCREEN_SCALE_FACTORS sets them: A on the left at 200 %, B on
// the right at 100 %. On X11 the toolkit keeps a window's size in screen
// pixels when it moves onto a monitor of another scale and changes its device
// pixel ratio instead, as it does for every Qt program: on B the window keeps
// its screen size and shows the picture in 1 x 1 blocks, with its buttons at
// half their size; back on A it shows 2 x 2 blocks again. Every frame on the
// screen, while the picture scrolls and the window crosses, is exact at one
// of the two scales. Qt 6.4 repaints the window at the new ratio at its old
// logical size before it gives it the new one; shown, that paint would tear
// the frame as the ratio falls from 2 to 1: its left half in 1 x 1 blocks and
// the rest the previous 2 x 2 frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Poll.h"
#include "ViewerSession.h"
#include "support/ColumnCode.h"

// After the test framework's headers, whose names Xlib's macros (None) would change.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

using namespace std::chrono_literals;

constexpr int kMonitorWidth = 1280;
constexpr int kMonitorHeight = 800;
constexpr int kFormWidth = 246;  // outer size in logical pixels, from the form description
constexpr int kFormHeight = 261;
constexpr int kPictureRows = 190;  // screen rows of the client area above the buttons at either scale
constexpr auto kAppear = 20s;

// Splits the screen into the monitors "A" (left, on the screen's output) and
// "B" (right, on none), each kMonitorWidth wide, as `xrandr --setmonitor` does.
bool SplitIntoTwoMonitors(const std::string& displayName) {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(displayName.c_str()),
                                                                        XCloseDisplay);
    Display* x = connection.get();
    if (x == nullptr) return false;
    const Window root = DefaultRootWindow(x);
    XRRScreenResources* resources = XRRGetScreenResources(x, root);
    if (resources == nullptr) return false;
    const bool hasOutput = resources->noutput > 0;
    for (int i = 0; i < 2 && hasOutput; ++i) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(x, i == 0 ? 1 : 0);
        monitor->name = XInternAtom(x, i == 0 ? "A" : "B", False);
        monitor->x = i * kMonitorWidth;
        monitor->y = 0;
        monitor->width = kMonitorWidth;
        monitor->height = kMonitorHeight;
        monitor->mwidth = kMonitorWidth * 254 / 960;  // millimetres at 96 dpi
        monitor->mheight = kMonitorHeight * 254 / 960;
        if (i == 0) monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(x, root, monitor);
        XRRFreeMonitors(monitor);
    }
    XRRFreeScreenResources(resources);
    XSync(x, False);
    int count = 0;
    XRRFreeMonitors(XRRGetMonitors(x, root, True, &count));
    return hasOutput && count == 2;
}

// How many columns of a shot of the client area, from column `from` on, show
// the picture in exact `scale` x `scale` blocks: screen pixel (x, y) showing
// picture pixel (offset + x / scale, y / scale) for one offset.
int ExactColumns(const Screenshot& shot, int from, int scale) {
    const std::optional<ColumnCode::Cell> first = ColumnCode::Decode(shot.At(from, 0));
    if (!first) return 0;
    const int offset = first->column - from / scale;
    for (int x = from; x < shot.width; ++x) {
        for (int y = 0; y < shot.height; ++y) {
            const std::optional<ColumnCode::Cell> cell = ColumnCode::Decode(shot.At(x, y));
            if (!cell || cell->column != (offset + x / scale) % ColumnCode::kColumnPeriod ||
                cell->row != y / scale % ColumnCode::kRowPeriod)
                return x - from;
        }
    }
    return shot.width - from;
}

// A frame on the screen, as the client area shows it.
struct Frame {
    int scale = 0;      // its blocks' size, 1 or 2; 0 for anything else: torn, smoothed or at another scale
    bool torn = false;  // as the ratio falls from 2 to 1: the left half at 1, the rest the previous frame at 2
};

Frame FrameOf(const Screenshot& shot) {
    for (const int scale : {2, 1}) {
        if (ExactColumns(shot, 0, scale) == shot.width) return {scale, false};
    }
    const int half = shot.width / 2;
    if (ExactColumns(shot, 0, 1) >= half && ExactColumns(shot, half, 2) == shot.width - half) return {1, true};
    return {};
}

class MixedMonitors : public testing::Test {
protected:
    MixedMonitors() : session_(2 * kMonitorWidth, kMonitorHeight) {}

    void StartOnA() {
        ASSERT_TRUE(SplitIntoTwoMonitors(session_.DisplayName())) << "the X server made no monitors A and B";
        std::filesystem::copy_file(COLUMNS_PICTURE, session_.StartFolder() / "panorama.bmp");
        session_.Start(PANORAMA_PROGRAM, {{"QT_SCREEN_SCALE_FACTORS", "A=2;B=1"}});
        const std::optional<WindowId> window = session_.WaitForWindow("Form1", kAppear);
        ASSERT_TRUE(window) << "no window; program output:\n" << session_.ProgramOutput();
        window_ = *window;
        // Opened on A at twice the form's outer size, then made room for the frame.
        ASSERT_TRUE(PollFor(kAppear,
                            [&] {
                                const ScreenArea client = Client();
                                return client.width < 2 * kFormWidth && client.height < 2 * kFormHeight &&
                                       Whole(Shown(), 2);
                            }))
            << "client area " << Client().width << "x" << Client().height;
    }

    ScreenArea Client() { return session_.Screen().ClientArea(window_); }

    // The frame on the screen now; nothing while the window moves under the grab.
    std::optional<Frame> Shown() {
        const ScreenArea before = Client();
        const Screenshot shot = session_.Screen().Grab({before.x, before.y, before.width, kPictureRows});
        const ScreenArea after = Client();
        if (before.x != after.x || before.y != after.y || shot.pixels.empty()) return std::nullopt;
        return FrameOf(shot);
    }

    // The frame on the screen now, counted among those seen while the window moves.
    std::optional<Frame> Counted() {
        const std::optional<Frame> frame = Shown();
        if (!frame) return frame;
        ++grabs_;
        tears_ += frame->torn && !lastTorn_;  // one torn frame, however often grabbed before the next
        lastTorn_ = frame->torn;
        if (frame->scale == 0 && wrong_++ == 0) std::printf("first wrong frame at x = %d\n", Client().x);
        return frame;
    }

    static bool Whole(const std::optional<Frame>& frame, int scale) {
        return frame && frame->scale == scale && !frame->torn;
    }

    // Moves the window's client area in steps to `left`, taking frames of it
    // all along, and waits until it shows the picture at `scale`.
    void MoveTo(int left, int top, int scale) {
        const int from = Client().x;
        constexpr int kSteps = 16;
        for (int step = 1; step <= kSteps; ++step) {
            session_.Screen().Move(window_, from + (left - from) * step / kSteps, top);
            const auto until = std::chrono::steady_clock::now() + 60ms;
            while (std::chrono::steady_clock::now() < until) (void)Counted();
        }
        EXPECT_TRUE(PollFor(5s, [&] { return Client().x == left && Whole(Counted(), scale); }))
            << "client area at " << Client().x << "," << Client().y << ", not showing " << scale << " x " << scale
            << " blocks";
    }

    ViewerSession session_;
    WindowId window_ = 0;
    int grabs_ = 0;
    int tears_ = 0;
    bool lastTorn_ = false;
    int wrong_ = 0;
};

TEST_F(MixedMonitors, WindowKeepsItsScreenSizeAndEveryFrameIsExactAtTheMonitorsScale) {
    ASSERT_NO_FATAL_FAILURE(StartOnA());
    const ScreenArea onA = Client();
    session_.PressButton(window_, 0, 2);  // "Лева!"
    ASSERT_TRUE(PollFor(2s, [&] {
        const Screenshot corner = session_.Screen().Grab({Client().x, Client().y, 1, 1});
        const auto cell = corner.pixels.empty() ? std::nullopt : ColumnCode::Decode(corner.At(0, 0));
        return cell && cell->column > 0;
    })) << "\"Лева!\" did not move the picture";

    MoveTo(kMonitorWidth + onA.x, onA.y, 1);
    const ScreenArea onB = Client();
    EXPECT_EQ(onB.width, onA.width);
    EXPECT_EQ(onB.height, onA.height);
    MoveTo(onA.x, onA.y, 2);

    std::printf("%d grabs while scrolling and crossing: %d torn frames, at a change of scale, %d wrong\n", grabs_,
                tears_, wrong_);
    EXPECT_EQ(wrong_, 0) << "of " << grabs_ << " grabs";
    EXPECT_EQ(tears_, 0) << "torn frames, the left half at the new scale beside the previous frame";
    EXPECT_GE(grabs_, 50);
    ASSERT_TRUE(session_.Program().Running()) << "program output:\n" << session_.ProgramOutput();
    session_.Screen().Close(window_);
    const std::optional<int> status = session_.Program().WaitForExit(10s);
    ASSERT_TRUE(status) << "still running after its window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeWaitStatus(*status);
}

}  // namespace
