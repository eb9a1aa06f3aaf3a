// The view's zoom and geometry, the same in every window: the zoom ladder, the shown size of the
// picture at a zoom, the scroll position in shown pixels, zooming about a point of the client
// area, and Fit in Window.
//
// The ladder: 1/128, 1/64, 1/32, 1/16, 1/8, 1/4, 1/2, 2/3, 1, 3/2, 2, 3, 4, 6, 8, 12, 16. Below
// 1/2 every step halves, so that every reduced zoom but 2/3 shows whole blocks of 2^k x 2^k
// picture pixels, each shown pixel the exact mean of its block, kept in the reduced copy for
// 1/8 and below; it goes down to 1/128 so that the largest picture (32768 pixels a side) fits a
// window whole. Above 1 pixels are squares, and the steps are finer, since they cost nothing.
//
// Fit in Window takes the largest step of the ladder, at most 1, at which the whole extent fits
// the client area, and follows the extent while it grows and the client area when it is resized,
// until another zoom is chosen. A step of the ladder, not the exact ratio, so that what it shows
// is exact area means like every other zoom, and Zoom In and Out go on from it by one step.
#pragma once

#include <array>
#include <cstdint>

namespace commands {

// Shown pixels = picture pixels x up / down.
struct Zoom {
  int32_t up = 1;
  int32_t down = 1;

  bool operator==(const Zoom& other) const {
    return int64_t{up} * other.down == int64_t{other.up} * down;
  }
  bool operator<(const Zoom& other) const {
    return int64_t{up} * other.down < int64_t{other.up} * down;
  }
  bool operator<=(const Zoom& other) const { return !(other < *this); }
  bool operator>(const Zoom& other) const { return other < *this; }
  bool IsActualSize() const { return up == down; }
  bool Reduces() const { return up < down; }
};

inline constexpr std::array<Zoom, 17> kZoomLadder = {{
    {1, 128},
    {1, 64},
    {1, 32},
    {1, 16},
    {1, 8},
    {1, 4},
    {1, 2},
    {2, 3},
    {1, 1},
    {3, 2},
    {2, 1},
    {3, 1},
    {4, 1},
    {6, 1},
    {8, 1},
    {12, 1},
    {16, 1},
}};
inline constexpr Zoom kActualSize{1, 1};

// The next step of the ladder above the zoom, or the zoom when there is none.
Zoom ZoomedIn(Zoom zoom);
// The next step below, or the zoom when there is none.
Zoom ZoomedOut(Zoom zoom);
// Pixels shown for a length of picture pixels: every picture pixel of it is shown, so a shown
// pixel at the end may cover less than a whole block (and more, the background beyond).
int32_t ShownLength(int32_t length, Zoom zoom);
// The largest step of the ladder at most 1 at which width x height fits clientWidth x
// clientHeight; the smallest step when none fits.
Zoom FitZoom(int32_t width, int32_t height, int32_t clientWidth, int32_t clientHeight);

// Where the view is: the zoom, whether Fit in Window chose it, and the scroll position in shown
// pixels, for a picture extent and a client area. Every change keeps the scroll position within
// what the scroll bars allow.
class ViewGeometry {
 public:
  Zoom zoom() const { return zoom_; }
  bool IsFit() const { return fit_; }
  int32_t ScrollX() const { return scrollX_; }
  int32_t ScrollY() const { return scrollY_; }
  int32_t ClientWidth() const { return clientWidth_; }
  int32_t ClientHeight() const { return clientHeight_; }
  int32_t ExtentWidth() const { return extentWidth_; }
  int32_t ExtentHeight() const { return extentHeight_; }
  // The picture's size as shown: what the scroll bars range over.
  int32_t ShownWidth() const { return ShownLength(extentWidth_, zoom_); }
  int32_t ShownHeight() const { return ShownLength(extentHeight_, zoom_); }
  int32_t MaxScrollX() const;
  int32_t MaxScrollY() const;

  // The picture's extent has changed (a decode grew it, or Clear): Fit in Window follows it.
  void SetExtent(int32_t width, int32_t height);
  // The client area has been resized: Fit in Window follows it.
  void SetClient(int32_t width, int32_t height);
  void ScrollTo(int32_t x, int32_t y);

  // Zoom In and Zoom Out by one step of the ladder, Actual Size, and any zoom: the picture point
  // under (centreX, centreY) of the client area stays there, as far as the scroll bars allow.
  // Each ends Fit in Window.
  void ZoomIn(int32_t centreX, int32_t centreY) { ZoomAbout(ZoomedIn(zoom_), centreX, centreY); }
  void ZoomOut(int32_t centreX, int32_t centreY) { ZoomAbout(ZoomedOut(zoom_), centreX, centreY); }
  void ZoomAbout(Zoom zoom, int32_t centreX, int32_t centreY);
  // The same about the middle of the client area, as the menu and the keys zoom.
  void ZoomIn() { ZoomIn(clientWidth_ / 2, clientHeight_ / 2); }
  void ZoomOut() { ZoomOut(clientWidth_ / 2, clientHeight_ / 2); }
  void ActualSize() { ZoomAbout(kActualSize, clientWidth_ / 2, clientHeight_ / 2); }
  // Fit in Window: on until another zoom is chosen.
  void FitInWindow();

 private:
  void Clamp();

  Zoom zoom_ = kActualSize;
  bool fit_ = false;
  int32_t scrollX_ = 0;
  int32_t scrollY_ = 0;
  int32_t clientWidth_ = 0;
  int32_t clientHeight_ = 0;
  int32_t extentWidth_ = 0;
  int32_t extentHeight_ = 0;
};

}  // namespace commands
