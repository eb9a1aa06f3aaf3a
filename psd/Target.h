// What the decoder needs of the world outside it: the surface's handle and the window's refresh
// (the target), the event pump, and the one place that shows a message. The window, the
// renderer and the tests each provide one.
#pragma once

#include <string>

#include "canvas/Surface.h"

namespace psd {

// Why a decode showed a message: the document was refused by the header checks, the file could
// not be opened or read, or the picture could not be read in full (it ends early, or it needs more
// memory than can be had): what was painted of it stays.
enum class MessageKind { Refused, Unreadable, Incomplete };

class Target {
 public:
  virtual ~Target() = default;
  // The handle of the surface to paint into; taken once per decode.
  virtual canvas::Dc hDC() = 0;
  // Shows the surface's current content now.
  virtual void Refresh() = 0;
  // Serves the events that are waiting, then returns.
  virtual void PumpEvents() = 0;
  // Shows a message to the user and returns when it has been dismissed.
  virtual void ShowError(const std::string& text, MessageKind kind) = 0;
};

}  // namespace psd
