/*
 * Looks at an X display and acts on it as an ordinary client, over the one connection in display_.
 * Windows are found by title in the list that the window manager keeps on the root window, and
 * their state is read from properties and attributes. Actions go out as XTEST input, as requests
 * to the X server, or as client messages to the root window or to the window itself. They end in
 * XSync, which waits for the server but not for the window manager or the program to react, so a
 * caller has to wait for the effect itself.
 */
#include "Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Windows come and go while a test looks at them; a query on one that has
// just gone is answered with nothing rather than ending the test program.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

Desktop::Desktop(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
    if (display_ == nullptr) {
        throw std::runtime_error("cannot connect to X display " + displayName);
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        // Closed by hand, because the destructor does not run for an object whose constructor
        // throws.
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no XTEST extension");
    }
    // The handler holds for the whole process, not for this connection alone. Xlib's default one
    // would end the program at the first query on a window that has gone.
    XSetErrorHandler(IgnoreErrors);
}

Desktop::~Desktop() { XCloseDisplay(display_); }

bool Desktop::WindowManagerTakesWindows(const std::function<bool()>& keepWaiting) {
    const Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    bool managed = false;
    for (int attempt = 0; !managed && keepWaiting(); ++attempt) {
        // 25 rounds of 20 ms make this about every half second, beginning with the first round.
        // The unmap comes first because mapping a window that is already mapped does nothing.
        if (attempt % 25 == 0) {  // mapped again now and then, in case it was missed
            XUnmapWindow(display_, probe);
            XMapWindow(display_, probe);
            XSync(display_, False);
        }
        Pause(20);
        const std::vector<WindowId> managedWindows = ManagedWindows();
        managed = std::find(managedWindows.begin(), managedWindows.end(), probe) != managedWindows.end();
    }
    // The probe goes whether or not it was taken on, so that it does not turn up among the windows
    // a test looks at.
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return managed;
}

void Desktop::SetResources(const std::string& resources) {
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display_, False);
}

int Desktop::ScreenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int Desktop::ScreenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

// Reads up to `count` 32-bit items and cuts off the rest. A missing property, one of another type
// or a window that has gone all give an empty list, so callers cannot tell these apart.
std::vector<unsigned long> Desktop::Property(WindowId window, const char* name, unsigned long type, long count) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    const Atom property = XInternAtom(display_, name, False);
    if (XGetWindowProperty(display_, window, property, 0, count, False, type, &actualType, &format, &items, &remaining,
                           &data) == Success &&
        format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
        values.assign(longs, longs + items);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return values;
}

// The window manager keeps this list in the order the windows were first mapped, oldest first, so
// FindWindow gives the oldest of several windows with the same title.
std::vector<WindowId> Desktop::ManagedWindows() {
    return Property(DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW, 1024);
}

std::string Desktop::Title(WindowId window) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    // The length counts units of four bytes, so a title is cut after 4096 bytes. Without a UTF-8
    // title the result is empty, the same as for an empty title.
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &actualType, &format, &items, &remaining,
                           &data) == Success &&
        format == 8) {
        title.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

std::vector<WindowId> Desktop::WindowsTitled(std::string_view title) {
    std::vector<WindowId> found;
    for (WindowId window : ManagedWindows()) {
        if (Title(window) == title) {
            found.push_back(window);
        }
    }
    return found;
}

std::optional<WindowId> Desktop::FindWindow(std::string_view title) {
    const std::vector<WindowId> found = WindowsTitled(title);
    return found.empty() ? std::nullopt : std::optional<WindowId>(found.front());
}

std::vector<std::string> Desktop::Titles() {
    std::vector<std::string> titles;
    for (WindowId window : ManagedWindows()) {
        titles.push_back(Title(window));
    }
    return titles;
}

std::vector<std::string> Desktop::Atoms(WindowId window, const char* property) {
    std::vector<std::string> names;
    for (const unsigned long atom : Property(window, property, XA_ATOM, 64)) {
        char* name = XGetAtomName(display_, static_cast<Atom>(atom));
        if (name != nullptr) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

std::optional<WindowId> Desktop::TransientFor(WindowId window) {
    Window owner = None;
    if (!XGetTransientForHint(display_, window, &owner) || owner == None) {
        return std::nullopt;
    }
    return owner;
}

bool Desktop::FixedSize(WindowId window) {
    XSizeHints hints{};
    long supplied = 0;
    // Both flags must be set: in hints that give neither size, the two could be equal merely by
    // both being 0.
    return XGetWMNormalHints(display_, window, &hints, &supplied) && (hints.flags & PMinSize) &&
           (hints.flags & PMaxSize) && hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

bool Desktop::Minimised(WindowId window) {
    const Atom state = XInternAtom(display_, "WM_STATE", False);
    // The property's type is WM_STATE too, and its first item is the state. A window without it,
    // such as one never managed, counts as not minimised.
    const std::vector<unsigned long> values = Property(window, "WM_STATE", state, 2);
    return !values.empty() && values[0] == IconicState;
}

std::optional<WindowId> Desktop::ActiveWindow() {
    const std::vector<unsigned long> values = Property(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    if (values.empty() || values[0] == None) return std::nullopt;
    return values[0];
}

bool Desktop::ProgramAnswers(WindowId window, std::chrono::milliseconds timeout) {
    // The answer is the ping itself, sent back to the root window for the window manager to see.
    const Window root = DefaultRootWindow(display_);
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const auto ping = static_cast<long>(XInternAtom(display_, "_NET_WM_PING", False));
    const long stamp = ++pings_;  // tells this ping's answer from an earlier one's
    XSelectInput(display_, root, StructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = ping;
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);

    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks when nothing is queued, which would overrun the deadline, so it is
        // called only once an event is there.
        if (XPending(display_) == 0) {
            Pause(5);
            continue;
        }
        XEvent received{};
        XNextEvent(display_, &received);  // other events on the root window are of no use here
        answered = received.type == ClientMessage && received.xclient.message_type == protocols &&
                   received.xclient.data.l[0] == ping && received.xclient.data.l[1] == stamp;
    }
    XSelectInput(display_, root, NoEventMask);
    XSync(display_, True);  // drops what came in meanwhile
    return answered;
}

ScreenArea Desktop::ClientArea(WindowId window) {
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    // The window's own x and y are relative to its parent, which may be the window manager's
    // frame; translating its corner (0, 0) gives the place on the root window instead.
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) {
        return {};
    }
    return {x, y, attributes.width, attributes.height};
}

ScreenArea Desktop::Frame(WindowId window) {
    ScreenArea area = ClientArea(window);
    const std::vector<unsigned long> extents = Property(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (extents.size() == 4) {  // left, right, top, bottom
        const auto left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]);
        const auto top = static_cast<int>(extents[2]), bottom = static_cast<int>(extents[3]);
        // A client area at (100, 100) of 400x300 with extents 5, 5, 25, 5 gives a frame at (95,
        // 75) of 410x330. Without four extents the client area itself is returned.
        area = {area.x - left, area.y - top, area.width + left + right, area.height + top + bottom};
    }
    return area;
}

Screenshot Desktop::Grab(const ScreenArea& area) {
    Screenshot shot{area.width, area.height, {}};
    if (area.width <= 0 || area.height <= 0) {
        return {};
    }
    // Read from the root window, so the shot holds what the screen shows there, including other
    // windows that lie on top.
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    shot.pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            // The mask drops whatever stands above the 24 colour bits, so that equal colours
            // compare equal.
            shot.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return shot;
}

void Desktop::MovePointer(int x, int y) {
    // The -1 means the screen the pointer is on. The last argument is a delay in milliseconds, and
    // CurrentTime is 0: at once.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
}

void Desktop::Click(int x, int y) {
    MovePointer(x, y);
    // The pauses give the program time to notice the pointer before the press, and hold the button
    // down for a moment as a user would.
    Pause(30);
    XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
    XSync(display_, False);
    Pause(30);
    XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
    XSync(display_, False);
}

void Desktop::PressKey(std::string_view keysymName) {
    // Finds the key but presses no modifier with it, so "A" and "a" both type what the key gives
    // unshifted.
    const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(std::string(keysymName).c_str()));
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XSync(display_, False);
    Pause(30);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XSync(display_, False);
}

void Desktop::Resize(WindowId window, int clientWidth, int clientHeight) {
    // For a managed window the server passes this to the window manager as a request, which it may
    // change or refuse.
    XResizeWindow(display_, window, static_cast<unsigned>(clientWidth), static_cast<unsigned>(clientHeight));
    XSync(display_, False);
}

void Desktop::Move(WindowId window, int clientX, int clientY) {
    // The first item packs the gravity into the low byte, the fields that are given from bit 8 and
    // the sender's kind from bit 12: 10 + 768 + 8192 = 8970. Only x and y are marked as given, so
    // the size stays. Static gravity makes them the client area's corner, not the frame's.
    constexpr long kStaticGravity = 10, kXAndY = 3 << 8, kFromAPager = 2 << 12;
    SendToRoot(window, "_NET_MOVERESIZE_WINDOW", {kStaticGravity | kXAndY | kFromAPager, clientX, clientY});
}

void Desktop::SendToRoot(WindowId window, const char* message, const std::vector<long>& data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    // A client message holds five longs; those that `data` does not fill stay 0 from the
    // initialisation above.
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) {
        event.xclient.data.l[i] = data[i];
    }
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

void Desktop::SetMaximised(WindowId window, bool maximised) {
    const auto vertical = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const auto horizontal = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    // 1 adds the two states and 0 removes them. Both go in one message, so the window is not
    // maximised one way first. The last 1 names an application as the sender.
    SendToRoot(window, "_NET_WM_STATE", {maximised ? 1 : 0, vertical, horizontal, 1});
}

void Desktop::Minimise(WindowId window) {
    XIconifyWindow(display_, window, DefaultScreen(display_));
    XSync(display_, False);
}

void Desktop::Restore(WindowId window) {
    // Mapping is how a client asks for a minimised window to return to its normal state.
    XMapWindow(display_, window);
    XSync(display_, False);
}

// The 2 names a pager as the sender, that is, a direct wish of the user; window managers may hold
// back a program that asks to activate itself.
void Desktop::Activate(WindowId window) { SendToRoot(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0}); }

void Desktop::Close(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the window, not to the root: the program itself decides whether to close, and may
    // ask the user first.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}
