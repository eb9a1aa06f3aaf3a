// What the viewer needs of a window, whatever its toolkit: it shows the viewer's image (painting
// it through Viewer::Paint), scrolls over it, serves its events, enables its Open item and checks
// its Fit in Window item. Areas, sizes and scroll positions are in shown pixels: the image's
// pixels at the viewer's zoom.
// Everything else (the image, what changed, the geometry, the caption) is the viewer's.
#pragma once

#include "commands/Geometry.h"

namespace commands {

class Window {
 public:
  virtual ~Window() = default;
  // The part of the image the client area shows now: the scroll position, and the size of the
  // client area left to the picture by the scroll bars.
  virtual Rect VisibleArea() const = 0;
  // Draws this part of the image on the screen now.
  virtual void Repaint(const Rect& area) = 0;
  // Lets the scroll bars follow a picture of this extent.
  virtual void SetScrollExtent(Size picture) = 0;
  // Serves the window's waiting events (input, repaints, menu commands), then returns.
  virtual void ServeEvents() = 0;
  // Enables or disables the Open item of the File menu.
  virtual void SetOpenEnabled(bool enabled) = 0;
  // The client area's size as it is without scroll bars: what Fit in Window fits the picture
  // into.
  virtual Size ClientArea() const = 0;
  // Moves the view to this scroll position, within what the scroll bars allow; the viewer
  // repaints what it shows.
  virtual void ScrollTo(int32_t x, int32_t y) = 0;
  // Checks or clears the Fit in Window item of the View menu.
  virtual void SetFitChecked(bool checked) = 0;
};

}  // namespace commands
