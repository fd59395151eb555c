/*
 * Gives the layer direct access to the pixels of a window's backing store. During a paint event
 * the caller asks for the redirected surface; where the store clears each paint, a whole-window
 * paint is begun, its client area filled and then finished. Both ways pass the same checks on the
 * store's image, and an empty surface means that the caller cannot draw there.
 */
#include "forms/detail/ToolkitInternals.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace {

// The client area's pixels in a store's image, its top-left corner at
// `origin` (logical pixels), where the layer may draw on them as a canvas
// does: 0xAARRGGBB pixels, one per device pixel, all of them inside the image
// and the image not shared, so that writing to it reaches the screen.
PixelSurface ClientAreaIn(QImage& image, QPoint origin, qreal ratio, QSize deviceClientSize) {
    static_assert(sizeof(Pixel) == 4);
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return {};
    // On a shared image, bits() would first make a private copy, and the writes would land there
    // instead of in the store.
    if (image.devicePixelRatio() != ratio || !image.isDetached()) return {};
    // An origin of (10, 20) at ratio 1.5 starts at device pixel (15, 30).
    const QRect client((QPointF(origin) * ratio).toPoint(), deviceClientSize);
    if (!image.rect().contains(client)) return {};
    // Counted in pixels, not bytes; it spans the whole image's row, so it can exceed the client's
    // width.
    const std::ptrdiff_t stride = image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(Pixel));
    Pixel* bits = reinterpret_cast<Pixel*>(image.bits()) + std::ptrdiff_t{client.y()} * stride + client.x();
    return {bits, client.width(), client.height(), stride};
}

QImage* StoreImage(QBackingStore* store) {
    QPaintDevice* device = store == nullptr ? nullptr : store->paintDevice();
    return device == nullptr || device->devType() != QInternal::Image ? nullptr : static_cast<QImage*>(device);
}

}  // namespace

bool IsScreenChange(const QEvent& event) noexcept { return event.type() == QEvent::ScreenChangeInternal; }

PixelSurface RedirectedStoreSurface(const QWidget& window, PaintRedirection redirection, const QRegion& painted,
                                    QSize deviceClientSize) {
    QImage* image = StoreImage(window.backingStore());
    if (image == nullptr) return {};
    const QPoint origin = window.mapTo(window.window(), QPoint(0, 0));
    if (redirection.device != image || redirection.offset != -origin) return {};  // elsewhere, as by a grab
    // Whatever the subtraction leaves is client area outside this paint, so a partial paint is
    // refused.
    if (!(QRegion(window.rect()) - painted).isEmpty()) return {};
    return ClientAreaIn(*image, origin, window.devicePixelRatioF(), deviceClientSize);
}

bool StoreClearsEachPaint(const QWidget& window) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
    const QWindow* handle = window.windowHandle();
    const QImage* image = StoreImage(window.backingStore());
    return handle != nullptr && !handle->format().hasAlpha() && image != nullptr && image->hasAlphaChannel();
}

WholeWindowPaint::WholeWindowPaint(QWidget& window, QSize deviceClientSize) : window_(window) {
    QBackingStore* store = window.backingStore();
    // With store_ still null, Finish and the destructor do nothing.
    if (store == nullptr || store->size() != window.size()) return;  // the repaint manager resizes it first
    store->beginPaint(QRegion(0, 0, 1, 1));
    store_ = store;
    // Fetched only after beginPaint, which may switch the store to another buffer.
    image_ = StoreImage(store);
    if (image_ != nullptr)
        clientArea_ = ClientAreaIn(*image_, QPoint(0, 0), window.devicePixelRatioF(), deviceClientSize);
}

WholeWindowPaint::~WholeWindowPaint() {
    if (store_ != nullptr) store_->endPaint();
}

void WholeWindowPaint::Finish() {
    // If only the surface is empty, store_ stays set and the destructor ends the paint.
    if (store_ == nullptr || clientArea_.bits == nullptr) return;
    {
        // The inner block destroys the painter before endPaint, as it must not be active on the
        // image by then.
        QPainter painter(image_);
        for (QObject* child : window_.children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // DrawChildren alone leaves out the widget's window background, so the pixels already
            // written behind it stay.
            if (widget != nullptr && !widget->isWindow() && widget->isVisible())
                widget->render(&painter, widget->pos(), QRegion(), QWidget::DrawChildren);
        }
    }
    store_->endPaint();
    store_->flush(QRegion(window_.rect()), window_.windowHandle());
    // Keeps the destructor from ending the paint a second time.
    store_ = nullptr;
}
