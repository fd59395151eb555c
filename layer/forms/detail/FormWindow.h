#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <cstdint>

#include "forms/WindowedForm.h"
#include "forms/detail/ToolkitBoundary.h"

// The client size that an outer size leaves inside a frame. The frame hides
// none of the controls that the outer size has room for: where it would
// leave less than their extent (the right and bottom edges of the controls
// shown, in client coordinates), the client area keeps that extent and the
// window grows instead, as under a toolkit's own frame that counts an
// invisible shadow in its margins.
QSize ClientSizeWithin(QSize outer, QMargins frame, QSize controlsExtent);

// The toolkit window behind a form. It keeps the form's outer size once the
// window manager reports a frame, centres the form when asked, composes each
// paint off-screen (in the toolkit's backing store where it can, else in an
// image of its own), paints nothing across a change of screen until it has
// the size that goes with it, and hands close requests to the form.
class FormWindow : public QWidget {
public:
    explicit FormWindow(WindowedForm& form);

    // The client area is painted again soon.
    void Invalidate();
    // Carries out a pending paint now, where the window can be painted.
    void PaintNow();

    // The outer size, frame included as far as one is known yet.
    QSize OuterSize() const;
    void SetOuterSize(QSize size);
    void ShowCentred(bool centred);

    // The form's canvas shows each of its pixels as a block of device pixels,
    // as many across as the device pixel ratio rounded to a whole number, at
    // least 1; its client area, counted in those blocks, is the device
    // pixels' divided by that scale and rounded up. At a whole-number ratio
    // that is the client area's size in logical pixels.
    std::int32_t CanvasScale() const;
    QSize CanvasClientSize() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QMargins FrameMargins() const;
    void FitClientInto(QSize outer, QMargins frame);
    QSize DeviceClientSize() const;
    void FitFrame();
    void MoveToScreenCentre();
    bool PaintThroughStore();
    void PaintInOwnImage();
    void HoldPaintsIfSizeLags();
    void ResumePaints();

    WindowedForm& form_;
    // In device pixels, only where the backing store cannot be drawn on;
    // reused while the client size holds.
    QImage buffer_;
    QSize outerSize_;            // as the program set it
    bool frameUnfitted_ = true;  // the outer size still waits for the window manager's frame
    bool centred_ = false;
    bool paintsHeld_ = false;  // from a change of screen until the size that goes with it
    bool paintPending_ = false;
    bool paintQueued_ = false;        // a paint through the store comes once the event loop turns
    bool storeClearsPaints_ = false;  // as the last paint showed the backing store: ToolkitInternals.h
    DeferredErrors paintErrors_;
};
