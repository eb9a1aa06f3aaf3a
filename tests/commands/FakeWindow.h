// A window for the command tests: a client area of a given size and scroll position, a "screen"
// that holds what the viewer's repaints drew there (through Viewer::Paint, as a real window
// paints), the scroll extent it was given, the Open item's state, and a hook that runs while the
// window serves its events. Every call on the window and on the shell goes to one log, in order.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "canvas/Surface.h"
#include "commands/Viewer.h"
#include "commands/Window.h"

namespace commandtest {

class FakeWindow final : public commands::Window {
 public:
  static constexpr int32_t kWidth = commands::Viewer::kClientSize.width;
  static constexpr int32_t kHeight = commands::Viewer::kClientSize.height;
  static constexpr canvas::ColorRef kBackground = 0x808080;

  explicit FakeWindow(std::vector<std::string>& log) : log_(log) { Resize({kWidth, kHeight}); }

  // The viewer whose image the window shows.
  void Show(commands::Viewer& shown) { viewer = &shown; }

  commands::Rect VisibleArea() const override {
    return {scrollX, scrollY, viewport.width, viewport.height};
  }
  void Repaint(const commands::Rect& area) override {
    log_.push_back("repaint");
    // After this repaint is drawn.
    struct After {
      FakeWindow& window;
      ~After() {
        if (window.onRepaint) window.onRepaint();
      }
    } after{*this};
    const commands::Rect onScreen = commands::Intersection(area, VisibleArea());
    viewer->Paint(onScreen, [this, onScreen](const commands::PixelSpan& span) {
      // A span of an enlarging zoom may reach beyond the area asked for: the screen shows the
      // area only, as a window's painting is clipped to it.
      const commands::Rect drawn = commands::Intersection(span.area, onScreen);
      for (int32_t y = drawn.y; y < drawn.Bottom(); ++y) {
        for (int32_t x = drawn.x; x < drawn.Right(); ++x)
          At(x - scrollX, y - scrollY) = span.At(x, y) & 0x00FFFFFFu;
      }
    });
  }
  void SetScrollExtent(commands::Size picture) override {
    ++follows;
    extent = viewer->ScrollExtent(viewport);
    log_.push_back("extent " + std::to_string(picture.width) + "x" +
                   std::to_string(picture.height));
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
  commands::Size ClientArea() const override { return viewport; }
  void ScrollTo(int32_t x, int32_t y) override {
    scrollX = std::clamp(x, 0, std::max(0, extent.width - viewport.width));
    scrollY = std::clamp(y, 0, std::max(0, extent.height - viewport.height));
  }
  void SetFitChecked(bool checked) override {
    log_.push_back(checked ? "check fit" : "uncheck fit");
    fitChecked = checked;
  }

  // A client area of another size: what it shows is stale until the next refresh.
  void Resize(commands::Size size) {
    viewport = size;
    screen.assign(static_cast<size_t>(size.width) * static_cast<size_t>(size.height), kStale);
  }
  // The screen's pixel at (x, y) of the client area.
  canvas::ColorRef Shown(int32_t x, int32_t y) const {
    return screen[static_cast<size_t>(y) * static_cast<size_t>(viewport.width) +
                  static_cast<size_t>(x)];
  }
  // True when the screen shows what the image holds, everywhere in the client area.
  bool ShowsTheImage() const {
    const canvas::Surface& image = viewer->PersistentImage();
    for (int32_t y = 0; y < viewport.height; ++y) {
      for (int32_t x = 0; x < viewport.width; ++x) {
        if (Shown(x, y) != image.Get(x + scrollX, y + scrollY)) return false;
      }
    }
    return true;
  }

  // A colour no repaint draws: what the screen holds before anything was shown there.
  static constexpr canvas::ColorRef kStale = 0x123456;
  commands::Viewer* viewer = nullptr;
  commands::Size viewport;
  // The image's pixel at the client area's top-left corner.
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  commands::Size extent;  // what the scroll bars were last set to scroll over
  std::vector<canvas::ColorRef> screen;
  bool openEnabled = true;
  bool fitChecked = false;
  int follows = 0;
  int serves = 0;
  std::vector<bool> openEnabledAtServe;
  std::function<void()> onServe;
  std::function<void()> onRepaint;

 private:
  canvas::ColorRef& At(int32_t x, int32_t y) {
    return screen[static_cast<size_t>(y) * static_cast<size_t>(viewport.width) +
                  static_cast<size_t>(x)];
  }

  std::vector<std::string>& log_;
};

}  // namespace commandtest
