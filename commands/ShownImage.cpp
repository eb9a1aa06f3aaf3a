#include "commands/ShownImage.h"

#include <algorithm>
#include <cstring>

namespace commands {

Rect Intersection(const Rect& a, const Rect& b) {
  const int32_t x = std::max(a.x, b.x);
  const int32_t y = std::max(a.y, b.y);
  const int32_t right = std::min(a.Right(), b.Right());
  const int32_t bottom = std::min(a.Bottom(), b.Bottom());
  if (right <= x || bottom <= y) return Rect{};
  return Rect{x, y, right - x, bottom - y};
}

void ShownImage::Forget() {
  shownRect_ = Rect{};
  shown_.clear();
}

Rect ShownImage::TakeChanges(canvas::Surface& surface, const Rect& wanted) {
  using canvas::Surface;
  const Rect visible = Intersection(wanted, Rect{0, 0, surface.Width(), surface.Height()});
  if (visible.IsEmpty()) return Rect{};
  const bool moved = visible != shownRect_;
  if (moved) {
    shownRect_ = visible;
    shown_.assign(static_cast<size_t>(visible.width) * static_cast<size_t>(visible.height), 0);
  }
  // Tiles never painted read as background, stored as a tile stores it.
  uint32_t backgroundRow[Surface::kTileWidth];
  std::fill_n(backgroundRow, Surface::kTileWidth, surface.Background() | 0xFF000000u);
  Surface::TileScratch scratch;

  int32_t top = visible.Bottom(), bottom = visible.y;
  int32_t left = visible.Right(), right = visible.x;
  for (int32_t y = visible.y; y < visible.Bottom(); ++y) {
    uint32_t* shownRow =
        shown_.data() + static_cast<size_t>(y - visible.y) * static_cast<size_t>(visible.width);
    for (int32_t x = visible.x; x < visible.Right();) {
      const int32_t count =
          std::min(Surface::kTileWidth - x % Surface::kTileWidth, visible.Right() - x);
      // Only a tile written since the last refresh can differ from what is shown.
      if (!moved && !surface.Marked(x, y)) {
        x += count;
        continue;
      }
      const uint32_t* pixels = surface.TileRows(x, y, 1, scratch);
      const uint32_t* now = pixels != nullptr ? pixels : backgroundRow;
      uint32_t* kept = shownRow + (x - visible.x);
      const size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
      if (moved || std::memcmp(kept, now, bytes) != 0) {
        std::memcpy(kept, now, bytes);
        top = std::min(top, y);
        bottom = y + 1;
        left = std::min(left, x);
        right = std::max(right, x + count);
      }
      x += count;
    }
  }
  surface.TakeMarks(visible.x, visible.y, visible.Right(), visible.Bottom());
  if (bottom <= top) return Rect{};
  return Rect{left, top, right - left, bottom - top};
}

}  // namespace commands
