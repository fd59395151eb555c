#pragma once

#include <concepts>
#include <cstdint>

#include "base/Rect.h"

// What switches the ticks on and off: the tick timer in the window, a flag on its own.
template <class Ticks>
concept TickSwitch = requires(Ticks& ticks) {
    ticks.SetEnabled(true);
    ticks.SetEnabled(false);
};

// The rules by which the view moves: which strip of the picture is shown, and
// how creation, the three commands and the tick change it. The rules work on
// state they do not own, the unit's PanOffset and PanStep, which they are
// bound to once; the commands that start or stop the ticks are handed the
// switch.
class ScrollRules {
public:
    static constexpr std::int32_t StepSize = 5;  // pixels per tick

    constexpr ScrollRules(std::int32_t& offset, std::int32_t& step) noexcept : offset_(offset), step_(step) {}

    // Ticks off, back to column 0; the step is kept.
    template <TickSwitch Ticks>
    void WindowCreated(Ticks& ticks) const {
        ticks.SetEnabled(false);
        offset_ = 0;
    }
    // The picture slides left: the window moves right.
    template <TickSwitch Ticks>
    void ScrollLeft(Ticks& ticks) const {
        step_ = StepSize;
        ticks.SetEnabled(true);
    }
    // Ticks off; position and step are kept.
    template <TickSwitch Ticks>
    void Stop(Ticks& ticks) const {
        ticks.SetEnabled(false);
    }
    // The picture slides right: the window moves left.
    template <TickSwitch Ticks>
    void ScrollRight(Ticks& ticks) const {
        step_ = -StepSize;
        ticks.SetEnabled(true);
    }
    void Tick() const noexcept;  // one step further, wrapping in 32 bits

    // The part of the picture shown in a client area of the given size.
    TRect SourceWindow(std::int32_t clientWidth, std::int32_t clientHeight) const noexcept;

    // Where the source window goes: the whole client area.
    static TRect ClientRect(std::int32_t clientWidth, std::int32_t clientHeight) noexcept;

    // Two's-complement 32-bit addition, defined for every pair of values.
    static std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) noexcept;

private:
    std::int32_t& offset_;
    std::int32_t& step_;
};
