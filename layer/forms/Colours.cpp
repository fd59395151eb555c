/*
 * Splits plain colours into their bytes and looks system ones up in the palette afresh on each
 * call.
 */
#include "forms/Colours.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

constexpr TColor kSystemColourFlag = 0xFF000000;

}  // namespace

Pixel ColourToPixel(TColor colour) {
    if ((colour & kSystemColourFlag) != kSystemColourFlag) {
        return OpaquePixel(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    const QPalette palette = QGuiApplication::palette();
    // Any system colour but clWindowText takes the button role.
    const QPalette::ColorRole role = colour == clWindowText ? QPalette::WindowText : QPalette::Button;
    return palette.color(QPalette::Active, role).rgb();
}
