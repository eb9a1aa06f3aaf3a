// What a window last showed of its persistent image, kept so that a refresh redraws only what
// changed since. Only the tiles that the image marks as written since their marks were taken
// are compared with the copy; a window that scrolled or was resized shows all of it anew.
//
// Takes: the image and the part of it that is visible, which may reach beyond the image's extent
// (where it shows the background). Leaves: a copy of that part as it is now, and the image's
// marks of it taken.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas/Surface.h"
#include "commands/Geometry.h"

namespace commands {

class ShownImage {
 public:
  // Forgets what was shown: the next TakeChanges gives all of the visible part.
  void Forget();
  // Compares the visible part of the image with what was shown last, keeps its present content
  // and gives the smallest rectangle that holds every difference: all of the visible part when
  // it is not the one shown last. Empty when nothing changed.
  Rect TakeChanges(canvas::Surface& image, const Rect& visible);

 private:
  Rect shownRect_;
  // The pixels of shownRect_ as a display shows them, row by row.
  std::vector<uint32_t> shown_;
};

}  // namespace commands
