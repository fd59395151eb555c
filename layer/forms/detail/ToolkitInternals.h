#pragma once

#include <QPoint>
#include <QRegion>
#include <QSize>

#include "pixels/Pixel.h"

class QBackingStore;
class QEvent;
class QImage;
class QPaintDevice;
class QWidget;

// Where the layer relies on what the toolkit does without documenting it.
// Each was checked on Qt 6.4 (Debian 12), 6.8 (Debian 13) and 6.11 (Debian
// testing), the Wayland store's workings in its sources of each, and is held
// on each by a test that fails once the toolkit stops doing it:
// tests/forms/toolkit_internals_test.cpp, and on Wayland the pixel checks of
// tests/e2e/wayland_e2e_test.cpp.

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

// Whether `window`'s backing store, during a paint, has it pay for more than
// its own pixels: Qt's Wayland store up to 6.8 gives every window a buffer
// with alpha, clears what each paint covers to transparent before the paint,
// and copies the previous buffer into each new one first (6.4: all of it;
// 6.8: what was painted since that buffer was last used). Told from what the
// store shows: on Wayland, a window without alpha in a buffer with alpha.
// 6.11 gives such a window a buffer without alpha, which it never clears,
// and copies at the flush only what the paint left out.
bool StoreClearsEachPaint(const QWidget& window);

// The Wayland door, where the store clears each paint: the whole window
// painted into its backing store outside the repaint manager, the store told
// of a paint of its top-left pixel alone (QBackingStore::beginPaint, whose
// region is meant to be the one painted), so that it clears next to nothing
// and, from 6.8, copies next to nothing; then every pixel of the client area is written, the window's
// child widgets drawn over them, and the whole window flushed. Sound only
// while every pixel of the window is painted so, and only on a store that
// clears and copies at beginPaint, as 6.4's and 6.8's Wayland stores do;
// 6.11's copies the unpainted rest at the flush, over such a paint.
class WholeWindowPaint {
public:
    // Begins, where the store has the window's size.
    WholeWindowPaint(QWidget& window, QSize deviceClientSize);
    // Ends a paint that was not finished, leaving the screen as it was.
    ~WholeWindowPaint();
    WholeWindowPaint(const WholeWindowPaint&) = delete;
    WholeWindowPaint& operator=(const WholeWindowPaint&) = delete;

    // The client area's pixels, all to be written; empty if the paint could not begin.
    const PixelSurface& ClientArea() const noexcept { return clientArea_; }
    // Draws the children over the client area and puts the whole window on the screen.
    void Finish();

private:
    QWidget& window_;
    QBackingStore* store_ = nullptr;  // while begun
    QImage* image_ = nullptr;
    PixelSurface clientArea_;
};
