#include "Form.h"

#include <QFont>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <cctype>

#include "Application.h"
#include "Exceptions.h"
#include "FormReader.h"
#include "FormWindow.h"
#include "Resources.h"
#include "ToolkitBoundary.h"

namespace {

TColor ColorValue(const DescriptionValue& value) {
    if (value.Type() == DescriptionValue::Kind::Integer) {
        const std::int32_t rgb = value.AsInt32();
        if (rgb < 0 || rgb > 0xFFFFFF) DescriptionValue::ThrowInvalid();
        return static_cast<TColor>(rgb);
    }
    return value.AsOneOf<TColor>(
        {{"clBlack", clBlack}, {"clWhite", clWhite}, {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}});
}

TFontStyles FontStylesValue(const DescriptionValue& value) {
    TFontStyles styles = 0;
    for (const std::string& member : value.AsSet()) {
        styles |= DescriptionValue::Identifier(member).AsOneOf<TFontStyle>(
            {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}});
    }
    return styles;
}

}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner), window_(std::make_unique<FormWindow>(*this)) { SetFont(font_); }

// The buttons' windows lie on the form's window: free them first.
TForm::~TForm() { DestroyComponents(); }

const PublishedMembers& TForm::Published() const {
    static const PublishedMembers none{"TForm", {}, {}};
    return none;
}

void TForm::BuildFromDescription() {
    std::string resourceName(Published().className);
    for (char& c : resourceName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::optional<std::string_view> description = FindResource(resourceName);
    if (!description) throw EReadError("Resource " + resourceName + " not found");
    ReadForm(*this, *description);
    // The form is complete: OnCreate may use every component.
    CallFromToolkit(this, [this] {
        if (OnCreate) OnCreate(this);
    });
}

std::int32_t TForm::Left() const { return window_->frameGeometry().x(); }
std::int32_t TForm::Top() const { return window_->frameGeometry().y(); }
std::int32_t TForm::Width() const { return window_->OuterSize().width(); }
std::int32_t TForm::Height() const { return window_->OuterSize().height(); }
void TForm::SetLeft(std::int32_t left) { window_->move(left, Top()); }
void TForm::SetTop(std::int32_t top) { window_->move(Left(), top); }
void TForm::SetWidth(std::int32_t width) { window_->SetOuterSize(QSize(width, Height())); }
void TForm::SetHeight(std::int32_t height) { window_->SetOuterSize(QSize(Width(), height)); }
std::int32_t TForm::ClientWidth() const { return window_->width(); }
std::int32_t TForm::ClientHeight() const { return window_->height(); }

void TForm::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    // "[*]" in a title is the toolkit's placeholder for a modified mark; doubled it shows as itself.
    window_->setWindowTitle(QString::fromStdString(caption_).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

void TForm::SetColor(TColor color) {
    color_ = color;
    Invalidate();
}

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
    const QColor text = QColor::fromRgb(ColorToPixel(font.Color));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    window_->setPalette(palette);
}

TWindowState TForm::WindowState() const {
    const Qt::WindowStates state = window_->windowState();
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

void TForm::Show() { window_->ShowCentred(position_ == TPosition::poScreenCenter && !window_->isVisible()); }

void TForm::Close() { window_->close(); }

void TForm::Invalidate() {
    paintPending_ = true;
    window_->update();
}

void TForm::Update() {
    if (paintPending_) window_->repaint();
}

void TForm::Repaint() {
    Invalidate();
    Update();
}

std::exception_ptr TForm::PaintClientArea(const PixelSurface& surface) noexcept {
    paintPending_ = false;
    canvas_.Bind(surface);
    std::exception_ptr error;
    try {
        if (OnPaint) OnPaint(this);
    } catch (...) {
        error = std::current_exception();
    }
    canvas_.Unbind();
    return error;
}

bool TForm::QueryClose() {
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return false;
    if (Application->MainForm() == this) Application->Terminate();
    return true;
}

std::span<const PublishedProperty> TForm::Properties() {
    using Value = DescriptionValue;
    auto font = [](std::string_view name, void (*change)(TFont&, const Value&)) {
        return Property<TForm>(name, [change](TForm& form, const Value& value) {
            TFont font = form.Font();
            change(font, value);
            form.SetFont(font);
        });
    };
    static const PublishedProperty properties[] = {
        Property<TForm>("Left", [](TForm& f, const Value& v) { f.SetLeft(v.AsInt32()); }),
        Property<TForm>("Top", [](TForm& f, const Value& v) { f.SetTop(v.AsInt32()); }),
        Property<TForm>("Width", [](TForm& f, const Value& v) { f.SetWidth(v.AsInt32()); }),
        Property<TForm>("Height", [](TForm& f, const Value& v) { f.SetHeight(v.AsInt32()); }),
        Property<TForm>("Caption", [](TForm& f, const Value& v) { f.SetCaption(v.AsString()); }),
        Property<TForm>("Color", [](TForm& f, const Value& v) { f.SetColor(ColorValue(v)); }),
        font("Font.Name", [](TFont& font, const Value& v) { font.Name = v.AsString(); }),
        font("Font.Height", [](TFont& font, const Value& v) { font.Height = v.AsInt32(); }),
        font("Font.Charset",
             [](TFont& font, const Value& v) {
                 font.Charset = v.AsOneOf<TFontCharset>({{"DEFAULT_CHARSET", DEFAULT_CHARSET}});
             }),
        font("Font.Color", [](TFont& font, const Value& v) { font.Color = ColorValue(v); }),
        font("Font.Style", [](TFont& font, const Value& v) { font.Style = FontStylesValue(v); }),
        Property<TForm>("OldCreateOrder", [](TForm& f, const Value& v) { f.OldCreateOrder = v.AsBoolean(); }),
        Property<TForm>("Position",
                        [](TForm& f, const Value& v) {
                            f.SetPosition(v.AsOneOf<TPosition>({{"poDesigned", TPosition::poDesigned},
                                                                {"poScreenCenter", TPosition::poScreenCenter}}));
                        }),
        Property<TForm>("Scaled", [](TForm& f, const Value& v) { f.Scaled = v.AsBoolean(); }),
        Property<TForm>("PixelsPerInch", [](TForm& f, const Value& v) { f.PixelsPerInch = v.AsInt32(); }),
        Property<TForm>("TextHeight", [](TForm& f, const Value& v) { f.TextHeight = v.AsInt32(); }),
        NotifyEvent<TForm>("OnCreate", [](TForm& f, TNotifyEvent handler) { f.OnCreate = std::move(handler); }),
        NotifyEvent<TForm>("OnPaint", [](TForm& f, TNotifyEvent handler) { f.OnPaint = std::move(handler); }),
        CloseEvent<TForm>("OnClose", [](TForm& f, TCloseEvent handler) { f.OnClose = std::move(handler); }),
    };
    return properties;
}
