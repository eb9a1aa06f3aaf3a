#include "canvas/ChangeMarks.h"

#include <algorithm>

namespace canvas {

void ChangeMarks::MarkAll() {
  std::fill(marks_.begin(), marks_.end(), kEvery);
}

void ChangeMarks::Take(const TileGrid& grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       uint8_t mark) {
  constexpr int32_t kW = TileGrid::kTileWidth;
  constexpr int32_t kH = TileGrid::kTileHeight;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, grid.LimitWidth());
  y1 = std::min(y1, grid.LimitHeight());
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t ty = y0 / kH; ty <= (y1 - 1) / kH; ++ty) {
    for (int32_t tx = x0 / kW; tx <= (x1 - 1) / kW; ++tx)
      marks_[static_cast<size_t>(ty) * grid.TilesAcross() + static_cast<size_t>(tx)] &= ~mark;
  }
}

}  // namespace canvas
