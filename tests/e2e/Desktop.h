#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using WindowId = unsigned long;  // an X window

// A rectangle of the screen, in root-window pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Pixels read back from the screen, 0x00RRGGBB, rows top-down.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // Throws std::out_of_range outside the shot, which is empty where the grab failed.
    std::uint32_t At(int x, int y) const {
        if (x < 0 || x >= width || y < 0 || y >= height) throw std::out_of_range("pixel outside the screenshot");
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    bool operator==(const Screenshot&) const = default;
};

// What a user sees and does on an X display: the windows the window manager
// holds, their places, the screen's pixels, and the mouse and keyboard
// (through the XTEST extension).
class Desktop {
public:
    explicit Desktop(const std::string& displayName);  // throws std::runtime_error
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop();

    // True once the window manager has taken on a window of our own, asked
    // for until `keepWaiting` says no. Its announcing itself on the root
    // window is not enough: for a moment after that it may miss new windows.
    bool WindowManagerTakesWindows(const std::function<bool()>& keepWaiting);

    // The X resources that programs starting from now on read, as
    // `xrdb` sets them: lines such as "Xft.dpi:\t192".
    void SetResources(const std::string& resources);

    int ScreenWidth() const;
    int ScreenHeight() const;

    // The managed top-level windows whose title is exactly `title`.
    std::vector<WindowId> WindowsTitled(std::string_view title);
    std::optional<WindowId> FindWindow(std::string_view title);
    std::vector<std::string> Titles();  // of every managed window, for messages

    // What a window asks of the window manager, and what it is given.
    std::vector<std::string> Atoms(WindowId window, const char* property);  // the names in an atom list
    std::optional<WindowId> TransientFor(WindowId window);                  // the window it is a dialog of
    bool FixedSize(WindowId window);         // its size hints give the same minimum and maximum
    bool Minimised(WindowId window);         // in the iconic state
    std::optional<WindowId> ActiveWindow();  // the one the window manager has made active

    // Pings the program that owns `window` (_NET_WM_PING) and waits up to
    // `timeout` for its answer. Once it has answered, it has handled every
    // event that reached it before the ping, and made the requests it makes
    // in answer to them.
    bool ProgramAnswers(WindowId window, std::chrono::milliseconds timeout);

    ScreenArea ClientArea(WindowId window);  // inside the frame
    ScreenArea Frame(WindowId window);       // with the window manager's frame and title bar

    // Empty where part of `area` is off the screen, as for a moment while the
    // window manager moves and resizes a window in two steps.
    Screenshot Grab(const ScreenArea& area);

    void MovePointer(int x, int y);
    void Click(int x, int y);
    void PressKey(std::string_view keysymName);  // e.g. "Return"

    // Requests to the window manager, as its title bar and frame would make them.
    void Resize(WindowId window, int clientWidth, int clientHeight);
    void Move(WindowId window, int clientX, int clientY);  // the client area's top-left corner, as a pager asks
    void SetMaximised(WindowId window, bool maximised);
    void Minimise(WindowId window);
    void Restore(WindowId window);  // from minimised
    void Activate(WindowId window);
    void Close(WindowId window);  // the close button: WM_DELETE_WINDOW

private:
    std::vector<WindowId> ManagedWindows();
    std::string Title(WindowId window);
    std::vector<unsigned long> Property(WindowId window, const char* name, unsigned long type, long count);
    void SendToRoot(WindowId window, const char* message, const std::vector<long>& data);

    struct _XDisplay* display_;
    long pings_ = 0;
};
