#include "ScrollRules.h"

#include <utility>

ScrollRules::ScrollRules(std::int32_t& offset, std::int32_t& step, RunningSwitch setRunning)
    : offset_(offset), step_(step), setRunning_(std::move(setRunning)) {}

void ScrollRules::WindowCreated() {
    setRunning_(false);
    offset_ = 0;
}

void ScrollRules::ScrollLeft() {
    step_ = StepSize;
    setRunning_(true);
}

void ScrollRules::Stop() { setRunning_(false); }

void ScrollRules::ScrollRight() {
    step_ = -StepSize;
    setRunning_(true);
}

void ScrollRules::Tick() { offset_ = WrappingAdd(offset_, step_); }

TRect ScrollRules::SourceWindow(std::int32_t clientWidth, std::int32_t clientHeight) const {
    return TRect{offset_, 0, WrappingAdd(offset_, clientWidth), clientHeight};
}

TRect ScrollRules::ClientRect(std::int32_t clientWidth, std::int32_t clientHeight) {
    return TRect{0, 0, clientWidth, clientHeight};
}

std::int32_t ScrollRules::WrappingAdd(std::int32_t a, std::int32_t b) noexcept {
    // Unsigned arithmetic wraps by definition; converting back is modular since C++20.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
