/*
 * Steps through the zoom ladder, converts lengths to shown pixels and keeps a view's scroll
 * position within the picture. The setters here end in Clamp, because a new client, extent or zoom
 * can leave the old position out of range. While fit is on, a new client or extent also picks the
 * zoom again; ZoomAbout turns fit off.
 */
#include "commands/Zoom.h"

#include <algorithm>
#include <cmath>

namespace commands {

Zoom ZoomedIn(Zoom zoom) {
  for (const Zoom step : kZoomLadder) {
    if (step > zoom) return step;
  }
  return zoom;
}

Zoom ZoomedOut(Zoom zoom) {
  for (auto step = kZoomLadder.rbegin(); step != kZoomLadder.rend(); ++step) {
    if (*step < zoom) return *step;
  }
  return zoom;
}

int32_t ShownLength(int32_t length, Zoom zoom) {
  if (length <= 0) return 0;
  // Rounds up, so that a partly covered last pixel still counts: 449 at 1/2 gives (449 + 1) / 2 =
  // 225. The product is 64-bit because an enlarged length may not fit in 32 bits.
  return static_cast<int32_t>((int64_t{length} * zoom.up + zoom.down - 1) / zoom.down);
}

Zoom FitZoom(int32_t width, int32_t height, int32_t clientWidth, int32_t clientHeight) {
  for (auto step = kZoomLadder.rbegin(); step != kZoomLadder.rend(); ++step) {
    // Fitting never enlarges: a small picture stays at Actual Size.
    if (*step > kActualSize) continue;
    if (ShownLength(width, *step) <= clientWidth && ShownLength(height, *step) <= clientHeight) {
      return *step;
    }
  }
  return kZoomLadder.front();
}

int32_t ViewGeometry::MaxScrollX() const {
  return std::max(0, ShownWidth() - clientWidth_);
}

int32_t ViewGeometry::MaxScrollY() const {
  return std::max(0, ShownHeight() - clientHeight_);
}

void ViewGeometry::Clamp() {
  scrollX_ = std::clamp(scrollX_, 0, MaxScrollX());
  scrollY_ = std::clamp(scrollY_, 0, MaxScrollY());
}

void ViewGeometry::SetExtent(int32_t width, int32_t height) {
  extentWidth_ = std::max(width, 0);
  extentHeight_ = std::max(height, 0);
  if (fit_) zoom_ = FitZoom(extentWidth_, extentHeight_, clientWidth_, clientHeight_);
  Clamp();
}

void ViewGeometry::SetClient(int32_t width, int32_t height) {
  clientWidth_ = std::max(width, 0);
  clientHeight_ = std::max(height, 0);
  if (fit_) zoom_ = FitZoom(extentWidth_, extentHeight_, clientWidth_, clientHeight_);
  Clamp();
}

void ViewGeometry::ScrollTo(int32_t x, int32_t y) {
  scrollX_ = x;
  scrollY_ = y;
  Clamp();
}

void ViewGeometry::ZoomAbout(Zoom zoom, int32_t centreX, int32_t centreY) {
  fit_ = false;
  // The picture point under the centre, in picture pixels, is shown under it again.
  auto kept = [&](int32_t scroll, int32_t centre) {
    // From 1/1 to 2/1 with scroll 100 and centre 200, picture point 300 lands at 600, so the
    // scroll becomes 400.
    const double picture = (static_cast<double>(scroll) + centre) * zoom_.down / zoom_.up;
    return static_cast<int32_t>(std::lround(picture * zoom.up / zoom.down - centre));
  };
  // Both are worked out before zoom_ changes, because kept reads the old zoom from it.
  const int32_t x = kept(scrollX_, centreX);
  const int32_t y = kept(scrollY_, centreY);
  zoom_ = zoom;
  ScrollTo(x, y);
}

void ViewGeometry::FitInWindow() {
  fit_ = true;
  zoom_ = FitZoom(extentWidth_, extentHeight_, clientWidth_, clientHeight_);
  Clamp();
}

}  // namespace commands
