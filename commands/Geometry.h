// Rectangles and sizes in the persistent image's pixels, and how a view of the image lays out
// its scroll bars: the same for every toolkit.
#pragma once

#include <cstdint>

namespace commands {

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle of image pixels: columns x to x + width - 1, rows y to y + height - 1.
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

// A view's scroll bars for a picture: which of them show, the part of the client area they leave
// to the picture, and the extent the view scrolls over (the picture, and at least the viewport,
// so that the view never shows less than its whole area).
struct ScrollLayout {
  bool horizontal = false;
  bool vertical = false;
  Size viewport;
  Size extent;
  bool operator==(const ScrollLayout&) const = default;

  // The largest scroll position in each direction.
  Size Range() const { return {extent.width - viewport.width, extent.height - viewport.height}; }
};

// The layout for a client area of `area` pixels measured without scroll bars, a vertical bar
// bars.width wide and a horizontal one bars.height high, and a picture of `picture`: a bar shows
// where the picture is larger than what the bars leave, one bar narrowing the room for the other.
ScrollLayout LayOutScrollBars(Size area, Size bars, Size picture);

}  // namespace commands
