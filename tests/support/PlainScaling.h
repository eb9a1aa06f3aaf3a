// A plain scaling of a picture, the slow and obvious way, for checking what a view shows: above
// 1 nearest (shown pixel X shows picture pixel floor(X / zoom)), below 1 the area mean (each
// shown pixel the mean of the picture pixels it covers, a pixel cut by its edge counting by the
// part covered), beyond the picture's extent the background.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "canvas/ColorRef.h"

namespace psdtest {

struct PlainPicture {
  int32_t width = 0;
  int32_t height = 0;
  canvas::ColorRef background = 0;
  std::function<canvas::ColorRef(int32_t x, int32_t y)> pixel;

  canvas::ColorRef At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return background;
    return pixel(x, y) & 0xFFFFFF;
  }
};

// Shown pixel (X, Y) at zoom up / down, as a ColorRef.
inline canvas::ColorRef PlainScaled(const PlainPicture& picture, int32_t up, int32_t down,
                                    int32_t X, int32_t Y) {
  if (up >= down) {
    return picture.At(static_cast<int32_t>(int64_t{X} * down / up),
                      static_cast<int32_t>(int64_t{Y} * down / up));
  }
  const double scale = static_cast<double>(down) / up;
  const double left = X * scale, right = (X + 1) * scale;
  const double top = Y * scale, bottom = (Y + 1) * scale;
  double sums[3] = {0, 0, 0};
  for (auto y = static_cast<int32_t>(std::floor(top)); y < bottom; ++y) {
    const double wy = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
    for (auto x = static_cast<int32_t>(std::floor(left)); x < right; ++x) {
      const double wx = std::min<double>(x + 1, right) - std::max<double>(x, left);
      const canvas::ColorRef colour = picture.At(x, y);
      for (int c = 0; c < 3; ++c)
        sums[c] += wx * wy * static_cast<double>(colour >> (8 * c) & 0xFF);
    }
  }
  canvas::ColorRef mean = 0;
  for (int c = 0; c < 3; ++c) {
    mean |= static_cast<canvas::ColorRef>(std::lround(sums[c] / (scale * scale))) << (8 * c);
  }
  return mean;
}

// The largest difference of one channel between two colours.
inline int ChannelDistance(canvas::ColorRef a, canvas::ColorRef b) {
  int most = 0;
  for (int c = 0; c < 3; ++c) {
    most = std::max(most, std::abs(static_cast<int>(a >> (8 * c) & 0xFF) -
                                   static_cast<int>(b >> (8 * c) & 0xFF)));
  }
  return most;
}

}  // namespace psdtest
