// Blend modes: the colour a layer pixel makes with the surface pixel beneath it, before that
// colour is laid over the surface pixel with the layer pixel's alpha (canvas/Blend.h).
//
// Every formula and its rounding is in BlendModes.cpp, next to its name. Components are 0 to 255;
// b is the surface's (the backdrop), s the layer's (the source). The separable modes work on each
// component by itself in exact integer arithmetic, every division rounded to the nearest integer
// with halves rounded up (DivideRounded); soft light and the four modes on whole colours (hue,
// saturation, color, luminosity) are worked out in double precision on 0 to 255 and rounded to the
// nearest integer once, halves up. The darker and lighter colour modes compare luminances in
// integers.
#pragma once

#include <cstdint>

#include "canvas/Blend.h"
#include "canvas/ColorRef.h"

namespace canvas {

enum class BlendMode : uint8_t {
  Normal,  // also dissolve and pass-through
  Darken,
  Multiply,
  ColorBurn,
  LinearBurn,
  DarkerColor,
  Lighten,
  Screen,
  ColorDodge,
  LinearDodge,
  LighterColor,
  Overlay,
  SoftLight,
  HardLight,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Difference,
  Exclusion,
  Subtract,
  Divide,
  Hue,
  Saturation,
  Color,
  Luminosity,
};

inline constexpr int kBlendModeCount = static_cast<int>(BlendMode::Luminosity) + 1;

// The mode's result for one component of a separable mode (every mode but the darker and lighter
// colours and the four on whole colours, for which it is not defined and returns s).
int32_t BlendComponentInMode(BlendMode mode, int32_t b, int32_t s);

// The mode's result for whole colours (any mode).
Components MixColours(BlendMode mode, Components backdrop, Components source);

// BlendPixel with a blend mode: the mode's result of the surface pixel and (red, green, blue) laid
// over the surface pixel with alpha, as BlendPixel lays a colour. Normal is BlendPixel itself.
template <typename Where>
inline void BlendPixelInMode(const Where& where, int32_t x, int32_t y, BlendMode mode, int16_t red,
                             int16_t green, int16_t blue, int16_t alpha) {
  const Components old = Split(GetPixel(where, x, y));
  const Components mixed = mode == BlendMode::Normal ? Components{red, green, blue}
                                                     : MixColours(mode, old, {red, green, blue});
  const int32_t newBlue = BlendComponent(old.blue, mixed.blue, alpha);
  const int32_t newGreen = BlendComponent(old.green, mixed.green, alpha);
  const int32_t newRed = BlendComponent(old.red, mixed.red, alpha);
  SetPixel(where, x, y, Rgb(newRed, newGreen, newBlue));
}

}  // namespace canvas
