// The one walk over the persistent image as a display reads it: the windows' painting and the
// change tracking both take a rectangle of the image span by span, a span being the part of the
// rectangle inside one tile, with its pixels as 32-bit display pixels. Where no tile was ever
// painted, and beyond the image's addressable area, the span shows the background.
//
// Takes: the image and a rectangle of it. Leaves: nothing; the pixels a span points at are valid
// until the handler of that span returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "canvas/Surface.h"
#include "commands/Geometry.h"

namespace commands {

struct PixelSpan {
  // Inside one tile: at most Surface::kTileWidth columns and Surface::kTileHeight rows. (The
  // viewer's shown pixels at other zooms come in spans of their own, in display pixels.)
  Rect area;
  // The pixel at the area's top-left corner, as 0xFFBBGGRR (bytes R, G, B, 255 in memory).
  const uint32_t* pixels = nullptr;
  // Pixels from one row to the next.
  int32_t stride = 0;
  // The area's first column within its rows: pixels - column starts a whole row of stride
  // pixels, for a display that takes rows whole.
  int32_t column = 0;

  // Each pixel shows as a square of scale x scale display pixels (1 but for the viewer's
  // enlarging zooms): the area is then in display pixels, area.width / scale pixels a row.
  int32_t scale = 1;

  // The pixels of display row y, and the pixel shown at display pixel (x, y).
  const uint32_t* Row(int32_t y) const {
    return pixels + static_cast<ptrdiff_t>((y - area.y) / scale) * stride;
  }
  uint32_t At(int32_t x, int32_t y) const { return Row(y)[(x - area.x) / scale]; }
};

using SpanHandler = std::function<void(const PixelSpan&)>;
// Whether a span's area (in image pixels) is wanted at all, asked before its pixels are read.
using SpanWanted = std::function<bool(const Rect&)>;

// Hands every span of the rectangle to the handler, tile row by tile row from the top, left to
// right within a row. Columns and rows before 0 are not part of any image and are left out.
// With wanted, only the spans it wants are read and handed on: a tile's pixels are converted
// to display pixels only for a span that is handled.
void ForEachSpan(const canvas::Surface& image, const Rect& area, const SpanHandler& handle,
                 const SpanWanted& wanted = {});

}  // namespace commands
