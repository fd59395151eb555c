#pragma once

#include <QObject>
#include <exception>

class TObject;

// Errors caught where a modal box must not open: inside a paint, or inside a
// tick, where the box's own event loop would hold back that timer's ticks.
// Each is shown by the application once control is back in the event loop;
// one at a time per source, so a source that keeps failing does not stack boxes.
class DeferredErrors {
public:
    explicit DeferredErrors(QObject& context) noexcept : context_(context) {}

    // Runs `call`; what it throws is shown later.
    template <class Call>
    void Run(TObject* sender, Call&& call) noexcept {
        try {
            call();
        } catch (...) {
            ShowLater(sender, std::current_exception());
        }
    }

    void ShowLater(TObject* sender, std::exception_ptr error) noexcept;

private:
    QObject& context_;  // the later call is dropped if it goes first
    bool pending_ = false;
};
