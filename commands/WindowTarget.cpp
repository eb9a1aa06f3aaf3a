#include "commands/WindowTarget.h"

#include "commands/Viewer.h"

namespace commands {

void WindowTarget::BeginDecode() {
  pumps_.Restart();
  follows_.Restart();
}

canvas::Dc WindowTarget::hDC() {
  return canvas::Dc(viewer_.PersistentImage());
}

void WindowTarget::Refresh() {
  // The refresh compares all of the visible area, whatever the scroll bars were last set for:
  // they may lag behind the growing picture for a while without hiding anything painted. At Fit
  // in Window a zoom outgrown is followed at once: the rows are painted for the zoom shown (a
  // few times a decode, as the zoom halves).
  if (follows_.Due() || viewer_.FitFallsBehind()) viewer_.FollowImageExtent();
  viewer_.RefreshDuringDecode();
  pumps_.Refreshed();
}

void WindowTarget::PumpEvents() {
  if (!pumps_.Due()) return;
  window_.ServeEvents();
  pumps_.Served();
}

void WindowTarget::ShowError(const std::string& text, psd::MessageKind) {
  viewer_.FollowImageExtent();
  viewer_.Refresh();
  shell_.ShowMessage("Error", text, BoxIcon::Critical);
}

}  // namespace commands
