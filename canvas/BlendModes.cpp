// The blend modes' formulas, b the surface's component (the backdrop), s the layer's (the source),
// both 0 to 255. Where the W3C Compositing and Blending Level 1 recommendation defines a mode, its
// formula is the one here, scaled from 0..1 to 0..255; the others are the formulas commonly
// documented for Photoshop's modes.
#include "canvas/BlendModes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace canvas {

namespace {

// n / d rounded to the nearest integer, halves up, for n >= 0 and d > 0.
constexpr int32_t DivideRounded(int32_t n, int32_t d) {
  return (2 * n + d) / (2 * d);
}

// A double-precision result on 0..255 rounded to the nearest integer, halves up, and held to
// 0..255.
int16_t RoundToComponent(double value) {
  return static_cast<int16_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

constexpr int32_t Multiply(int32_t b, int32_t s) {
  return DivideRounded(b * s, 255);
}

// b + s - b*s/255, written as 255 - (255 - b)(255 - s)/255 (the same integer: 255 is odd, so
// neither quotient is ever a half).
constexpr int32_t Screen(int32_t b, int32_t s) {
  return 255 - DivideRounded((255 - b) * (255 - s), 255);
}

// Hard light: multiply by 2s where s <= 127 (s/255 <= 0.5), else screen with 2s - 255.
constexpr int32_t HardLight(int32_t b, int32_t s) {
  return s <= 127 ? Multiply(b, 2 * s) : Screen(b, 2 * s - 255);
}

// Color burn of b by a source given as twice its value (vivid light burns by 2s, so that the
// source can be a half-step): 255 where b is 255, 0 where the source is 0, else
// 255 - min(255, (255 - b) * 255 / source).
constexpr int32_t ColorBurnTwice(int32_t b, int32_t twiceSource) {
  if (b == 255) return 255;
  if (twiceSource == 0) return 0;
  return 255 - std::min(255, DivideRounded((255 - b) * 510, twiceSource));
}

// Color dodge of b by a source given as twice its distance from 255: 0 where b is 0, 255 where the
// source is 255, else min(255, b * 255 / (255 - source)).
constexpr int32_t ColorDodgeTwice(int32_t b, int32_t twiceGap) {
  if (b == 0) return 0;
  if (twiceGap == 0) return 255;
  return std::min(255, DivideRounded(b * 510, twiceGap));
}

// W3C soft light, in double precision on 0..1, rounded once.
int16_t SoftLight(int32_t b8, int32_t s8) {
  const double b = b8 / 255.0;
  const double s = s8 / 255.0;
  double result;
  if (s <= 0.5) {
    result = b - (1 - 2 * s) * b * (1 - b);
  } else {
    const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    result = b + (2 * s - 1) * (d - b);
  }
  return RoundToComponent(result * 255);
}

// The modes on whole colours: W3C's Lum, ClipColor, SetLum, Sat and SetSat on 0..255 in double
// precision.
struct Exact {
  double c[3];  // red, green, blue
};

// 0.3 red + 0.59 green + 0.11 blue, as one division of an integer sum for integer components.
double Lum(const Exact& c) {
  return (30 * c.c[0] + 59 * c.c[1] + 11 * c.c[2]) / 100;
}

Exact ClipColor(Exact c) {
  const double l = Lum(c);
  const double n = std::min({c.c[0], c.c[1], c.c[2]});
  const double x = std::max({c.c[0], c.c[1], c.c[2]});
  for (double& v : c.c) {
    if (n < 0) v = l + (v - l) * l / (l - n);
  }
  for (double& v : c.c) {
    if (x > 255) v = l + (v - l) * (255 - l) / (x - l);
  }
  return c;
}

Exact SetLum(Exact c, double l) {
  const double d = l - Lum(c);
  for (double& v : c.c)
    v += d;
  return ClipColor(c);
}

double Sat(const Exact& c) {
  return std::max({c.c[0], c.c[1], c.c[2]}) - std::min({c.c[0], c.c[1], c.c[2]});
}

Exact SetSat(Exact c, double s) {
  int max = 0, min = 0;
  for (int k = 1; k < 3; ++k) {
    if (c.c[k] > c.c[max]) max = k;
    if (c.c[k] < c.c[min]) min = k;
  }
  if (max == min) return Exact{{0, 0, 0}};  // every component equal
  const int mid = 3 - max - min;
  Exact out;
  out.c[mid] = (c.c[mid] - c.c[min]) * s / (c.c[max] - c.c[min]);
  out.c[max] = s;
  out.c[min] = 0;
  return out;
}

Exact ToExact(Components c) {
  return Exact{
      {static_cast<double>(c.red), static_cast<double>(c.green), static_cast<double>(c.blue)}};
}

Components Rounded(const Exact& c) {
  return {RoundToComponent(c.c[0]), RoundToComponent(c.c[1]), RoundToComponent(c.c[2])};
}

// Luminance for darker and lighter colour, in integers: 30 red + 59 green + 11 blue.
constexpr int32_t Luminance(Components c) {
  return 30 * c.red + 59 * c.green + 11 * c.blue;
}

}  // namespace

int32_t BlendComponentInMode(BlendMode mode, int32_t b, int32_t s) {
  switch (mode) {
    case BlendMode::Darken:
      return std::min(b, s);
    case BlendMode::Multiply:
      return Multiply(b, s);
    case BlendMode::ColorBurn:
      return ColorBurnTwice(b, 2 * s);
    case BlendMode::LinearBurn:
      return std::max(0, b + s - 255);
    case BlendMode::Lighten:
      return std::max(b, s);
    case BlendMode::Screen:
      return Screen(b, s);
    case BlendMode::ColorDodge:
      return ColorDodgeTwice(b, 2 * (255 - s));
    case BlendMode::LinearDodge:
      return std::min(255, b + s);
    case BlendMode::Overlay:
      return HardLight(s, b);
    case BlendMode::SoftLight:
      return SoftLight(b, s);
    case BlendMode::HardLight:
      return HardLight(b, s);
    case BlendMode::VividLight:
      // Color burn with 2s where s <= 127, else color dodge with 2s - 255.
      return s <= 127 ? ColorBurnTwice(b, 2 * 2 * s) : ColorDodgeTwice(b, 2 * (510 - 2 * s));
    case BlendMode::LinearLight:
      return std::clamp(b + 2 * s - 255, 0, 255);
    case BlendMode::PinLight:
      return s <= 127 ? std::min(b, 2 * s) : std::max(b, 2 * s - 255);
    case BlendMode::HardMix:
      return b + s >= 255 ? 255 : 0;
    case BlendMode::Difference:
      return std::abs(b - s);
    case BlendMode::Exclusion:
      return b + s - DivideRounded(2 * b * s, 255);
    case BlendMode::Subtract:
      return std::max(0, b - s);
    case BlendMode::Divide:
      // b / s: 0 / 0 is 0, anything else over 0 is 255.
      if (s == 0) return b == 0 ? 0 : 255;
      return std::min(255, DivideRounded(b * 255, s));
    default:
      return s;
  }
}

Components MixColours(BlendMode mode, Components b, Components s) {
  switch (mode) {
    case BlendMode::Normal:
      return s;
    case BlendMode::DarkerColor:
      // The colour of the lower luminance; the layer's where they are equal.
      return Luminance(b) < Luminance(s) ? b : s;
    case BlendMode::LighterColor:
      return Luminance(b) > Luminance(s) ? b : s;
    case BlendMode::Hue:
      return Rounded(SetLum(SetSat(ToExact(s), Sat(ToExact(b))), Lum(ToExact(b))));
    case BlendMode::Saturation:
      return Rounded(SetLum(SetSat(ToExact(b), Sat(ToExact(s))), Lum(ToExact(b))));
    case BlendMode::Color:
      return Rounded(SetLum(ToExact(s), Lum(ToExact(b))));
    case BlendMode::Luminosity:
      return Rounded(SetLum(ToExact(b), Lum(ToExact(s))));
    default:
      return {static_cast<int16_t>(BlendComponentInMode(mode, b.red, s.red)),
              static_cast<int16_t>(BlendComponentInMode(mode, b.green, s.green)),
              static_cast<int16_t>(BlendComponentInMode(mode, b.blue, s.blue))};
  }
}

}  // namespace canvas
