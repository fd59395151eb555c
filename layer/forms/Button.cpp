/*
 * Wraps a toolkit push button as a form control: a user's click travels from the clicked signal
 * through CallFromToolkit to Click, which runs the OnClick handler if one is set. A direct call to
 * Click joins that path at its last step.
 */
#include "forms/Button.h"

#include <QPushButton>
#include <QString>

#include "forms/detail/ControlWidget.h"
#include "forms/detail/ToolkitBoundary.h"

namespace {

std::unique_ptr<ControlWidget> NewPushButton() {
    auto button = std::make_unique<QPushButton>();
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return std::make_unique<ControlWidget>(ControlWidget{std::move(button)});
}

// The cast holds because the constructor gives TControl no other widget than the one NewPushButton
// makes.
QPushButton& PushButton(const TButton& button) { return static_cast<QPushButton&>(*button.Widget().widget); }

}  // namespace

TButton::TButton(TComponent* owner) : TControl(owner, NewPushButton()) {
    QObject::connect(&PushButton(*this), &QPushButton::clicked, [this] { CallFromToolkit(this, [this] { Click(); }); });
}

void TButton::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    // A lone "&" would mark the next character as an accelerator; doubled it is shown as itself.
    PushButton(*this).setText(QString::fromStdString(caption_).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

std::span<const PublishedProperty> TButton::Properties() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    static const std::vector<PublishedProperty> properties =
        PublishedTable(TControl::Properties(), {
                                                   StringProperty<TButton>("Caption", &TButton::SetCaption),
                                                   EventProperty<TButton>("OnClick", &TButton::OnClick),
                                               });
    return properties;
}
