/*
 * Finds what a refresh must redraw by comparing the visible pixels with a copy of those last
 * shown. Tiles pass through the written filter, then each row of a span is compared, copied if it
 * differs and added to the bounding rectangle. A changed visible rectangle bypasses both the
 * filter and the comparison.
 */
#include "commands/ShownImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "commands/PixelSpans.h"

namespace commands {

void ShownImage::Forget() {
  shownRect_ = Rect{};
  shown_.clear();
}

Rect ShownImage::TakeChanges(canvas::Surface& image, const Rect& wanted) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const Rect visible = Intersection(wanted, Rect{0, 0, kMax, kMax});
  if (visible.IsEmpty()) return Rect{};
  const bool moved = visible != shownRect_;
  if (moved) {
    shownRect_ = visible;
    shown_.assign(static_cast<size_t>(visible.width) * static_cast<size_t>(visible.height), 0);
  }
  Rect changed{visible.Right(), visible.Bottom(), 0, 0};
  int32_t right = visible.x, bottom = visible.y;
  // Only a tile written since the last refresh can differ from what is shown.
  const SpanWanted written = [&](const Rect& area) {
    return moved || image.Marked(area.x, area.y);
  };
  const SpanHandler keep = [&](const PixelSpan& span) {
    const size_t bytes = static_cast<size_t>(span.area.width) * sizeof(uint32_t);
    for (int32_t y = span.area.y; y < span.area.Bottom(); ++y) {
      uint32_t* kept = shown_.data() +
                       static_cast<size_t>(y - visible.y) * static_cast<size_t>(visible.width) +
                       static_cast<size_t>(span.area.x - visible.x);
      const uint32_t* now = span.Row(y);
      // A new copy is all zeros, which real pixels may equal, so a moved view counts every row as
      // changed without comparing.
      if (!moved && std::memcmp(kept, now, bytes) == 0) continue;
      std::memcpy(kept, now, bytes);
      changed.x = std::min(changed.x, span.area.x);
      changed.y = std::min(changed.y, y);
      right = std::max(right, span.area.Right());
      bottom = std::max(bottom, y + 1);
    }
  };
  ForEachSpan(image, visible, keep, written);
  // Taken only after the spans are read: the filter asks for these marks, and taking them first
  // would skip written tiles.
  image.TakeMarks(visible.x, visible.y, visible.Right(), visible.Bottom());
  if (bottom <= changed.y || right <= changed.x) return Rect{};
  changed.width = right - changed.x;
  changed.height = bottom - changed.y;
  return changed;
}

}  // namespace commands
