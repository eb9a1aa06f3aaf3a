// Laying a translucent colour over a pixel of the surface: each component of the pixel moves
// toward the source by alpha/256 of the distance, the step rounded to the nearest integer with
// ties to even. The surface is read once and written once per call, also for alpha 0.
#pragma once

#include <cstdint>

#include "canvas/Surface.h"

namespace canvas {

// round(d * alpha / 256), ties to the even integer, in exact integer arithmetic. Equal to
// rounding the double-precision quotient for every d in -255..255 and alpha in 0..256.
constexpr int32_t BlendDelta(int32_t d, int32_t alpha) {
  const int32_t p = d * alpha;
  // floor(p / 256) is p >> 8 (an arithmetic shift); adding 127 and the floor's lowest bit first
  // carries into it exactly when the remainder is above a half, or a half and the floor odd.
  return (p + 127 + ((p >> 8) & 1)) >> 8;
}

// A colour split into its components the way a pixel read back is split: the low 8 bits of the
// value, of the value div 256 and of the value div 65536, with signed 32-bit division. For every
// colour up to 0x00FFFFFF these are its three bytes; the invalid colour gives red 255, green 0,
// blue 0.
struct Components {
  int16_t red;
  int16_t green;
  int16_t blue;
};

constexpr Components Split(ColorRef colour) {
  const int32_t value = static_cast<int32_t>(colour);
  return {static_cast<int16_t>(value & 0xFF), static_cast<int16_t>((value / 256) & 0xFF),
          static_cast<int16_t>((value / 65536) & 0xFF)};
}

constexpr int32_t BlendComponent(int32_t old, int32_t source, int32_t alpha) {
  const auto d = static_cast<int16_t>(source - old);
  return old + static_cast<int16_t>(BlendDelta(d, alpha));
}

// Where is a Dc, or a PixelRun that a painting loop holds on row y; either way one GetPixel and
// one SetPixel of (x, y).
template <typename Where>
inline void BlendPixel(const Where& where, int32_t x, int32_t y, int16_t red, int16_t green,
                       int16_t blue, int16_t alpha) {
  const Components old = Split(GetPixel(where, x, y));
  const int32_t newBlue = BlendComponent(old.blue, blue, alpha);
  const int32_t newGreen = BlendComponent(old.green, green, alpha);
  const int32_t newRed = BlendComponent(old.red, red, alpha);
  SetPixel(where, x, y, Rgb(newRed, newGreen, newBlue));
}

template <typename Where>
inline void BlendPaletteColor(const Where& where, int32_t x, int32_t y, ColorRef colour,
                              int16_t alpha) {
  const Components source = Split(colour);
  BlendPixel(where, x, y, source.red, source.green, source.blue, alpha);
}

}  // namespace canvas
