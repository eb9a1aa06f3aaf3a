// What the view shows of the persistent image at a zoom, pixel by pixel, the same for every
// window: above 1 each picture pixel is a square of shown pixels (nearest: shown pixel X shows
// picture pixel floor(X / zoom)); below 1 each shown pixel is the mean of the picture pixels it
// covers (shown pixel X covers picture columns X / zoom to (X + 1) / zoom, a pixel cut by that
// edge counting by the part covered), rounded to the nearest unit. Pixels beyond the picture's
// extent count as the background, so a shown pixel across the edge mixes the two.
//
// Zooms of 1/8 and below are read from the reduced copy, whose cells are those means; the others
// from the surface, of which a whole client area at 1/4 reads sixteen pixels for each shown one.
//
// Takes: the surface, the reduced copy (brought up to date by its owner). Leaves: nothing but
// its scratch rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/Surface.h"
#include "commands/Geometry.h"
#include "commands/ReducedCopy.h"
#include "commands/Zoom.h"

namespace commands {

// True when the view shows the zoom from the reduced copy.
bool ShownFromReducedCopy(Zoom zoom);

// The picture pixels whose changes may change shown pixels of shown, at the zoom; and the other
// way, the shown pixels that show any of picture.
Rect PictureUnder(const Rect& shown, Zoom zoom);
Rect ShownOver(const Rect& picture, Zoom zoom);

// Takes the view's marks (Surface::kViewMark) of the tiles under the picture's rectangle and
// gives the part of the rectangle that the marked ones cover (the bounds of all of them).
Rect TakeMarkedArea(canvas::Surface& surface, const Rect& picture);

class ScaledImage {
 public:
  // The shown pixels of shown (shown pixel (0, 0) shows the picture's top-left corner) as a tile
  // stores pixels (0xFFBBGGRR, bytes R, G, B, 255), row by row, stride pixels apart.
  void Render(const canvas::Surface& surface, const ReducedCopy& reduced, Zoom zoom,
              const Rect& shown, uint32_t* out, size_t stride);

 private:
  // count pixels of picture row y from column x0 on; the background outside the surface.
  void ReadRow(const canvas::Surface& surface, int32_t y, int32_t x0, int32_t count);
  void Enlarge(const canvas::Surface& surface, Zoom zoom, const Rect& shown, uint32_t* out,
               size_t stride);
  void Reduce(const canvas::Surface& surface, Zoom zoom, const Rect& shown, uint32_t* out,
              size_t stride);
  // The same for a zoom of 1 / divisor, whose blocks each lie in one tile.
  void ReduceByBlocks(const canvas::Surface& surface, int32_t divisor, const Rect& shown,
                      uint32_t* out, size_t stride);
  // Hands count pixels of picture row y from column x0 on to handle(pixels, offset, length),
  // a tile's part at a time; the background where nothing was painted or outside the surface.
  template <typename Handle>
  void ForEachSegment(const canvas::Surface& surface, int32_t y, int32_t x0, int32_t count,
                      const Handle& handle);

  std::vector<canvas::ColorRef> row_;
  std::vector<uint64_t> columnSums_;
  std::vector<uint32_t> background_;
  canvas::Surface::TileScratch scratch_;
  // For each shown column, its picture columns' first index in row_ and their weights.
  std::vector<int32_t> firstColumn_;
  std::vector<int32_t> columnCount_;
  std::vector<int32_t> weights_;
};

}  // namespace commands
