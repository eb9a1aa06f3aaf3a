// What the window's commands and the decoder's target need of a window, whatever its toolkit: the
// persistent image, clearing and showing it, the window's events, and the Open item.
#pragma once

#include "canvas/Surface.h"

namespace commands {

class Window {
 public:
  virtual ~Window() = default;
  // The persistent image: what the decoder paints into and the window shows.
  virtual canvas::Surface& PersistentImage() = 0;
  // Fills the persistent image with the background colour; the screen shows it at the next
  // Refresh.
  virtual void Clear() = 0;
  // Lets the view follow the image's extent: its size and its scroll bars.
  virtual void FollowImageExtent() = 0;
  // Shows on the screen now what changed in the visible part of the image since the last refresh.
  virtual void Refresh() = 0;
  // Serves the window's waiting events (input, repaints, menu commands), then returns.
  virtual void ServeEvents() = 0;
  // Enables or disables the Open item of the File menu.
  virtual void SetOpenEnabled(bool enabled) = 0;
};

}  // namespace commands
