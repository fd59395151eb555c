#include "forms/detail/FormWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "forms/detail/FormAccessibility.h"
#include "forms/detail/ToolkitBoundary.h"
#include "forms/detail/ToolkitInternals.h"

QSize ClientSizeWithin(QSize outer, QMargins frame, QSize controlsExtent) {
    const QSize inside = outer.shrunkBy(frame).expandedTo(QSize(0, 0));
    return inside.expandedTo(controlsExtent.boundedTo(outer));
}

FormWindow::FormWindow(WindowedForm& form) : QWidget(nullptr, Qt::Window), form_(form), paintErrors_(*this) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // Every paint covers the whole client area, so the toolkit need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    outerSize_ = size();
    ExposeAsWindows<FormWindow>();
}

QMargins FormWindow::FrameMargins() const {
    const QWindow* window = windowHandle();
    return window == nullptr || !isVisible() ? QMargins() : window->frameMargins();
}

QSize FormWindow::OuterSize() const {
    const QMargins frame = FrameMargins();
    return size().grownBy(frame);
}

void FormWindow::SetOuterSize(QSize outer) {
    outerSize_ = outer;
    const QMargins frame = FrameMargins();
    frameUnfitted_ = frame.isNull();
    FitClientInto(outer, frame);
}

void FormWindow::FitClientInto(QSize outer, QMargins frame) {
    const QRect controls = childrenRect();
    resize(ClientSizeWithin(outer, frame, QSize(controls.x() + controls.width(), controls.y() + controls.height())));
}

void FormWindow::ShowCentred(bool centred) {
    centred_ = centred;
    if (centred_) MoveToScreenCentre();
    show();
}

void FormWindow::MoveToScreenCentre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->geometry();
    const QSize outer = outerSize_;
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

// A window manager reports the frame only after the window is shown; from then
// on the client area is the outer size less the frame. A frame the toolkit
// draws itself, as on Wayland, is known once the window is shown, which the
// widget learns from ShowToParent: it may bring no move or resize.
void FormWindow::FitFrame() {
    if (!frameUnfitted_ || windowState() != Qt::WindowNoState) return;
    const QMargins frame = FrameMargins();
    if (frame.isNull()) return;
    frameUnfitted_ = false;
    FitClientInto(outerSize_, frame);
    if (centred_) MoveToScreenCentre();
}

// On a change of screen the toolkit tells the widget, then repaints the window
// at once at the new screen's device pixel ratio, and only then gives it the
// logical size that goes with that ratio where the window system keeps the
// window's size in screen pixels, as X11 does. That paint would fill only part
// of the window, beside the rest of the previous frame; so the previous frame
// stays untouched until the new size arrives, straight after, or at the latest
// until the event loop turns.
void FormWindow::HoldPaintsIfSizeLags() {
    const QWindow* window = windowHandle();
    if (paintsHeld_ || window == nullptr || window->geometry().size() == size()) return;
    paintsHeld_ = true;
    setUpdatesEnabled(false);
    QTimer::singleShot(0, this, &FormWindow::ResumePaints);
}

void FormWindow::ResumePaints() {
    if (!paintsHeld_) return;
    paintsHeld_ = false;
    setUpdatesEnabled(true);  // and repaints the whole window
}

bool FormWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (IsScreenChange(*event)) HoldPaintsIfSizeLags();
    switch (event->type()) {
        case QEvent::Resize:
            ResumePaints();
            FitFrame();
            break;
        case QEvent::Show:
        case QEvent::ShowToParent:
        case QEvent::Move:
        case QEvent::Expose: FitFrame(); break;
        default: break;
    }
    return handled;
}

std::int32_t FormWindow::CanvasScale() const { return std::max(1, qRound(devicePixelRatioF())); }

QSize FormWindow::DeviceClientSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

QSize FormWindow::CanvasClientSize() const {
    const QSize device = DeviceClientSize();
    const std::int32_t scale = CanvasScale();
    return {static_cast<int>(BlocksCovering(device.width(), scale)),
            static_cast<int>(BlocksCovering(device.height(), scale))};
}

void FormWindow::Invalidate() {
    paintPending_ = true;
    if (!storeClearsPaints_) {
        update();
        return;
    }
    // The toolkit's own repaint would have the store clear and copy the whole window.
    if (paintQueued_) return;
    paintQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            paintQueued_ = false;
            PaintNow();
        },
        Qt::QueuedConnection);
}

void FormWindow::PaintNow() {
    if (!paintPending_) return;
    if (storeClearsPaints_ && PaintThroughStore()) return;
    repaint();  // or, while the window cannot be painted, once it can
}

// Through the Wayland door (ToolkitInternals.h), where the window can be
// painted now and the store has its size; false otherwise, painting nothing.
bool FormWindow::PaintThroughStore() {
    const QWindow* handle = windowHandle();
    if (!isVisible() || !updatesEnabled() || handle == nullptr || !handle->isExposed() || size().isEmpty())
        return false;
    std::exception_ptr error;
    {
        WholeWindowPaint paint(*this, DeviceClientSize());
        if (paint.ClientArea().bits == nullptr) return false;
        paintPending_ = false;
        error = form_.PaintClientArea(paint.ClientArea(), CanvasScale());
        paint.Finish();
    }
    if (error) paintErrors_.ShowLater(form_.Sender(), error);
    return true;
}

// Double buffering: the form is erased and painted off-screen, in the backing
// store or in an image of its own, and the toolkit puts the result on the
// screen in one transfer, so the erased background never shows alone. The
// erase is the canvas's: it writes the form's colour only where the paint
// leaves the surface untouched.
void FormWindow::paintEvent(QPaintEvent* event) {
    paintPending_ = false;
    storeClearsPaints_ = StoreClearsEachPaint(*this);
    if (size().isEmpty()) return;
    QPoint redirectOffset;
    const QPaintDevice* redirectedTo = redirected(&redirectOffset);
    const PixelSurface direct =
        RedirectedStoreSurface(*this, {redirectedTo, redirectOffset}, event->region(), DeviceClientSize());
    if (direct.bits == nullptr) {
        PaintInOwnImage();
    } else {
        buffer_ = QImage();
        const std::exception_ptr error = form_.PaintClientArea(direct, CanvasScale());
        if (error) paintErrors_.ShowLater(form_.Sender(), error);
    }
    // A store that clears each paint has its other buffers left behind by
    // the paints through it, which cover only its top-left pixel: a paint of
    // part of the window leaves the rest of its buffer as that buffer last
    // was, which the next paint through the store replaces.
    if (storeClearsPaints_ && !(QRegion(rect()) - event->region()).isEmpty()) Invalidate();
}

void FormWindow::PaintInOwnImage() {
    // In device pixels, so that the toolkit draws it unscaled.
    const QSize device = DeviceClientSize();
    if (buffer_.size() != device) buffer_ = QImage(device, QImage::Format_RGB32);
    if (buffer_.isNull()) return;  // no memory for the picture: the window stays as it was
    buffer_.setDevicePixelRatio(devicePixelRatioF());
    const std::exception_ptr error =
        form_.PaintClientArea({reinterpret_cast<Pixel*>(buffer_.bits()), device.width(), device.height(),
                               buffer_.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(Pixel))},
                              CanvasScale());
    QPainter(this).drawImage(0, 0, buffer_);
    if (error) paintErrors_.ShowLater(form_.Sender(), error);
}

void FormWindow::closeEvent(QCloseEvent* event) {
    bool closing = false;
    CallFromToolkit(form_.Sender(), [&] { closing = form_.QueryClose(); });
    if (closing) {
        event->accept();
    } else {
        event->ignore();
    }
}
