#include "bmp/detail/Channels.h"

#include <algorithm>

namespace bmp {

std::optional<ShortScale> FindShortScale(const Channel& channel) noexcept {
    const std::uint32_t maximum = channel.maximum;
    if (maximum > 255) return std::nullopt;
    // Always 0: no mask, or one above a 16-bit word's bits.
    if (maximum == 0 || channel.shift >= 16) return ShortScale{};
    constexpr std::int64_t kLimit = 1 << 16;
    for (std::uint32_t downShift = 0; downShift < 16; ++downShift) {
        const std::uint32_t nearest = (255u << downShift) / maximum;
        for (const std::uint32_t multiplier : {nearest, nearest + 1}) {
            if (std::int64_t{multiplier} * maximum >= kLimit) continue;
            // Each value v asks for an addend in [s << downShift - v * multiplier,
            // (s + 1) << downShift - v * multiplier), s being its scaled value.
            std::int64_t low = 0, high = std::int64_t{1} << downShift;
            for (std::uint32_t value = 0; value <= maximum && low < high; ++value) {
                const std::int64_t scaled = channel.Scaled(value << channel.shift);
                const std::int64_t product = std::int64_t{value} * multiplier;
                low = std::max(low, (scaled << downShift) - product);
                high = std::min(high, ((scaled + 1) << downShift) - product);
            }
            if (low < high && std::int64_t{multiplier} * maximum + low < kLimit) {
                return ShortScale{static_cast<std::uint16_t>(channel.shift), static_cast<std::uint16_t>(maximum),
                                  static_cast<std::uint16_t>(multiplier), static_cast<std::uint16_t>(low),
                                  static_cast<std::uint16_t>(downShift)};
            }
        }
    }
    return std::nullopt;
}

}  // namespace bmp
