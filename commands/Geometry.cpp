#include "commands/Geometry.h"

#include <algorithm>

namespace commands {

Rect Intersection(const Rect& a, const Rect& b) {
  const int32_t x = std::max(a.x, b.x);
  const int32_t y = std::max(a.y, b.y);
  const int32_t right = std::min(a.Right(), b.Right());
  const int32_t bottom = std::min(a.Bottom(), b.Bottom());
  if (right <= x || bottom <= y) return Rect{};
  return Rect{x, y, right - x, bottom - y};
}

ScrollLayout LayOutScrollBars(Size area, Size bars, Size picture) {
  ScrollLayout layout;
  layout.horizontal = picture.width > area.width;
  layout.vertical = picture.height > area.height;
  // A bar that shows takes room from the other direction, which may then need its bar too; a
  // second bar takes no room from the first one's direction that it has not taken already.
  if (layout.horizontal && !layout.vertical)
    layout.vertical = picture.height > area.height - bars.height;
  if (layout.vertical && !layout.horizontal)
    layout.horizontal = picture.width > area.width - bars.width;
  layout.viewport = {std::max(0, area.width - (layout.vertical ? bars.width : 0)),
                     std::max(0, area.height - (layout.horizontal ? bars.height : 0))};
  layout.extent = {std::max(picture.width, layout.viewport.width),
                   std::max(picture.height, layout.viewport.height)};
  return layout;
}

}  // namespace commands
