#include "Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

constexpr TColor SystemColorFlag = 0xFF000000;

}  // namespace

Pixel ColorToPixel(TColor color) {
    if ((color & SystemColorFlag) != SystemColorFlag) {
        const Pixel red = color & 0xFF;
        const Pixel green = (color >> 8) & 0xFF;
        const Pixel blue = (color >> 16) & 0xFF;
        return 0xFF000000 | red << 16 | green << 8 | blue;
    }
    const QPalette palette = QGuiApplication::palette();
    const QPalette::ColorRole role = color == clWindowText ? QPalette::WindowText : QPalette::Button;
    return palette.color(QPalette::Active, role).rgb();
}
