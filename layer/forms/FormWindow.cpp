#include "FormWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "Form.h"
#include "ToolkitBoundary.h"

FormWindow::FormWindow(TForm& form) : QWidget(nullptr, Qt::Window), form_(form), paintErrors_(*this) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // Every paint covers the whole client area, so the toolkit need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    outerSize_ = size();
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
    resize(outer.shrunkBy(frame).expandedTo(QSize(0, 0)));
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
// on the client area is the outer size less the frame.
void FormWindow::FitFrame() {
    if (!frameUnfitted_ || windowState() != Qt::WindowNoState) return;
    const QMargins frame = FrameMargins();
    if (frame.isNull()) return;
    frameUnfitted_ = false;
    resize(outerSize_.shrunkBy(frame).expandedTo(QSize(0, 0)));
    if (centred_) MoveToScreenCentre();
}

bool FormWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            FitFrame();
            break;
        default:
            break;
    }
    return handled;
}

void FormWindow::paintEvent(QPaintEvent*) {
    const QSize client = size();
    if (client.isEmpty()) return;
    if (buffer_.size() != client) buffer_ = QImage(client, QImage::Format_RGB32);
    if (buffer_.isNull()) return;  // no memory for the picture: the window stays as it was
    buffer_.fill(ColorToPixel(form_.Color()));
    static_assert(sizeof(Pixel) == 4);
    const PixelSurface surface{reinterpret_cast<Pixel*>(buffer_.bits()), client.width(), client.height(),
                               buffer_.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(Pixel))};
    const std::exception_ptr error = form_.PaintClientArea(surface);
    QPainter(this).drawImage(0, 0, buffer_);
    if (error) paintErrors_.ShowLater(&form_, error);
}

void FormWindow::closeEvent(QCloseEvent* event) {
    bool closing = false;
    CallFromToolkit(&form_, [&] { closing = form_.QueryClose(); });
    if (closing) {
        event->accept();
    } else {
        event->ignore();
    }
}
