#pragma once

#include <cstdint>
#include <functional>

#include "Rect.h"

// The rules by which the view moves: which strip of the picture is shown, and
// how creation, the three commands and the tick change it. The rules work on
// state they do not own (the unit's PanOffset and PanStep) and switch the ticks
// through `setRunning` (the tick timer in the window, a flag on its own).
class ScrollRules {
public:
    static constexpr std::int32_t StepSize = 5;  // pixels per tick

    using RunningSwitch = std::function<void(bool running)>;

    ScrollRules(std::int32_t& offset, std::int32_t& step, RunningSwitch setRunning);

    void WindowCreated();  // ticks off, back to column 0; the step is kept
    void ScrollLeft();     // the picture slides left: the window moves right
    void Stop();           // ticks off; position and step are kept
    void ScrollRight();    // the picture slides right: the window moves left
    void Tick();           // one step further, wrapping in 32 bits

    // The part of the picture shown in a client area of the given size.
    TRect SourceWindow(std::int32_t clientWidth, std::int32_t clientHeight) const;

    // Where the source window goes: the whole client area.
    static TRect ClientRect(std::int32_t clientWidth, std::int32_t clientHeight);

    // Two's-complement 32-bit addition, defined for every pair of values.
    static std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) noexcept;

private:
    std::int32_t& offset_;
    std::int32_t& step_;
    RunningSwitch setRunning_;
};
