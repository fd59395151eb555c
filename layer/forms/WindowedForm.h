#pragma once

#include <cstdint>
#include <exception>

#include "pixels/Pixel.h"

class TObject;

// What a form's window asks of the form behind it: the toolkit's window
// knows its form only by this.
class WindowedForm {
public:
    // The form, on whose behalf the errors of its paints and closes are raised.
    virtual TObject* Sender() noexcept = 0;
    // Paints the client area on `surface` at `scale`; returns what it threw,
    // to be shown after the paint.
    virtual std::exception_ptr PaintClientArea(const PixelSurface& surface, std::int32_t scale) noexcept = 0;
    // Whether the form may close; once it may, the form has closed.
    virtual bool QueryClose() = 0;

protected:
    ~WindowedForm() = default;
};
