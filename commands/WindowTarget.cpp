#include "commands/WindowTarget.h"

namespace commands {

void WindowTarget::BeginDecode() {
  pumps_.Restart();
  follows_.Restart();
}

canvas::Dc WindowTarget::hDC() {
  return canvas::Dc(window_.PersistentImage());
}

void WindowTarget::Refresh() {
  // The image starts at least as large as the visible area, so what it grows by lies outside
  // it: the view may lag behind for a while without hiding anything painted.
  if (follows_.Due()) window_.FollowImageExtent();
  window_.Refresh();
  pumps_.Refreshed();
}

void WindowTarget::PumpEvents() {
  if (!pumps_.Due()) return;
  window_.ServeEvents();
  pumps_.Served();
}

void WindowTarget::ShowError(const std::string& text, psd::MessageKind) {
  window_.FollowImageExtent();
  window_.Refresh();
  shell_.ShowMessage("Error", text, BoxIcon::Critical);
}

}  // namespace commands
