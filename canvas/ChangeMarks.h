// The marks of the tiles that a write or a clear may have changed since their marks were last
// taken, so that a display which keeps what it showed compares only those tiles again. Each
// consumer of the marks takes its own bit of them (the window's view and its reduced copy); a
// write sets every bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "canvas/TileGrid.h"
#include "canvas/ZeroedArray.h"

namespace canvas {

class ChangeMarks {
 public:
  explicit ChangeMarks(size_t tiles) : marks_(tiles) {}

  static constexpr uint8_t kEvery = 0xFF;

  void Mark(size_t t) { marks_[t] = kEvery; }
  // Sets the marks `marks` of tile t, keeping those it has.
  void Mark(size_t t, uint8_t marks) { marks_[t] |= marks; }
  void MarkAll();
  bool Marked(size_t t, uint8_t mark) const { return (marks_[t] & mark) != 0; }
  // Takes the marks `mark` of every tile of the grid that holds a pixel of columns x0 to x1 - 1
  // of rows y0 to y1 - 1.
  void Take(const TileGrid& grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t mark);
  // The marks of the tiles from tile t on, one byte a tile.
  const uint8_t* From(size_t t) const { return &marks_[t]; }

 private:
  ZeroedArray<uint8_t> marks_;
};

}  // namespace canvas
