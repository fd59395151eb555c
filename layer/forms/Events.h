#pragma once

#include <functional>

class TObject;

// The handler of a plain event: it learns only who sent it.
using TNotifyEvent = std::function<void(TObject* sender)>;

// What happens to a form when it is asked to close: caNone keeps it open,
// caHide hides it (and closing the main form ends the program).
enum class TCloseAction { caNone, caHide };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
