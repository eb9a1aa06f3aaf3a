// What a window last showed of its persistent image, kept so that a refresh redraws only what
// changed since. Only the tiles that the surface marks as written since their marks were taken
// are compared with the copy; a window that scrolled or was resized shows all of it anew.
//
// Takes: the surface and the part of it that is visible. Leaves: a copy of that part as it is
// now, and the surface's marks of it taken.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas/Surface.h"

namespace commands {

// A rectangle of surface pixels: columns x to x + width - 1, rows y to y + height - 1.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool IsEmpty() const { return width <= 0 || height <= 0; }
  int32_t Right() const { return x + width; }    // the first column after it
  int32_t Bottom() const { return y + height; }  // the first row below it
  bool operator==(const Rect&) const = default;
};

// The part of both rectangles, or an empty one.
Rect Intersection(const Rect& a, const Rect& b);

class ShownImage {
 public:
  // Forgets what was shown: the next TakeChanges gives all of the visible part.
  void Forget();
  // Compares the visible part of the surface (within its extent) with what was shown last,
  // keeps its present content and gives the smallest rectangle that holds every difference:
  // all of the visible part when it is not the one shown last. Empty when nothing changed.
  Rect TakeChanges(canvas::Surface& surface, const Rect& visible);

 private:
  Rect shownRect_;
  // The pixels of shownRect_ as stored in the surface's tiles, row by row.
  std::vector<uint32_t> shown_;
};

}  // namespace commands
