// The window as the decoder sees it (psd::Target): the persistent image's handle, Refresh, the
// event pump and the error box, over the viewer and the window seam. Here, for every toolkit
// alike, the pump serves the window's events at most once per kPumpInterval, the scroll bars
// follow the growing picture at most once per kFollowInterval during a decode, and the window is
// refreshed before a message is shown, so that the box appears over what the decode has painted
// (or over the cleared window), not over an older picture.
//
// Takes: the shell (for the box), the window and its viewer. Leaves: the window's screen
// refreshed whenever the decoder asks, and events served at the pumps the throttle allows.
#pragma once

#include <chrono>
#include <string>

#include "commands/Shell.h"
#include "commands/Throttle.h"
#include "commands/Window.h"
#include "psd/Target.h"

namespace commands {

class Viewer;

class WindowTarget final : public psd::Target {
 public:
  static constexpr std::chrono::milliseconds kPumpInterval{5};
  static constexpr std::chrono::milliseconds kFollowInterval{100};

  WindowTarget(Shell& shell, Window& window, Viewer& viewer)
      : shell_(shell), window_(window), viewer_(viewer) {}

  // A decode begins (on a window just cleared, whose scroll bars follow the image already).
  void BeginDecode();

  // psd::Target
  canvas::Dc hDC() override;
  void Refresh() override;
  void PumpEvents() override;
  void ShowError(const std::string& text, psd::MessageKind kind) override;

 private:
  Shell& shell_;
  Window& window_;
  Viewer& viewer_;
  PumpThrottle pumps_{kPumpInterval};
  Cadence follows_{kFollowInterval};
};

}  // namespace commands
