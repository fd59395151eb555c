#include "canvas/detail/PendingBackground.h"

#include <algorithm>

#include "canvas/detail/RowWriters.h"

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

void PendingBackground::Start(const PixelSurface& surface, Pixel colour, std::int32_t scale) noexcept {
    surface_ = surface;
    colour_ = colour;
    scale_ = std::max(scale, 1);
    count_ = 0;
    if (surface.bits != nullptr && surface.width > 0 && surface.height > 0)
        areas_[count_++] = {0, 0, static_cast<std::int32_t>(BlocksCovering(surface.width, scale_)),
                            static_cast<std::int32_t>(BlocksCovering(surface.height, scale_))};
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

// In the surface's pixels: whole blocks, cut at its edges.
void PendingBackground::Fill(const TRect& area) const noexcept {
    const std::int64_t left = std::int64_t{area.Left} * scale_, top = std::int64_t{area.Top} * scale_;
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{area.Right} * scale_, surface_.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{area.Bottom} * scale_, surface_.height);
    const auto width = static_cast<std::size_t>(right - left);
    const canvas::Stores stores = canvas::StoresFor(surface_);
    for (std::int64_t row = top; row < bottom; ++row)
        canvas::FillRow(surface_.bits + row * surface_.stride + left, colour_, width, stores);
    canvas::FinishStores(stores);
}
