#pragma once

#include <span>
#include <string>

#include "forms/Control.h"
#include "forms/Events.h"
#include "forms/Published.h"

// A push button on a form. Its caption is shown as written: no character is
// an accelerator. Space presses it when it has the focus; Enter does not, as
// it is never the form's default button.
class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);

    // The control's properties and the button's own: Caption and OnClick.
    static std::span<const PublishedProperty> Properties();

    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption);

    void Click();  // as if the user clicked it
    TNotifyEvent OnClick;

private:
    std::string caption_;
};
