// The real viewer on a real X server with a window manager, driven with the
// mouse and keyboard and checked on the screen's pixels. The picture it is
// shown encodes each pixel's column and row (ColumnCode.h), so a screenshot
// tells exactly which part of it is on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "PictureOffset.h"
#include "Poll.h"
#include "ViewerSession.h"
#include "support/ColumnCode.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kFormWidth = 246;  // outer size, from the form description
constexpr int kFormHeight = 261;
constexpr int kButtonTop = 200;    // client coordinates of the button row
constexpr int kPictureRows = 256;  // COLUMNS_PICTURE is 4000 x 256
constexpr auto kAppear = 20s;      // generous: a loaded machine starts Qt slowly

enum class Button { Left = 0, Stop = 1, Right = 2 };  // "Лева!", "Стоп", "Права!"

// Where the picture's column 0 is relative to the client area's left edge, read
// from one row of the client area: the position of the strip (PanOffset), or
// nothing when the row shows no picture or shows it torn or scaled.
std::optional<int> StripOffset(const Screenshot& row) { return PictureOffset(row, 0, 0, row.width); }

class ViewerOnScreen : public testing::Test {
protected:
    ViewerOnScreen() : session_(kScreenWidth, kScreenHeight) {}

    void StartWithPicture() {
        std::filesystem::copy_file(COLUMNS_PICTURE, session_.StartFolder() / "panorama.bmp");
        StartAndWaitForWindow();
    }

    void StartAndWaitForWindow() {
        session_.Start(PANORAMA_PROGRAM);
        const auto window = session_.WaitForWindow("Form1", kAppear);
        ASSERT_TRUE(window) << "no window \"Form1\"; windows: " << testing::PrintToString(session_.Screen().Titles())
                            << "; program output:\n"
                            << session_.ProgramOutput();
        window_ = *window;
    }

    ScreenArea Client() { return session_.Screen().ClientArea(window_); }

    std::optional<int> Offset() {
        const ScreenArea client = Client();
        return StripOffset(session_.Screen().Grab({client.x, client.y, client.width, 1}));
    }

    // The offset once the first paint has put the picture on screen.
    std::optional<int> WaitForOffset(std::chrono::milliseconds timeout = kAppear) {
        return PollFor(timeout, [&] { return Offset(); });
    }

    void Press(Button button) { session_.PressButton(window_, static_cast<int>(button)); }

    // Samples the offset until `duration` has passed: (seconds since the first sample, offset).
    OffsetSamples Track(std::chrono::milliseconds duration) {
        OffsetSamples samples;
        const auto start = Clock::now();
        while (Clock::now() - start < duration) {
            if (const auto offset = Offset()) {
                samples.emplace_back(std::chrono::duration<double>(Clock::now() - start).count(), *offset);
            }
            std::this_thread::sleep_for(10ms);
        }
        return samples;
    }

    // The picture area above the buttons.
    Screenshot PictureArea() {
        const ScreenArea client = Client();
        return session_.Screen().Grab({client.x, client.y, client.width, std::min(client.height, kButtonTop)});
    }

    ViewerSession session_;
    WindowId window_ = 0;
};

TEST_F(ViewerOnScreen, OpensCentredAtItsSizeShowingThePicturesTopLeftCornerStill) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    // The window manager frames and places the window shortly after it appears.
    const int expectedX = (kScreenWidth - kFormWidth) / 2, expectedY = (kScreenHeight - kFormHeight) / 2;
    auto placed = [&](const ScreenArea& frame) {
        return std::abs(frame.x - expectedX) <= 1 && std::abs(frame.y - expectedY) <= 1 && frame.width == kFormWidth &&
               frame.height == kFormHeight;
    };
    ASSERT_TRUE(PollFor(5s, [&] { return placed(session_.Screen().Frame(window_)); }));
    const ScreenArea frame = session_.Screen().Frame(window_);
    EXPECT_TRUE(placed(frame)) << "frame at " << frame.x << "," << frame.y << " size " << frame.width << "x"
                               << frame.height << "; expected " << kFormWidth << "x" << kFormHeight << " at "
                               << expectedX << "," << expectedY;

    ASSERT_EQ(WaitForOffset(), 0);
    const Screenshot first = PictureArea();
    for (int y : {0, 1, 63, 64, 150, first.height - 1}) {
        for (int x : {0, 1, 100, first.width - 1}) {
            const auto cell = ColumnCode::Decode(first.At(x, y));
            ASSERT_TRUE(cell) << "no picture at client " << x << "," << y;
            EXPECT_EQ(cell->column, x);
            EXPECT_EQ(cell->row, y % ColumnCode::kRowPeriod);
        }
    }
    // Nothing moves until a button is pressed: watch for ten ticks' time.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(PictureArea() == first);
}

TEST_F(ViewerOnScreen, ButtonsScrollLeftStopAndScrollRightPastTheFirstColumn) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    ASSERT_EQ(WaitForOffset(), 0);

    Press(Button::Left);
    ASSERT_TRUE(PollFor(2s, [&] { return Offset().value_or(0) > 0; })) << "\"Лева!\" did not move the picture";
    const auto samples = Track(1500ms);
    ASSERT_GE(samples.size(), 10u);
    const double speed = ScrollSpeed(samples);
    const double seconds = samples.back().first - samples.front().first;
    std::printf("scrolling left: %.1f pixels per second over %.2f s\n", speed, seconds);
    // 5 pixels per 50 ms tick; a busy machine drops ticks, nothing makes it faster.
    EXPECT_GT(speed, 60) << "pixels per second";
    EXPECT_LT(speed, 115) << "pixels per second";

    Press(Button::Stop);
    std::this_thread::sleep_for(200ms);  // a tick already queued may still land
    const auto held = Offset();
    ASSERT_TRUE(held);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(Offset(), held) << "\"Стоп\" did not hold the picture";

    // Back past column 0: the picture's first column moves into the client
    // area and the background shows to its left.
    Press(Button::Right);
    const auto past = PollFor(std::chrono::milliseconds(*held * 20 + 5000), [&] {
        const auto offset = Offset();
        return offset && *offset <= -20 ? offset : std::nullopt;
    });
    ASSERT_TRUE(past) << "\"Права!\" did not bring the picture back past column 0";
    Press(Button::Stop);
    std::this_thread::sleep_for(200ms);
    const Screenshot area = PictureArea();
    const auto offset = StripOffset(area);
    ASSERT_TRUE(offset);
    ASSERT_LT(*offset, 0);
    EXPECT_EQ(*offset % 5, 0);
    const std::uint32_t background = area.At(0, 0);
    for (int y = 0; y < area.height; y += 7) {
        for (int x = 0; x < -*offset; ++x) {
            ASSERT_EQ(area.At(x, y), background) << "left of the picture at " << x << "," << y;
        }
        const auto first = ColumnCode::Decode(area.At(-*offset, y));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->column, 0);
    }
    EXPECT_FALSE(ColumnCode::Decode(background));
}

TEST_F(ViewerOnScreen, StripFollowsResizingAndMaximising) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    ASSERT_EQ(WaitForOffset(), 0);
    // The picture was read once: its file may go without changing what is shown.
    std::filesystem::remove(session_.StartFolder() / "panorama.bmp");
    const ScreenArea before = Client();
    const Screenshot buttons = session_.Screen().Grab({before.x, before.y + kButtonTop, 240, 25});

    // The client area's size and place are read one after the other, and
    // the window manager changes them one after the other: the area read
    // may not yet lie on the screen, and its grab is empty until it does.
    auto showsWholeClient = [&](int width, int height) {
        const ScreenArea client = Client();
        if (client.width != width || client.height != height) {
            return false;
        }
        const Screenshot shot = session_.Screen().Grab(client);
        if (shot.width != width || shot.height != height) {
            return false;
        }
        const auto topRight = ColumnCode::Decode(shot.At(width - 1, 0));
        const auto lastRow = ColumnCode::Decode(shot.At(width - 1, std::min(height, kPictureRows) - 1));
        return topRight && topRight->column == width - 1 && lastRow && lastRow->column == width - 1;
    };

    session_.Screen().Resize(window_, 520, 420);
    ASSERT_TRUE(PollFor(5s, [&] { return showsWholeClient(520, 420); })) << "the strip did not follow the new size";
    const ScreenArea resized = Client();
    const Screenshot shot = session_.Screen().Grab(resized);
    ASSERT_EQ(shot.width, resized.width) << "the window moved after it was resized";
    // Below the picture's last row: the background, across the whole width.
    const std::uint32_t background = shot.At(resized.width - 1, kPictureRows);
    EXPECT_FALSE(ColumnCode::Decode(background));
    for (int x = 0; x < resized.width; x += 13) {
        EXPECT_EQ(shot.At(x, kPictureRows + 10), background) << "column " << x;
    }
    // The buttons stay where they were in the client area.
    EXPECT_TRUE(session_.Screen().Grab({resized.x, resized.y + kButtonTop, 240, 25}) == buttons);

    session_.Screen().SetMaximised(window_, true);
    ASSERT_TRUE(PollFor(5s, [&] { return Client().width > 1000; })) << "the window was not maximised";
    const ScreenArea maximised = Client();
    EXPECT_TRUE(PollFor(5s, [&] { return showsWholeClient(maximised.width, maximised.height); }));
    EXPECT_TRUE(session_.Program().Running()) << "program output:\n" << session_.ProgramOutput();
}

TEST_F(ViewerOnScreen, KeepsScrollingWhileMinimised) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    ASSERT_EQ(WaitForOffset(), 0);
    Press(Button::Left);
    ASSERT_TRUE(PollFor(2s, [&] { return Offset().value_or(0) > 0; }));
    const int before = *Offset();

    session_.Screen().Minimise(window_);
    ASSERT_TRUE(PollFor(5s, [&] { return !Offset(); })) << "the window did not go";
    std::this_thread::sleep_for(1s);
    session_.Screen().Restore(window_);
    const auto after = PollFor(5s, [&] { return Offset(); });
    ASSERT_TRUE(after) << "the window did not come back";
    // A second away at 100 pixels a second; a busy machine drops some ticks.
    EXPECT_GE(*after - before, 60);
}

TEST_F(ViewerOnScreen, MissingPictureShowsAMessageBoxBeforeTheWindow) {
    session_.Start(PANORAMA_PROGRAM);  // no panorama.bmp in its folder
    const auto box = session_.WaitForWindow("Panorama", kAppear);
    ASSERT_TRUE(box) << "no message box \"Panorama\"; program output:\n" << session_.ProgramOutput();
    EXPECT_FALSE(session_.Screen().FindWindow("Form1")) << "the window opened before the message box was dismissed";
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(session_.Screen().FindWindow("Form1")) << "the window opened while the message box was up";

    // Dismiss it with Return, as many times as it takes the box to get the focus.
    for (int attempt = 0; attempt < 3 && session_.Screen().FindWindow("Panorama"); ++attempt) {
        session_.Screen().Activate(*box);
        session_.Screen().PressKey("Return");
        PollFor(2s, [&] { return !session_.Screen().FindWindow("Panorama"); });
    }
    const auto window = session_.WaitForWindow("Form1", 5s);
    ASSERT_TRUE(window) << "no window after the message box; windows:\n"
                        << testing::PrintToString(session_.Screen().Titles());
    window_ = *window;
    EXPECT_FALSE(session_.Screen().FindWindow("Panorama"));
    EXPECT_TRUE(session_.Program().Running());
    // An empty picture: the client area shows the background only.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(StripOffset(PictureArea()));
}

TEST_F(ViewerOnScreen, EmptyPictureFileOpensTheWindowWithoutAMessage) {
    std::ofstream(session_.StartFolder() / "panorama.bmp").close();
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForWindow());
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(session_.Screen().FindWindow("Panorama"));
    EXPECT_FALSE(StripOffset(PictureArea()));
}

TEST_F(ViewerOnScreen, ClosingWhileScrollingEndsTheProgramAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    ASSERT_EQ(WaitForOffset(), 0);
    Press(Button::Left);
    ASSERT_TRUE(PollFor(2s, [&] { return Offset().value_or(0) > 0; }));

    const auto closed = Clock::now();
    session_.Screen().Close(window_);
    const auto status = session_.Program().WaitForExit(5s);
    ASSERT_TRUE(status) << "still running 5 s after its window was closed";
    EXPECT_EQ(DescribeWaitStatus(*status), "exit status 0") << "program output:\n" << session_.ProgramOutput();
    EXPECT_LT(Clock::now() - closed, 2s);
}

}  // namespace
