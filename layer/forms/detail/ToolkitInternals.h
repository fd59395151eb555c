#pragma once

#include <QPoint>
#include <QRegion>
#include <QSize>

#include "pixels/Pixel.h"

class QEvent;
class QPaintDevice;
class QWidget;

// Where the layer relies on what the toolkit does without documenting it.
// Each was read in the toolkit's sources of Qt 6.4 (Debian 12), 6.8 (Debian
// 13) and 6.11 (Debian testing), and is held on each by a test that fails
// once the toolkit stops doing it: tests/forms/toolkit_internals_test.cpp.

// A widget whose window has moved to another screen is told so by an event
// that the documentation leaves out, QEvent::ScreenChangeInternal, before the
// window has the size that goes with the new screen. Qt 6.4, 6.8, 6.11.
bool IsScreenChange(const QEvent& event) noexcept;

// Where a widget's painting goes during its paint event: what its
// (protected) QWidget::redirected gives.
struct PaintRedirection {
    const QPaintDevice* device = nullptr;
    QPoint offset;
};

// The X11 door. While the toolkit's repaint manager paints a top-level
// `window`, it has the window's painting redirected into the backing
// store's image (QWidget::redirected, marked internal): writing to that
// image's pixels is painting, and reaches the screen at the flush. Returns
// the client area's pixels there, `deviceClientSize` device pixels, where
// the paint goes there, covers all of them (`painted`: a paint of part of
// it, as when a button repaints, must leave the other buttons' pixels
// alone), and the image is 32-bit at the window's device pixel ratio and not
// shared; otherwise an empty surface. Qt 6.4, 6.8, 6.11, on X11, Wayland and
// the offscreen platform.
PixelSurface RedirectedStoreSurface(const QWidget& window, PaintRedirection redirection, const QRegion& painted,
                                    QSize deviceClientSize);
