// The marks of the tiles that a write or a clear may have changed since their marks were last
// taken, so that a display which keeps what it showed compares only those tiles again. Each
// consumer of the marks takes its own bit of them (the window's view and its reduced copy); a
// write sets every bit. Each row of tiles keeps the marks of all its tiles together, so that a
// consumer finds the rows that changed without looking at every tile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "canvas/TileGrid.h"
#include "canvas/ZeroedArray.h"

namespace canvas {

class ChangeMarks {
 public:
  // For a grid of tilesAcross x tileRows tiles.
  ChangeMarks(size_t tilesAcross, size_t tileRows)
      : marks_(tilesAcross * tileRows), rowMarks_(tileRows), tilesAcross_(tilesAcross) {}

  static constexpr uint8_t kEvery = 0xFF;

  // Sets the marks `marks` of tile t of row tileRow, keeping those it has.
  void Mark(size_t t, size_t tileRow, uint8_t marks = kEvery) {
    marks_[t] |= marks;
    rowMarks_[tileRow] |= marks;
  }
  void MarkAll();
  bool Marked(size_t t, uint8_t mark) const { return (marks_[t] & mark) != 0; }
  // Takes the marks `mark` of every tile of the grid that holds a pixel of columns x0 to x1 - 1
  // of rows y0 to y1 - 1.
  void Take(const TileGrid& grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t mark);
  // The marks of the tiles from tile t on, one byte a tile.
  const uint8_t* From(size_t t) const { return &marks_[t]; }
  // The first of rows of tiles from to end - 1 where a tile has mark `mark`, or end.
  size_t NextMarkedRow(size_t from, size_t end, uint8_t mark) const;

 private:
  ZeroedArray<uint8_t> marks_;
  // For each row of tiles, the marks of its tiles or-ed together.
  ZeroedArray<uint8_t> rowMarks_;
  size_t tilesAcross_ = 0;
};

}  // namespace canvas
