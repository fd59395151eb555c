// The error box as the window manager (openbox) takes it, both where it opens
// before the window is shown (a missing picture, at start-up) and where it
// opens over the window on screen (an error in a tick): a dialog of fixed size
// that is offered no resize and no maximise; over the window, a dialog of that
// window, minimised only together with it.
//
// Minimise itself is not checked: openbox offers it to every normal window and
// dialog whatever they ask (it ignores the Motif hints that remove it, which
// the box sends), and only toolbars, menus, splash screens, docks and desktops
// go without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Poll.h"
#include "ViewerSession.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kAppear = 20s;  // generous: a loaded machine starts Qt slowly

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

class ErrorBoxOnScreen : public testing::Test {
protected:
    ErrorBoxOnScreen() : session_(1280, 800) {}

    // The box the viewer opens at start-up without a picture, before its window.
    std::optional<WindowId> BoxAtStartUp() {
        std::filesystem::remove(session_.StartFolder() / "panorama.bmp");
        session_.Start(PANORAMA_PROGRAM);
        return session_.WaitForWindow("Panorama", kAppear);
    }

    // The box a failing tick opens over the window on screen; the window in `window`.
    std::optional<WindowId> BoxOverTheWindow(WindowId& window) {
        const std::filesystem::path picture = session_.StartFolder() / "panorama.bmp";
        if (!std::filesystem::exists(picture)) std::filesystem::copy_file(COLUMNS_PICTURE, picture);
        session_.Start(FAILING_TICK_VIEWER);
        const std::optional<WindowId> shown = session_.WaitForWindow("Form1", kAppear);
        if (!shown) return std::nullopt;
        window = *shown;
        // "Лева!" starts the ticks; pressed again until the box is there, in case the first press came too early.
        return PollFor(kAppear, [&]() -> std::optional<WindowId> {
            if (const std::optional<WindowId> box = session_.Screen().FindWindow("Panorama")) return box;
            session_.PressButton(window, 0);
            return session_.WaitForWindow("Panorama", 1s);
        });
    }

    // Waits until `box` is up for good: the window manager has made it the
    // active window, and the program has answered pings sent after that. A
    // program slowed by a busy machine may still be about to ask for the
    // box to be activated, as the toolkit does for a box it has just shown
    // and for a window the box blocks that gets the focus; coming after a
    // minimise, that request brings both windows back. A focus change that
    // the toolkit reads together with the ping may be acted on only after
    // it has answered; a second ping, sent once the first is answered, is
    // answered after that.
    bool Settled(WindowId box) {
        Desktop& screen = session_.Screen();
        if (!PollFor(kAppear, [&] { return screen.ActiveWindow() == box; })) return false;
        return screen.ProgramAnswers(box, kAppear) && screen.ProgramAnswers(box, kAppear);
    }

    std::string Windows() { return testing::PrintToString(session_.Screen().Titles()); }

    ViewerSession session_;
};

TEST_F(ErrorBoxOnScreen, IsAFixedSizeDialogOfferedNoResizeOrMaximise) {
    struct Case {
        const char* where;
        bool overTheWindow;
    };
    for (const Case c : {Case{"at start-up", false}, Case{"over the window", true}}) {
        SCOPED_TRACE(c.where);
        WindowId window = 0;
        const std::optional<WindowId> box = c.overTheWindow ? BoxOverTheWindow(window) : BoxAtStartUp();
        ASSERT_TRUE(box) << "no box; windows: " << Windows() << "; program output:\n" << session_.ProgramOutput();
        Desktop& screen = session_.Screen();

        const std::vector<std::string> types = screen.Atoms(*box, "_NET_WM_WINDOW_TYPE");
        EXPECT_EQ(types.empty() ? "(none)" : types.front(), "_NET_WM_WINDOW_TYPE_DIALOG");
        EXPECT_TRUE(screen.FixedSize(*box));
        // Over the window it is that window's dialog; before it, a dialog of the program as a whole.
        const std::optional<WindowId> owner = screen.TransientFor(*box);
        ASSERT_TRUE(owner);
        if (c.overTheWindow) {
            EXPECT_EQ(*owner, window);
        }

        const std::vector<std::string> offered = screen.Atoms(*box, "_NET_WM_ALLOWED_ACTIONS");
        EXPECT_FALSE(offered.empty()) << "the window manager has not said what it offers";
        for (const char* action :
             {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            EXPECT_EQ(std::count(offered.begin(), offered.end(), action), 0)
                << action << " offered; all offered: " << Joined(offered);
        }
    }
}

TEST_F(ErrorBoxOnScreen, OverTheWindowIsMinimisedOnlyTogetherWithIt) {
    WindowId window = 0;
    const std::optional<WindowId> box = BoxOverTheWindow(window);
    ASSERT_TRUE(box) << "no box; windows: " << Windows() << "; program output:\n" << session_.ProgramOutput();
    Desktop& screen = session_.Screen();
    ASSERT_TRUE(Settled(*box)) << "active: " << screen.ActiveWindow().value_or(0) << ", box: " << *box;

    // Minimised alone, the box would leave on screen a window that it blocks.
    screen.Minimise(*box);
    EXPECT_TRUE(PollFor(5s, [&] { return screen.Minimised(*box) && screen.Minimised(window); }))
        << "box minimised: " << screen.Minimised(*box) << ", window minimised: " << screen.Minimised(window);

    screen.Activate(window);
    EXPECT_TRUE(PollFor(5s, [&] { return !screen.Minimised(*box) && !screen.Minimised(window); }))
        << "after the window came back, box minimised: " << screen.Minimised(*box);
}

}  // namespace
