#include "Button.h"

#include <QPushButton>
#include <QString>
#include <algorithm>
#include <vector>

#include "Form.h"
#include "FormWindow.h"
#include "ToolkitBoundary.h"

class ButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;
};

namespace {

QWidget* WindowOf(TComponent* owner) {
    auto* form = dynamic_cast<TForm*>(owner);
    return form == nullptr ? nullptr : &form->Window();
}

}  // namespace

TButton::TButton(TComponent* owner) : TComponent(owner), widget_(std::make_unique<ButtonWidget>(WindowOf(owner))) {
    widget_->setAutoDefault(false);
    widget_->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(widget_.get(), &QPushButton::clicked, [this] { CallFromToolkit(this, [this] { Click(); }); });
    widget_->show();  // shown with its form
}

TButton::~TButton() = default;

std::int32_t TButton::Left() const { return widget_->x(); }
std::int32_t TButton::Top() const { return widget_->y(); }
std::int32_t TButton::Width() const { return widget_->width(); }
std::int32_t TButton::Height() const { return widget_->height(); }

void TButton::SetLeft(std::int32_t left) { SetBounds(left, Top(), Width(), Height()); }
void TButton::SetTop(std::int32_t top) { SetBounds(Left(), top, Width(), Height()); }
void TButton::SetWidth(std::int32_t width) { SetBounds(Left(), Top(), width, Height()); }
void TButton::SetHeight(std::int32_t height) { SetBounds(Left(), Top(), Width(), height); }

void TButton::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    widget_->setGeometry(left, top, width, height);
}

void TButton::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    // A lone "&" would mark the next character as an accelerator; doubled it is shown as itself.
    widget_->setText(QString::fromStdString(caption_).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void TButton::SetTabOrder(std::int32_t order) {
    tabOrder_ = order;
    if (Owner() != nullptr) ChainTabOrder(*Owner());
}

void TButton::ChainTabOrder(const TComponent& form) {
    std::vector<TButton*> buttons;
    for (std::size_t i = 0; i < form.ComponentCount(); ++i) {
        if (auto* button = dynamic_cast<TButton*>(&form.Components(i))) buttons.push_back(button);
    }
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const TButton* a, const TButton* b) { return a->tabOrder_ < b->tabOrder_; });
    for (std::size_t i = 1; i < buttons.size(); ++i) {
        QWidget::setTabOrder(buttons[i - 1]->widget_.get(), buttons[i]->widget_.get());
    }
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

std::span<const PublishedProperty> TButton::Properties() {
    static const PublishedProperty properties[] = {
        IntProperty<TButton>("Left", &TButton::SetLeft),
        IntProperty<TButton>("Top", &TButton::SetTop),
        IntProperty<TButton>("Width", &TButton::SetWidth),
        IntProperty<TButton>("Height", &TButton::SetHeight),
        StringProperty<TButton>("Caption", &TButton::SetCaption),
        IntProperty<TButton>("TabOrder", &TButton::SetTabOrder),
        EventProperty<TButton>("OnClick", &TButton::OnClick),
    };
    return properties;
}
