#include "forms/Control.h"

#include "forms/detail/ControlWidget.h"

// An owner that is null or no ControlParent leaves parent_ null. InsertControl runs before the
// derived class is constructed, so the parent may use the widget, already set, but not the derived
// part.
TControl::TControl(TComponent* owner, std::unique_ptr<ControlWidget> widget)
    : TComponent(owner), widget_(std::move(widget)), parent_(dynamic_cast<ControlParent*>(owner)) {
    if (parent_ != nullptr) parent_->InsertControl(*this);
}

// Defined here because destroying the unique_ptr needs the complete ControlWidget.
TControl::~TControl() = default;

std::int32_t TControl::Left() const { return widget_->widget->x(); }
std::int32_t TControl::Top() const { return widget_->widget->y(); }
std::int32_t TControl::Width() const { return widget_->widget->width(); }
std::int32_t TControl::Height() const { return widget_->widget->height(); }

void TControl::SetLeft(std::int32_t left) { SetBounds(left, Top(), Width(), Height()); }
void TControl::SetTop(std::int32_t top) { SetBounds(Left(), top, Width(), Height()); }
void TControl::SetWidth(std::int32_t width) { SetBounds(Left(), Top(), width, Height()); }
void TControl::SetHeight(std::int32_t height) { SetBounds(Left(), Top(), Width(), height); }

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // Qt holds the size within the widget's minimum and maximum, so Width() may differ from the
    // width asked for.
    widget_->widget->setGeometry(left, top, width, height);
}

void TControl::SetTabOrder(std::int32_t order) {
    // Stored first, since the parent chains its controls by this value.
    tabOrder_ = order;
    if (parent_ != nullptr) parent_->ChainTabOrder();
}

std::span<const PublishedProperty> TControl::Properties() {
    static const std::vector<PublishedProperty> properties =
        PublishedTable(BoundsProperties<TControl>(), {
                                                         IntProperty<TControl>("TabOrder", &TControl::SetTabOrder),
                                                     });
    return properties;
}
