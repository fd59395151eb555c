#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "forms/Colours.h"
#include "forms/Component.h"
#include "forms/Control.h"
#include "forms/Events.h"
#include "forms/Font.h"
#include "forms/Published.h"
#include "forms/WindowedForm.h"

enum class TPosition { poDesigned, poScreenCenter };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

class FormWindow;  // the toolkit's window behind a form, private to the layer
class TForm;

// What owns a form and hears that it has closed: the application, for which
// the main form's close ends the program.
class FormOwner {
public:
    virtual void FormClosed(const TForm& form) = 0;

protected:
    ~FormOwner() = default;
};

// A top-level window with a sizeable frame, a title bar with the system menu
// and the minimise and maximise buttons. Its size is the outer size, frame
// included as far as the window manager reports one; the client area is what
// remains. Every paint is composed off-screen (erased with Color, then
// OnPaint drawing through Canvas) and reaches the screen in one transfer;
// the erase writes only the pixels that OnPaint leaves to it. The controls
// it owns lie on its client area.
class TForm : public TComponent, public ControlParent, private WindowedForm {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Reads the description stored under the class name in capitals (TForm1:
    // "TFORM1", as add_form_descriptions stores it), then fires OnCreate.
    // Throws EReadError for a bad description.
    void BuildFromDescription();

    // The class's published components and handlers, which its description binds.
    virtual const PublishedMembers& Published() const;
    // The properties that a form description may set on a form.
    static std::span<const PublishedProperty> Properties();

    // The outer frame on the screen; the client area lies inside it.
    std::int32_t Left() const;
    void SetLeft(std::int32_t left);
    std::int32_t Top() const;
    void SetTop(std::int32_t top);
    std::int32_t Width() const;
    void SetWidth(std::int32_t width);
    std::int32_t Height() const;
    void SetHeight(std::int32_t height);
    // Sizes are logical pixels, which follow the desktop's scale. The client
    // area is counted in the canvas's pixels: at 100 %, 200 % and other whole
    // scales its logical size; at a fraction, its screen pixels over the
    // nearest whole scale, rounded up.
    std::int32_t ClientWidth() const;
    std::int32_t ClientHeight() const;

    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption);
    TColor Color() const noexcept { return color_; }
    void SetColor(TColor color);
    const TFont& Font() const noexcept { return font_; }
    void SetFont(const TFont& font);

    TPosition Position() const noexcept { return position_; }
    void SetPosition(TPosition position) noexcept { position_ = position; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);

    // Kept as described, and they change nothing: a form fires OnCreate only
    // once it is complete (OldCreateOrder false), and never fits its sizes
    // and fonts to the screen's dots per inch over PixelsPerInch (Scaled
    // false); the desktop's scale enlarges its logical pixels as it does
    // every window's.
    bool OldCreateOrder = false;
    bool Scaled = false;
    std::int32_t PixelsPerInch = 96;
    std::int32_t TextHeight = 13;

    // Paints are always composed off-screen, so a program's call for double
    // buffering is met whatever it asks.
    void SetDoubleBuffered(bool) noexcept {}

    // Bound to the off-screen picture during OnPaint, unbound otherwise.
    TCanvas& Canvas() noexcept { return canvas_; }

    void Show();        // opens with the focus on the first control in tab order
    void Close();       // asks OnClose, and tells its owner once the form has closed
    void Invalidate();  // the client area is painted again soon
    void Update();      // carries out a pending paint now
    void Repaint();     // both, before it returns

    TNotifyEvent OnCreate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;

    FormWindow& Window() const noexcept { return *window_; }

    void InsertControl(TControl& control) override;
    void ChainTabOrder() override;

private:
    TObject* Sender() noexcept override { return this; }
    // Runs OnPaint on `surface` erased with the form's colour, the canvas bound at `scale`.
    std::exception_ptr PaintClientArea(const PixelSurface& surface, std::int32_t scale) noexcept override;
    // Asks OnClose whether the form may close.
    bool QueryClose() override;
    // Its controls in their keyboard order.
    std::vector<TControl*> ControlsInTabOrder() const;
    // Where no control has had the focus yet, the first in keyboard order that Tab reaches gets it.
    void FocusFirstControl();

    FormOwner* formOwner_;  // the owner where it hears of closes, else none
    std::unique_ptr<FormWindow> window_;
    std::string caption_;
    TColor color_ = clBtnFace;
    TFont font_;
    TPosition position_ = TPosition::poDesigned;
    TCanvas canvas_;
};
