#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "forms/Component.h"
#include "forms/Published.h"

class TControl;
struct ControlWidget;  // the toolkit's widget behind a control, private to the layer

// What controls lie on, a form: it shows their widgets in its window and
// keeps them in its keyboard order.
class ControlParent {
public:
    // Shows the control's widget in the parent's window; the control calls it
    // as it is made.
    virtual void InsertControl(TControl& control) = 0;
    // Chains the keyboard order of its controls by their TabOrder.
    virtual void ChainTabOrder() = 0;

protected:
    ~ControlParent() = default;
};

// A visible part of a form, such as a button: a toolkit widget on the form's
// client area, anchored to its left and top edges, in the form's font. Its
// parent is its owner where the owner is a form; a control owned by anything
// else lies nowhere.
class TControl : public TComponent {
public:
    ~TControl() override;

    // The properties that every control publishes: its bounds and TabOrder.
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

    // Position in the parent's keyboard order, from 0.
    std::int32_t TabOrder() const noexcept { return tabOrder_; }
    void SetTabOrder(std::int32_t order);

    ControlParent* Parent() const noexcept { return parent_; }
    ControlWidget& Widget() const noexcept { return *widget_; }

protected:
    // `widget` is of the control's own kind, such as a push button.
    TControl(TComponent* owner, std::unique_ptr<ControlWidget> widget);

private:
    std::unique_ptr<ControlWidget> widget_;
    ControlParent* parent_;
    std::int32_t tabOrder_ = 0;
};
