/*
 * Turns description values into colours, font styles and charsets, leaving the matching of names
 * to DescriptionValue.
 */
#include "forms/ValueReaders.h"

TColor ColourValue(const DescriptionValue& value) {
    if (value.Type() == DescriptionValue::Kind::Integer) {
        const std::int32_t rgb = value.AsInt32();
        // Both 0 and 0xFFFFFF pass; -1 and 0x1000000 throw.
        if (rgb < 0 || rgb > 0xFFFFFF) DescriptionValue::ThrowInvalid();
        return static_cast<TColor>(rgb);
    }
    return value.AsOneOf<TColor>(
        {{"clBlack", clBlack}, {"clWhite", clWhite}, {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}});
}

TFontStyles FontStylesValue(const DescriptionValue& value) {
    TFontStyles styles = 0;
    for (const std::string& member : value.AsSet()) {
        // Members combine by OR, so a repeated one changes nothing and an empty set gives 0.
        styles |= DescriptionValue::Identifier(member).AsOneOf<TFontStyle>(
            {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}});
    }
    return styles;
}

TFontCharset CharsetValue(const DescriptionValue& value) {
    return value.AsOneOf<TFontCharset>({{"DEFAULT_CHARSET", DEFAULT_CHARSET}});
}
