#pragma once

#include <exception>

#include "forms/detail/ReportCurrentException.h"

class QObject;
class TObject;

// Runs layer code that the toolkit called (a click, a close, a form's
// creation). Exceptions never reach the toolkit: the application shows them
// and the program goes on.
template <class Call>
void CallFromToolkit(TObject* sender, Call&& call) noexcept {
    try {
        call();
    } catch (...) {
        ReportCurrentException(sender);
    }
}

// The same for code where a modal box must not open: inside a paint, or
// inside a tick, where the box's own event loop would hold back that timer's
// ticks. Each error is shown once control is back in the event loop; one at a
// time per source, so a source that keeps failing does not stack boxes.
class DeferredErrors {
public:
    // The later call is dropped if `context` goes first.
    explicit DeferredErrors(QObject& context) noexcept : context_(context) {}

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
    QObject& context_;
    bool pending_ = false;
};
