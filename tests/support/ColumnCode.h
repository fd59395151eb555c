#pragma once

#include <cstdint>
#include <optional>

// The colours of a test picture whose every pixel says where in the picture
// it lies, so that a screenshot tells the scroll position exactly:
// red = column & 0xFF, green = (column >> 8) & 0x0F, blue = 0x40 + (row & 0x3F).
// Columns repeat every 4096 and rows every 64. No grey (red = green = blue)
// decodes, so a grey window background never passes for the picture.
namespace ColumnCode {

inline constexpr std::int32_t kColumnPeriod = 4096;
inline constexpr std::int32_t kRowPeriod = 64;

// 0x00RRGGBB.
inline std::uint32_t Encode(std::int32_t column, std::int32_t row) {
    const auto red = static_cast<std::uint32_t>(column) & 0xFFu;
    const auto green = (static_cast<std::uint32_t>(column) >> 8) & 0x0Fu;
    const auto blue = 0x40u + (static_cast<std::uint32_t>(row) & 0x3Fu);
    return red << 16 | green << 8 | blue;
}

struct Cell {
    std::int32_t column;  // modulo kColumnPeriod
    std::int32_t row;     // modulo kRowPeriod
};

// The cell a colour encodes, or nothing for a colour the picture never has.
inline std::optional<Cell> Decode(std::uint32_t rgb) {
    const std::uint32_t red = (rgb >> 16) & 0xFFu;
    const std::uint32_t green = (rgb >> 8) & 0xFFu;
    const std::uint32_t blue = rgb & 0xFFu;
    if (green > 0x0Fu || blue < 0x40u || blue > 0x7Fu) {
        return std::nullopt;
    }
    return Cell{static_cast<std::int32_t>(green << 8 | red), static_cast<std::int32_t>(blue - 0x40u)};
}

}  // namespace ColumnCode
