#pragma once

#include <cstdint>

#include "pixels/Pixel.h"

// A colour as a form description gives it: 0x00BBGGRR, or one of the
// system's colours (high byte 0xFF), which follow the desktop's palette.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;

// The colour as the screen shows it now, in the canvas's pixel layout.
Pixel ColourToPixel(TColor colour);
