#include "canvas/ChangeMarks.h"

#include <algorithm>
#include <cstring>

namespace canvas {

void ChangeMarks::MarkAll() {
  std::fill(marks_.begin(), marks_.end(), kEvery);
  std::fill(rowMarks_.begin(), rowMarks_.end(), kEvery);
}

size_t ChangeMarks::NextMarkedRow(size_t from, size_t end, uint8_t mark) const {
  const size_t stop = std::min(end, rowMarks_.size());
  // Most rows hold no mark: eight at a time.
  const uint64_t everyByte = 0x0101010101010101u * mark;
  size_t row = from;
  for (; row + 8 <= stop; row += 8) {
    uint64_t word;
    std::memcpy(&word, &rowMarks_[row], sizeof(word));
    if ((word & everyByte) != 0) break;
  }
  for (; row < stop; ++row) {
    if ((rowMarks_[row] & mark) != 0) return row;
  }
  return end;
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
    // A row none of whose tiles has the mark has nothing to take.
    if ((rowMarks_[static_cast<size_t>(ty)] & mark) == 0) continue;
    uint8_t* row = &marks_[static_cast<size_t>(ty) * tilesAcross_];
    for (int32_t tx = x0 / kW; tx <= (x1 - 1) / kW; ++tx)
      row[tx] &= static_cast<uint8_t>(~mark);
    // The row keeps the mark while another of its tiles has it.
    uint8_t left = 0;
    for (size_t tx = 0; tx < tilesAcross_; ++tx)
      left |= row[tx];
    if ((left & mark) == 0) rowMarks_[static_cast<size_t>(ty)] &= static_cast<uint8_t>(~mark);
  }
}

}  // namespace canvas
