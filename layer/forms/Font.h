#pragma once

#include <cstdint>
#include <string>

#include "forms/Colours.h"

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;  // TFontStyle flags

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;

// A form's font. Height below 0 is the character height in pixels, above 0
// the cell height; either way in screen pixels, never scaled.
struct TFont {
    std::string Name = "MS Sans Serif";
    std::int32_t Height = -11;
    TFontCharset Charset = DEFAULT_CHARSET;  // text is Unicode; kept for the description
    TColor Color = clWindowText;
    TFontStyles Style = 0;
};
