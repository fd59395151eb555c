#include "PendingBackground.h"

#include <algorithm>

namespace {

// `from` less the part of it that `hole` overlaps, as up to four disjoint
// rectangles written to `pieces`: the full-width bands above and below the
// hole, then what lies left and right of it. Returns how many.
std::size_t Subtract(const TRect& from, const TRect& hole, TRect* pieces) noexcept {
    const TRect cut = Intersected(from, hole);
    std::size_t count = 0;
    if (from.Top < cut.Top) pieces[count++] = {from.Left, from.Top, from.Right, cut.Top};
    if (cut.Bottom < from.Bottom) pieces[count++] = {from.Left, cut.Bottom, from.Right, from.Bottom};
    if (from.Left < cut.Left) pieces[count++] = {from.Left, cut.Top, cut.Left, cut.Bottom};
    if (cut.Right < from.Right) pieces[count++] = {cut.Right, cut.Top, from.Right, cut.Bottom};
    return count;
}

}  // namespace

void PendingBackground::Start(const PixelSurface& surface, Pixel colour) noexcept {
    surface_ = surface;
    colour_ = colour;
    count_ = 0;
    if (surface.bits != nullptr && surface.width > 0 && surface.height > 0)
        areas_[count_++] = {0, 0, surface.width, surface.height};
}

// Only pending rectangles are ever written, and they lie inside the surface,
// so an area reaching outside it is harmless.
void PendingBackground::Cover(const TRect& area) noexcept {
    std::array<TRect, kCapacity * 4> remaining;
    std::size_t count = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (Intersects(areas_[i], area)) {
            count += Subtract(areas_[i], area, &remaining[count]);
        } else {
            remaining[count++] = areas_[i];
        }
    }
    if (count > kCapacity) {
        FillAll();
        return;
    }
    std::copy_n(remaining.begin(), count, areas_.begin());
    count_ = count;
}

void PendingBackground::FillUnder(const TRect& area) noexcept {
    for (std::size_t i = 0; i < count_; ++i) {
        if (Intersects(areas_[i], area)) Fill(Intersected(areas_[i], area));
    }
    Cover(area);
}

void PendingBackground::FillAll() noexcept {
    for (std::size_t i = 0; i < count_; ++i) Fill(areas_[i]);
    count_ = 0;
}

void PendingBackground::Fill(const TRect& area) const noexcept {
    const auto width = static_cast<std::size_t>(area.Right - area.Left);
    for (std::int32_t row = area.Top; row < area.Bottom; ++row)
        std::fill_n(surface_.bits + row * surface_.stride + area.Left, width, colour_);
}
