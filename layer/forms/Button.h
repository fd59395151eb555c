#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Component.h"
#include "Events.h"
#include "Published.h"

class ButtonWidget;

// A push button on a form, anchored to the form's left and top edges, in the
// form's font. Its caption is shown as written: no character is an accelerator.
class TButton : public TComponent {
public:
    // The owner must be a form: the button lies on it.
    explicit TButton(TComponent* owner);
    ~TButton() override;

    static std::span<const PublishedProperty> Properties();

    std::int32_t Left() const;
    std::int32_t Top() const;
    std::int32_t Width() const;
    std::int32_t Height() const;
    void SetLeft(std::int32_t left);
    void SetTop(std::int32_t top);
    void SetWidth(std::int32_t width);
    void SetHeight(std::int32_t height);
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);

    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption);

    // Position in the form's keyboard order, from 0.
    std::int32_t TabOrder() const noexcept { return tabOrder_; }
    void SetTabOrder(std::int32_t order);

    void Click();  // as if the user clicked it
    TNotifyEvent OnClick;

private:
    static void ChainTabOrder(const TComponent& form);

    std::unique_ptr<ButtonWidget> widget_;
    std::string caption_;
    std::int32_t tabOrder_ = 0;
};
