#include "forms/Form.h"

#include <QFont>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <vector>

#include "base/Exceptions.h"
#include "forms/ValueReaders.h"
#include "forms/detail/ControlWidget.h"
#include "forms/detail/FormReader.h"
#include "forms/detail/FormWindow.h"
#include "forms/detail/Resources.h"
#include "forms/detail/ToolkitBoundary.h"

namespace {

// The alias is transparent to deduction: passing &TFont::Height makes Part std::int32_t, so
// callers need not name the type.
template <class Part>
using FontPart = Part TFont::*;

// A part of the form's font, such as Font.Height; the other parts stay as they are.
template <class Part, class Read>
PublishedProperty FontProperty(std::string_view name, FontPart<Part> part, Read read) {
    // Copies the whole font, changes one part and sets it again, so each Font.* line of a
    // description keeps what earlier ones set. The member pointer is captured by value because the
    // property outlives this call.
    auto setPart = [part](TForm& form, Part value) {
        TFont font = form.Font();
        font.*part = std::move(value);
        form.SetFont(font);
    };
    return Property<TForm>(name, setPart, read);
}

}  // namespace

TForm::TForm(TComponent* owner)
    : TComponent(owner),
      formOwner_(dynamic_cast<FormOwner*>(owner)),
      window_(std::make_unique<FormWindow>(static_cast<WindowedForm&>(*this))) {
    SetFont(font_);
}

// The buttons' windows lie on the form's window: free them first.
TForm::~TForm() { DestroyComponents(); }

const PublishedMembers& TForm::Published() const {
    static const PublishedMembers none{PUBLISHED_CLASS(TForm), {}, {}};
    return none;
}

void TForm::BuildFromDescription() {
    const std::string resourceName = FormResourceName(Published().className);
    const std::optional<std::string> description = FindResource(resourceName);
    if (!description) throw EReadError("Resource " + resourceName + " not found");
    ReadForm(*this, Published(), Properties(), *description);
    // The form is complete: OnCreate may use every component.
    CallFromToolkit(this, [this] {
        if (OnCreate) OnCreate(this);
    });
}

std::int32_t TForm::Left() const { return window_->frameGeometry().x(); }
std::int32_t TForm::Top() const { return window_->frameGeometry().y(); }
std::int32_t TForm::Width() const { return window_->OuterSize().width(); }
std::int32_t TForm::Height() const { return window_->OuterSize().height(); }
// Qt's move places the outer frame, matching what Left and Top read. Each setter passes the other
// coordinate or dimension back unchanged.
void TForm::SetLeft(std::int32_t left) { window_->move(left, Top()); }
void TForm::SetTop(std::int32_t top) { window_->move(Left(), top); }
void TForm::SetWidth(std::int32_t width) { window_->SetOuterSize(QSize(width, Height())); }
void TForm::SetHeight(std::int32_t height) { window_->SetOuterSize(QSize(Width(), height)); }
std::int32_t TForm::ClientWidth() const { return window_->CanvasClientSize().width(); }
std::int32_t TForm::ClientHeight() const { return window_->CanvasClientSize().height(); }

void TForm::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    // "[*]" in a title is the toolkit's placeholder for a modified mark; doubled it shows as itself.
    window_->setWindowTitle(QString::fromStdString(caption_).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

void TForm::SetColor(TColor color) {
    color_ = color;
    Invalidate();
}

// Height -11 gives 11 pixels; 16, a cell height, gives 16 * 4 / 5 = 12. Heights 0 and 1 both come
// to 0 and are raised to 1, since Qt accepts only pixel sizes above 0.
void TForm::SetFont(const TFont& font) {
    font_ = font;
    QFont shown(QString::fromStdString(font.Name));
    // Heights are screen pixels; a negative height is the character height without the leading.
    shown.setPixelSize(std::max(1, font.Height < 0 ? -font.Height : font.Height * 4 / 5));
    shown.setBold((font.Style & fsBold) != 0);
    shown.setItalic((font.Style & fsItalic) != 0);
    shown.setUnderline((font.Style & fsUnderline) != 0);
    shown.setStrikeOut((font.Style & fsStrikeOut) != 0);
    window_->setFont(shown);
    QPalette palette = window_->palette();
    // fromRgb ignores alpha, so the pixel needs no kOpaque here, unlike the background in
    // PaintClientArea.
    const QColor text = QColor::fromRgb(ColourToPixel(font.Color));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    window_->setPalette(palette);
}

TWindowState TForm::WindowState() const {
    const Qt::WindowStates state = window_->windowState();
    // The state is a set of flags, and a minimised window may also carry the maximised one;
    // testing this first reports it as minimised.
    if (state & Qt::WindowMinimized) return TWindowState::wsMinimized;
    if (state & Qt::WindowMaximized) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    switch (state) {
        case TWindowState::wsNormal: window_->setWindowState(Qt::WindowNoState); break;
        case TWindowState::wsMinimized: window_->setWindowState(Qt::WindowMinimized); break;
        case TWindowState::wsMaximized: window_->setWindowState(Qt::WindowMaximized); break;
    }
}

void TForm::Show() {
    // Read before the window is shown, which would make it true of every call. Show on a form
    // already visible neither centres it again nor moves the focus.
    const bool opening = !window_->isVisible();
    if (opening) FocusFirstControl();
    window_->ShowCentred(position_ == TPosition::poScreenCenter && opening);
}

void TForm::Close() { window_->close(); }

// Where a tick becomes a paint. The timer's tick (TimerEngine::timerEvent in
// Timer.cpp) runs the program's OnTimer handler, which repaints the form:
// Repaint here asks the window (FormWindow::PaintNow in FormWindow.cpp) to
// paint at once; the window takes the client area's pixels in the toolkit's
// backing store (ToolkitInternals.cpp), or an image of its own, and hands
// them to PaintClientArea below, which erases them on the canvas and runs
// the program's OnPaint, whose drawing the canvas carries out (Canvas.cpp).
void TForm::Invalidate() { window_->Invalidate(); }

void TForm::Update() { window_->PaintNow(); }

void TForm::Repaint() {
    Invalidate();
    Update();
}

void TForm::InsertControl(TControl& control) {
    QWidget& widget = *control.Widget().widget;
    // Qt hides a widget when its parent changes, so the show that follows must come after this.
    widget.setParent(window_.get());
    widget.show();  // shown with the form
}

// Components that are not controls, or whose parent is another one, are left out. Controls A, B
// and C made in that order with tab orders 2, 0, 0 come out as B, C, A.
std::vector<TControl*> TForm::ControlsInTabOrder() const {
    std::vector<TControl*> controls;
    for (std::size_t i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(&Components(i));
        if (control != nullptr && control->Parent() == this) controls.push_back(control);
    }
    // Controls of equal TabOrder keep the order they were made in.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
    return controls;
}

void TForm::ChainTabOrder() {
    const std::vector<TControl*> controls = ControlsInTabOrder();
    // Links neighbours from first to last, as Qt requires for a chain: a to b, then b to c. With
    // fewer than two controls there is nothing to link.
    for (std::size_t i = 1; i < controls.size(); ++i) {
        QWidget::setTabOrder(controls[i - 1]->Widget().widget.get(), controls[i]->Widget().widget.get());
    }
}

// The chain is a cycle that the toolkit enters at the control made first,
// wherever the tab orders put it; the form opens on the first in tab order.
void TForm::FocusFirstControl() {
    // A window remembers its focus widget while hidden, so a form shown again keeps the user's
    // place.
    if (window_->focusWidget() != nullptr) return;
    for (TControl* control : ControlsInTabOrder()) {
        QWidget& widget = *control->Widget().widget;
        if ((widget.focusPolicy() & Qt::TabFocus) != 0) {
            widget.setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

std::exception_ptr TForm::PaintClientArea(const PixelSurface& surface, std::int32_t scale) noexcept {
    canvas_.BindErased(surface, ColourToPixel(color_) | kOpaque, scale);
    std::exception_ptr error;
    try {
        if (OnPaint) OnPaint(this);
    } catch (...) {
        error = std::current_exception();
    }
    canvas_.Unbind();  // the background goes wherever OnPaint did not draw, however it ended
    return error;
}

bool TForm::QueryClose() {
    // Without a handler, or with one that leaves the action alone, the form closes. On caNone the
    // owner hears nothing.
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return false;
    if (formOwner_ != nullptr) formOwner_->FormClosed(*this);
    return true;
}

// The table is built on the first call and shared by all forms. The reader rejects a property it
// does not find here, so even those without effect, such as Scaled, must be listed.
std::span<const PublishedProperty> TForm::Properties() {
    using Value = DescriptionValue;
    static const std::vector<PublishedProperty> properties = PublishedTable(
        BoundsProperties<TForm>(),
        {
            StringProperty<TForm>("Caption", &TForm::SetCaption),
            Property<TForm>("Color", &TForm::SetColor, ColourValue),
            FontProperty("Font.Name", &TFont::Name, &Value::AsString),
            FontProperty("Font.Height", &TFont::Height, &Value::AsInt32),
            FontProperty("Font.Charset", &TFont::Charset, CharsetValue),
            FontProperty("Font.Color", &TFont::Color, ColourValue),
            FontProperty("Font.Style", &TFont::Style, FontStylesValue),
            BoolProperty<TForm>("OldCreateOrder", &TForm::OldCreateOrder),
            EnumProperty<TForm>("Position", &TForm::SetPosition,
                                {{"poDesigned", TPosition::poDesigned}, {"poScreenCenter", TPosition::poScreenCenter}}),
            BoolProperty<TForm>("Scaled", &TForm::Scaled),
            IntProperty<TForm>("PixelsPerInch", &TForm::PixelsPerInch),
            IntProperty<TForm>("TextHeight", &TForm::TextHeight),
            EventProperty<TForm>("OnCreate", &TForm::OnCreate),
            EventProperty<TForm>("OnPaint", &TForm::OnPaint),
            EventProperty<TForm>("OnClose", &TForm::OnClose),
        });
    return properties;
}
