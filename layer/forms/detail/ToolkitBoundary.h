#pragma once

#include "Application.h"

// Runs layer code that the toolkit called (a paint, a click, a tick, a close).
// Exceptions never reach the toolkit: the application shows them and the
// program goes on.
template <class Call>
void CallFromToolkit(TObject* sender, Call&& call) noexcept {
    try {
        call();
    } catch (...) {
        Application->HandleException(sender);
    }
}
