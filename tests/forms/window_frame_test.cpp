// The viewer's window in-process under frames of every size: on an X server
// of its own, with the toolkit on its X11 platform and no window manager,
// the test reports each window's frame as a window manager reports one
// (_NET_FRAME_EXTENTS). The frame takes its room from the client area, never
// so much that a button is hidden: there the client area keeps the buttons
// and the window grows instead.
#include <QMargins>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

#include "FormsTesting.h"
#include "Unit1.h"
#include "VirtualDisplay.h"
#include "forms/Application.h"
#include "forms/detail/FormWindow.h"
#include "support/ScratchFolder.h"

// After the test framework's and the toolkit's headers, whose names Xlib's macros (None, Status) would change.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// One connection to the test's X server, for the requests a window manager makes.
class WindowManagerRequests {
public:
    explicit WindowManagerRequests(const std::string& display) : x_(XOpenDisplay(display.c_str()), XCloseDisplay) {
        if (!x_) throw std::runtime_error("cannot connect to " + display);
    }

    // Says on the root window, as a window manager says what it supports, that it reports frames.
    void AnnounceFrameExtents() {
        Atom extents = Intern("_NET_FRAME_EXTENTS");
        XChangeProperty(x_.get(), DefaultRootWindow(x_.get()), Intern("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&extents), 1);
        XSync(x_.get(), False);
    }

    // Takes a window into a frame where the window is: reports the frame,
    // then moves the window inside it.
    void TakeIntoFrame(unsigned long window, QPoint at, QMargins frame) {
        long extents[] = {frame.left(), frame.right(), frame.top(), frame.bottom()};
        XChangeProperty(x_.get(), window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(extents), 4);
        XMoveWindow(x_.get(), window, at.x() + frame.left(), at.y() + frame.top());
        XSync(x_.get(), False);
    }

private:
    Atom Intern(const char* name) { return XInternAtom(x_.get(), name, False); }

    std::unique_ptr<Display, decltype(&XCloseDisplay)> x_;
};

// The X server with its folder and the window manager's connection, for the
// whole test program: the toolkit keeps its own connection until the program
// ends, and the server forgets what the window manager said once no client is
// connected.
struct Server {
    ScratchFolder scratch;
    VirtualDisplay display{1280, 800, scratch.Path(), VirtualDisplay::WindowManager::Absent};
    WindowManagerRequests windowManager{display.Name()};
};

class WindowFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static Server server;
        server_ = &server;
        // Before the toolkit connects, which is when it reads what the window manager supports.
        server.windowManager.AnnounceFrameExtents();
        setenv("DISPLAY", server.display.Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    void SetUp() override { Application->Initialize(); }

    void TearDown() override {
        Application->DestroyComponents();
        Form1 = nullptr;
        Panorama.reset();
    }

    static inline Server* server_ = nullptr;
};

// Which part of the form sets a side of the client area under a frame.
enum class Room {
    OuterLessFrame,  // the form's outer size less the frame
    Buttons,         // the buttons' extent, where the frame would take some of it
};

TEST_F(WindowFrameTest, AFrameTakesItsRoomFromTheClientAreaButHidesNoButton) {
    struct Case {
        const char* frame;
        QMargins margins;  // left, top, right, bottom
        Room width, height;
    };
    const Case cases[] = {
        {"openbox's", QMargins(1, 24, 1, 1), Room::OuterLessFrame, Room::OuterLessFrame},
        {"GNOME's on X11, a title bar only", QMargins(0, 37, 0, 0), Room::OuterLessFrame, Room::Buttons},
        {"the toolkit's GNOME frame, its invisible shadow included", QMargins(11, 49, 11, 11), Room::Buttons,
         Room::Buttons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        {
            PictureFolder folder(CodedPicture(8, 8));
            Application->CreateForm(Form1);
        }
        const QSize outer(Form1->Width(), Form1->Height());  // as described: no frame is known yet
        FormWindow& window = Form1->Window();
        ShowAndWait(*Form1);
        server_->windowManager.TakeIntoFrame(window.winId(), window.geometry().topLeft(), c.margins);
        ASSERT_TRUE(WaitUntil([&] { return window.size() != outer; })) << "not fitted into the frame";
        ASSERT_EQ(window.windowHandle()->frameMargins(), c.margins);

        QRect buttons;
        for (const QPushButton* button : window.findChildren<QPushButton*>()) {
            EXPECT_TRUE(window.rect().contains(button->geometry())) << button->text().toStdString();
            buttons |= button->geometry();
        }
        const QSize inside = outer.shrunkBy(c.margins);
        const QSize extent(buttons.right() + 1, buttons.bottom() + 1);
        EXPECT_EQ(Form1->ClientWidth(), c.width == Room::OuterLessFrame ? inside.width() : extent.width());
        EXPECT_EQ(Form1->ClientHeight(), c.height == Room::OuterLessFrame ? inside.height() : extent.height());
        Application->DestroyComponents();
    }
}

}  // namespace
