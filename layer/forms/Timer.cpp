/*
 * Drives a periodic timer from the toolkit's timer events. The setters go through Restart, which
 * stops the running system timer and starts another only if the conditions for ticking hold. Ticks
 * come back through timerEvent, which calls the handler with the timer as sender.
 */
#include "forms/Timer.h"

#include <QObject>
#include <QTimerEvent>

#include "base/Exceptions.h"
#include "forms/detail/ToolkitBoundary.h"

// The toolkit's side of a timer: one precise system timer at a time.
class TimerEngine : public QObject {
public:
    explicit TimerEngine(TTimer& timer) : timer_(timer), errors_(*this) {}

    void Start(std::uint32_t interval) {
        timerId_ = startTimer(std::chrono::milliseconds(interval), Qt::PreciseTimer);
        if (timerId_ == 0) throw EOutOfResources("Not enough timers available");
    }

    void Stop() {
        if (timerId_ != 0) killTimer(timerId_);
        timerId_ = 0;
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        // Ignores an event whose timer is no longer the current one.
        if (event->timerId() != timerId_) return;
        errors_.Run(&timer_, [this] {
            if (timer_.OnTimer()) timer_.OnTimer()(&timer_);
        });
    }

private:
    TTimer& timer_;
    DeferredErrors errors_;  // a box opened inside the tick would hold back the ticks
    int timerId_ = 0;
};

// The engine is built before enabled_, interval_ and onTimer_ are initialised, so its constructor
// may only keep the reference.
TTimer::TTimer(TComponent* owner) : TComponent(owner), engine_(std::make_unique<TimerEngine>(*this)) {}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Restart();
}

void TTimer::SetInterval(std::uint32_t milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    Restart();
}

// Handlers cannot be compared, so even setting the same one again begins a new period.
void TTimer::SetOnTimer(TNotifyEvent handler) {
    onTimer_ = std::move(handler);
    Restart();
}

void TTimer::Restart() {
    engine_->Stop();
    // A new timer is enabled with an interval of 1000, so setting its handler is enough to start
    // it.
    if (enabled_ && interval_ != 0 && onTimer_) engine_->Start(interval_);
}

namespace {

// Milliseconds, from 0 to the largest 32-bit signed number.
std::uint32_t IntervalValue(const DescriptionValue& value) {
    const std::int32_t interval = value.AsInt32();
    // Checked before the cast, which would turn -1 into 4294967295.
    if (interval < 0) DescriptionValue::ThrowInvalid();
    return static_cast<std::uint32_t>(interval);
}

}  // namespace

std::span<const PublishedProperty> TTimer::Properties() {
    static const PublishedProperty properties[] = {
        BoolProperty<TTimer>("Enabled", &TTimer::SetEnabled),
        Property<TTimer>("Interval", &TTimer::SetInterval, IntervalValue),
        EventProperty<TTimer>("OnTimer", &TTimer::SetOnTimer),
    };
    return properties;
}
