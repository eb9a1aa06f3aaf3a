// The renderer's target: an in-memory surface, refreshes and event pumps that cost nothing, and
// the message kept for the caller instead of shown in a box.
#pragma once

#include <optional>
#include <string>

#include "canvas/Surface.h"
#include "psd/Target.h"

namespace tools {

class RenderTarget final : public psd::Target {
 public:
  // The viewer's own surface: the window's client area at start, growing to what is painted.
  static constexpr int32_t kViewerWidth = 449;
  static constexpr int32_t kViewerHeight = 343;
  static canvas::Surface ViewerSurface(canvas::ColorRef background) {
    return canvas::Surface::Growing(kViewerWidth, kViewerHeight, background);
  }

  struct Message {
    std::string text;
    psd::MessageKind kind;
  };

  explicit RenderTarget(canvas::Surface surface) : surface(std::move(surface)) {}

  canvas::Dc hDC() override { return canvas::Dc(surface); }
  void Refresh() override {}
  void PumpEvents() override {}
  void ShowError(const std::string& text, psd::MessageKind kind) override {
    message = Message{text, kind};
  }

  canvas::Surface surface;
  std::optional<Message> message;
};

}  // namespace tools
