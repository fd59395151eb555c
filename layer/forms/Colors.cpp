/*
 * Splits a plain TColor into an opaque pixel, red from the low byte, or asks the desktop palette
 * when the high byte is 0xFF.
 */
#include "Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

constexpr TColor SystemColorFlag = 0xFF000000;

}  // namespace

Pixel ColorToPixel(TColor color) {
    if ((color & SystemColorFlag) != SystemColorFlag) {
        return OpaquePixel(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    }
    const QPalette palette = QGuiApplication::palette();
    // Every system colour but clWindowText takes the button colour.
    const QPalette::ColorRole role = color == clWindowText ? QPalette::WindowText : QPalette::Button;
    return palette.color(QPalette::Active, role).rgb();
}
