#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "forms/Component.h"
#include "forms/Events.h"
#include "forms/Published.h"

class TimerEngine;

// A periodic timer whose ticks arrive as events through the event loop. It
// ticks while it is enabled, has a handler and a non-zero interval; switching
// it on starts a new period. Starting it throws EOutOfResources "Not enough
// timers available" when the system gives no timer.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    static std::span<const PublishedProperty> Properties();

    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);  // the value it has already: nothing happens
    std::uint32_t Interval() const noexcept { return interval_; }
    void SetInterval(std::uint32_t milliseconds);
    const TNotifyEvent& OnTimer() const noexcept { return onTimer_; }
    void SetOnTimer(TNotifyEvent handler);

private:
    void Restart();

    std::unique_ptr<TimerEngine> engine_;
    bool enabled_ = true;
    std::uint32_t interval_ = 1000;
    TNotifyEvent onTimer_;
};
