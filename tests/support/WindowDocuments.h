// Documents and checks shared by the tests of the window and of its commands.
#pragma once

#include <cstdint>

#include "canvas/Surface.h"
#include "tests/support/PsdBuilder.h"

namespace psdtest {

// An RGB document with a raw composite of width x height whose pixels are never grey, so that
// none of them equals a window's background: red 255, green = row, blue = column (mod 256).
inline Bytes RgbComposite(uint32_t width, uint32_t height) {
  Document doc;
  doc.rows = height;
  doc.columns = width;
  doc.planes = {Filled(size_t{width} * height, 255),
                MakePlane(width, height, [](size_t, size_t y) { return y % 256; }),
                MakePlane(width, height, [](size_t x, size_t) { return x % 256; })};
  return doc.Build();
}

// An RGB document with a raw composite of sharp detail in every channel, so that a view that
// counts a pixel with the wrong weight shows it: red and green change from pixel to pixel, blue
// is 255 or 0 in blocks of 3 x 5.
inline Bytes DetailComposite(uint32_t width, uint32_t height) {
  Document doc;
  doc.rows = height;
  doc.columns = width;
  doc.planes = {MakePlane(width, height, [](size_t x, size_t y) { return x * 37 + y * 11; }),
                MakePlane(width, height, [](size_t x, size_t y) { return (x ^ y) * 5; }),
                MakePlane(width, height,
                          [](size_t x, size_t y) { return (x / 3 + y / 5) % 2 == 0 ? 255 : 0; })};
  return doc.Build();
}

// A document the header check refuses ("Unsupported bits per sample: 16").
inline Bytes RefusedDocument() {
  Document doc;
  doc.depth = 16;
  return doc.Build();
}

// Rows of the surface, from the top, whose first pixel is no longer the background.
inline int PaintedRows(const canvas::Surface& surface, int height) {
  int rows = 0;
  while (rows < height && surface.Get(0, rows) != surface.Background())
    ++rows;
  return rows;
}

// True when nothing has been painted since the surface was cleared.
inline bool IsCleared(const canvas::Surface& surface) {
  return surface.TileBytes() == 0;
}

}  // namespace psdtest
