// A window for the command tests: a growing persistent image, a "screen" that holds what the
// last refresh showed of the visible area, the Open item's state, and a hook that runs while the
// window serves its events. Every call on the window and on the shell goes to one log, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "canvas/Surface.h"
#include "commands/Window.h"

namespace commandtest {

class FakeWindow final : public commands::Window {
 public:
  static constexpr int32_t kWidth = 449;
  static constexpr int32_t kHeight = 343;
  static constexpr canvas::ColorRef kBackground = 0x808080;

  explicit FakeWindow(std::vector<std::string>& log) : log_(log) {
    screen.assign(static_cast<size_t>(kWidth) * kHeight, kBackground);
  }

  canvas::Surface& PersistentImage() override { return image; }
  void Clear() override {
    log_.push_back("clear");
    image.Clear();
  }
  void FollowImageExtent() override {
    ++follows;
    image.EnsureExtent(kWidth, kHeight);
  }
  void Refresh() override {
    log_.push_back("refresh");
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x)
        screen[static_cast<size_t>(y) * kWidth + x] = image.Get(x, y);
    }
  }
  void ServeEvents() override {
    ++serves;
    openEnabledAtServe.push_back(openEnabled);
    if (onServe) onServe();
  }
  void SetOpenEnabled(bool enabled) override {
    log_.push_back(enabled ? "enable open" : "disable open");
    openEnabled = enabled;
  }

  // The screen's pixel at (x, y) of the visible area.
  canvas::ColorRef Shown(int32_t x, int32_t y) const {
    return screen[static_cast<size_t>(y) * kWidth + x];
  }
  // True when the screen shows what the image holds, everywhere in the visible area.
  bool ShowsTheImage() const {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        if (Shown(x, y) != image.Get(x, y)) return false;
      }
    }
    return true;
  }

  canvas::Surface image = canvas::Surface::Growing(kWidth, kHeight, kBackground);
  std::vector<canvas::ColorRef> screen;
  bool openEnabled = true;
  int follows = 0;
  int serves = 0;
  std::vector<bool> openEnabledAtServe;
  std::function<void()> onServe;

 private:
  std::vector<std::string>& log_;
};

}  // namespace commandtest
