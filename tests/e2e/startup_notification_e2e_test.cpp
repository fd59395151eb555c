// Startup notification as a launcher on X11 has it: the launcher hands the
// program an id in DESKTOP_STARTUP_ID and shows a busy cursor until the
// program, once its first window is up, sends "remove: ID=<id>" to the root
// window. A large picture takes seconds to load before any window opens, so
// the busy cursor is what tells the user that something is happening.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Poll.h"
#include "ViewerSession.h"

// Last: Xlib's macros (None, True, Bool, ...) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kAppear = 20s;  // generous: a loaded machine starts Qt slowly

// Listens on the root window for startup-notification messages, which arrive
// as client messages of 20 bytes each: the first of a message typed
// _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, up to a zero byte.
class StartupMessages {
public:
    explicit StartupMessages(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
        if (display_ == nullptr) throw std::runtime_error("cannot connect to X display " + displayName);
        begin_ = XInternAtom(display_, "_NET_STARTUP_INFO_BEGIN", False);
        more_ = XInternAtom(display_, "_NET_STARTUP_INFO", False);
        XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
        XSync(display_, False);
    }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;
    ~StartupMessages() { XCloseDisplay(display_); }

    // Every message completed so far, in the order they were sent.
    const std::vector<std::string>& Received() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.format == 8) Add(event.xclient);
        }
        return complete_;
    }

private:
    void Add(const XClientMessageEvent& piece) {
        if (piece.message_type != begin_ && piece.message_type != more_) return;
        std::string& text = partial_[piece.window];  // each sender sends from a window of its own
        if (piece.message_type == begin_) text.clear();
        for (const char byte : piece.data.b) {
            if (byte == '\0') {
                complete_.push_back(text);
                partial_.erase(piece.window);
                return;
            }
            text += byte;
        }
    }

    Display* display_;
    Atom begin_ = None;
    Atom more_ = None;
    std::map<Window, std::string> partial_;
    std::vector<std::string> complete_;
};

// Without panorama.bmp the error box is the first window, and the main window
// opens only after its OK: the notification must end with the box, or the
// launcher's busy cursor would spin over it until the launcher gives up.
TEST(StartupNotification, EndsWhenTheFirstWindowAppearsEvenWhenThatIsTheErrorBox) {
    ViewerSession session(1280, 800);
    StartupMessages launcher(session.DisplayName());
    const std::string id = "panorama-e2e-" + std::to_string(getpid()) + "_TIME0";
    session.Start(PANORAMA_PROGRAM, {{"DESKTOP_STARTUP_ID", id}});

    ASSERT_TRUE(PollFor(kAppear, [&] { return !launcher.Received().empty(); }))
        << "no startup message; windows: " << testing::PrintToString(session.Screen().Titles()) << "; program output:\n"
        << session.ProgramOutput();
    EXPECT_EQ(launcher.Received(), std::vector<std::string>{"remove: ID=" + id});
    ASSERT_TRUE(session.WaitForWindow("Panorama", kAppear)) << session.ProgramOutput();
    EXPECT_FALSE(session.Screen().FindWindow("Form1")) << "the main window is up before the box's OK";

    session.Screen().PressKey("Return");
    ASSERT_TRUE(session.WaitForWindow("Form1", kAppear)) << session.ProgramOutput();
    EXPECT_EQ(launcher.Received().size(), 1U) << "the notification is ended once";
}

}  // namespace
