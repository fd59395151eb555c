#pragma once

#include "forms/Colours.h"
#include "forms/DescriptionValue.h"
#include "forms/Font.h"

// Readers of the values that form descriptions give colours and fonts, for
// published tables as &DescriptionValue::AsInt32 is. A wrong value throws
// EReadError "Invalid property value", as DescriptionValue's readers do.

// An integer 0x00BBGGRR, or a colour's name: clBlack, clWhite, clWindowText, clBtnFace.
TColor ColourValue(const DescriptionValue& value);
// A set of fsBold, fsItalic, fsUnderline and fsStrikeOut.
TFontStyles FontStylesValue(const DescriptionValue& value);
// DEFAULT_CHARSET.
TFontCharset CharsetValue(const DescriptionValue& value);
