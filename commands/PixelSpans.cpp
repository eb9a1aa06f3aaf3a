/*
 * Cuts a rectangle at tile borders and passes each wanted piece to the handler, with pixels from
 * the surface or, where it returns null, from one background tile shared by the whole call.
 */
#include "commands/PixelSpans.h"

#include <algorithm>
#include <array>
#include <limits>

namespace commands {

void ForEachSpan(const canvas::Surface& image, const Rect& area, const SpanHandler& handle,
                 const SpanWanted& wanted) {
  using canvas::Surface;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Negative coordinates must go first: their remainders below would be negative too.
  const Rect inside = Intersection(area, Rect{0, 0, kMax, kMax});
  if (inside.IsEmpty()) return;
  Surface::TileScratch scratch;
  // A tile's worth of background, filled at the first span that needs it.
  std::array<uint32_t, Surface::kTilePixels> blank;
  bool blankFilled = false;
  for (int32_t y = inside.y; y < inside.Bottom();) {
    // With tiles 8 rows high, rows 5 to 19 go as 3, 8 and 4.
    const int32_t rows =
        std::min(Surface::kTileHeight - y % Surface::kTileHeight, inside.Bottom() - y);
    for (int32_t x = inside.x; x < inside.Right();) {
      const int32_t column = x % Surface::kTileWidth;
      const int32_t columns = std::min(Surface::kTileWidth - column, inside.Right() - x);
      PixelSpan span{{x, y, columns, rows}, nullptr, Surface::kTileWidth, column};
      if (wanted && !wanted(span.area)) {
        x += columns;
        continue;
      }
      span.pixels = image.TileRows(x, y, rows, scratch);
      if (span.pixels == nullptr) {
        if (!blankFilled) {
          blank.fill(image.Background() | 0xFF000000u);
          blankFilled = true;
        }
        // Offset as in a real tile, so that pixels - column still starts a whole row inside blank.
        span.pixels = blank.data() + (y % Surface::kTileHeight) * Surface::kTileWidth + column;
      }
      handle(span);
      x += columns;
    }
    y += rows;
  }
}

}  // namespace commands
