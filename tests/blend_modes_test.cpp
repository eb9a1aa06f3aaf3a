// The blend modes against their formulas written out again here, in double precision on 0..1 as
// the W3C recommendation and the usual references give them, rounded to the nearest integer with
// halves up. The separable modes are checked for every pair of components, the modes on whole
// colours on a table of colours; a few results are worked out by hand to anchor the references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "canvas/BlendModes.h"

namespace {

using canvas::BlendMode;
using canvas::Components;

int RoundHalfUp(double unit) {
  return static_cast<int>(std::clamp(std::floor(unit * 255.0 + 0.5), 0.0, 255.0));
}

// The references take b (the surface) and s (the layer) on 0..1, except where a division by a
// difference of components is exact only on 0..255 (a result of exactly a half must stay one).
using Reference = std::function<int(int b, int s)>;

double U(int v) {
  return v / 255.0;
}

int Burn(int b, double sHalves) {  // sHalves: the source on 0..510
  if (b == 255) return 255;
  if (sHalves == 0) return 0;
  const double q = (255.0 - b) * 510.0 / sHalves;  // one division: exact at halves
  return 255 - static_cast<int>(std::min(255.0, std::floor(q + 0.5)));
}

int Dodge(int b, double gapHalves) {  // gapHalves: 255 - source, on 0..510
  if (b == 0) return 0;
  if (gapHalves == 0) return 255;
  return static_cast<int>(std::min(255.0, std::floor(b * 510.0 / gapHalves + 0.5)));
}

double HardLightUnit(double b, double s) {
  return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
}

const struct {
  BlendMode mode;
  const char* name;
  Reference reference;
} kSeparable[] = {
    {BlendMode::Normal, "normal", [](int, int s) { return s; }},
    {BlendMode::Darken, "darken", [](int b, int s) { return std::min(b, s); }},
    {BlendMode::Multiply, "multiply", [](int b, int s) { return RoundHalfUp(U(b) * U(s)); }},
    {BlendMode::ColorBurn, "color burn", [](int b, int s) { return Burn(b, 2.0 * s); }},
    {BlendMode::LinearBurn, "linear burn",
     [](int b, int s) { return RoundHalfUp(std::max(0.0, U(b) + U(s) - 1)); }},
    {BlendMode::Lighten, "lighten", [](int b, int s) { return std::max(b, s); }},
    {BlendMode::Screen, "screen",
     [](int b, int s) { return RoundHalfUp(U(b) + U(s) - U(b) * U(s)); }},
    {BlendMode::ColorDodge, "color dodge", [](int b, int s) { return Dodge(b, 2.0 * (255 - s)); }},
    {BlendMode::LinearDodge, "linear dodge",
     [](int b, int s) { return RoundHalfUp(std::min(1.0, U(b) + U(s))); }},
    {BlendMode::Overlay, "overlay",
     [](int b, int s) { return RoundHalfUp(HardLightUnit(U(s), U(b))); }},
    {BlendMode::SoftLight, "soft light",
     [](int b8, int s8) {
       const double b = U(b8), s = U(s8);
       if (s <= 0.5) return RoundHalfUp(b - (1 - 2 * s) * b * (1 - b));
       const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
       return RoundHalfUp(b + (2 * s - 1) * (d - b));
     }},
    {BlendMode::HardLight, "hard light",
     [](int b, int s) { return RoundHalfUp(HardLightUnit(U(b), U(s))); }},
    {BlendMode::VividLight, "vivid light",
     [](int b, int s) { return s <= 127 ? Burn(b, 4.0 * s) : Dodge(b, 2.0 * (510 - 2 * s)); }},
    {BlendMode::LinearLight, "linear light",
     [](int b, int s) { return RoundHalfUp(std::clamp(U(b) + 2 * U(s) - 1, 0.0, 1.0)); }},
    {BlendMode::PinLight, "pin light",
     [](int b, int s) {
       return RoundHalfUp(U(s) <= 0.5 ? std::min(U(b), 2 * U(s)) : std::max(U(b), 2 * U(s) - 1));
     }},
    {BlendMode::HardMix, "hard mix",
     [](int b, int s) { return U(b) + U(s) >= 1 - 1e-9 ? 255 : 0; }},
    {BlendMode::Difference, "difference",
     [](int b, int s) { return RoundHalfUp(std::fabs(U(b) - U(s))); }},
    {BlendMode::Exclusion, "exclusion",
     [](int b, int s) { return RoundHalfUp(U(b) + U(s) - 2 * U(b) * U(s)); }},
    {BlendMode::Subtract, "subtract",
     [](int b, int s) { return RoundHalfUp(std::max(0.0, U(b) - U(s))); }},
    {BlendMode::Divide, "divide",
     [](int b, int s) {
       if (s == 0) return b == 0 ? 0 : 255;
       return static_cast<int>(std::min(255.0, std::floor(b * 255.0 / s + 0.5)));
     }},
};

TEST(BlendModesTest, SeparableModesFollowTheirFormulasForEveryPair) {
  for (const auto& m : kSeparable) {
    int mismatches = 0;
    for (int b = 0; b <= 255; ++b) {
      for (int s = 0; s <= 255; ++s) {
        const int want = m.reference(b, s);
        const int got = canvas::BlendComponentInMode(m.mode, b, s);
        if (got != want && mismatches++ < 3) {
          ADD_FAILURE() << m.name << ": b " << b << ", s " << s << " gives " << got
                        << " instead of " << want;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << m.name;
  }
}

// Worked by hand, so that a reference that is wrong in the same way as the code shows.
TEST(BlendModesTest, WorkedSeparableValues) {
  const struct {
    BlendMode mode;
    int b, s, want;
  } cases[] = {
      {BlendMode::Multiply, 255, 255, 255},    {BlendMode::Multiply, 128, 128, 64},
      {BlendMode::Multiply, 0, 255, 0},        {BlendMode::Screen, 0, 0, 0},
      {BlendMode::Screen, 128, 128, 192},      {BlendMode::Screen, 255, 0, 255},
      {BlendMode::ColorBurn, 255, 0, 255},     {BlendMode::ColorBurn, 0, 255, 0},
      {BlendMode::ColorBurn, 200, 100, 115},   {BlendMode::ColorDodge, 0, 255, 0},
      {BlendMode::ColorDodge, 100, 255, 255},  {BlendMode::ColorDodge, 100, 100, 165},
      {BlendMode::Overlay, 100, 200, 157},     {BlendMode::HardLight, 200, 100, 157},
      {BlendMode::SoftLight, 128, 255, 181},   {BlendMode::SoftLight, 128, 0, 64},
      {BlendMode::VividLight, 128, 0, 0},      {BlendMode::VividLight, 128, 255, 255},
      {BlendMode::LinearLight, 100, 200, 245}, {BlendMode::PinLight, 100, 20, 40},
      {BlendMode::PinLight, 100, 200, 145},    {BlendMode::HardMix, 100, 155, 255},
      {BlendMode::HardMix, 100, 154, 0},       {BlendMode::Difference, 10, 250, 240},
      {BlendMode::Exclusion, 255, 255, 0},     {BlendMode::Exclusion, 128, 128, 127},
      {BlendMode::Subtract, 10, 250, 0},       {BlendMode::Divide, 100, 200, 128},
      {BlendMode::Divide, 1, 0, 255},          {BlendMode::LinearBurn, 100, 100, 0},
      {BlendMode::LinearDodge, 200, 100, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canvas::BlendComponentInMode(c.mode, c.b, c.s), c.want)
        << static_cast<int>(c.mode) << ": " << c.b << ", " << c.s;
  }
}

// The modes on whole colours, after W3C, on 0..1.
struct Unit {
  double r, g, b;
};

double Lum(Unit c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

Unit Clip(Unit c) {
  const double l = Lum(c);
  const double n = std::min({c.r, c.g, c.b});
  const double x = std::max({c.r, c.g, c.b});
  auto low = [&](double v) { return n < 0 ? l + (v - l) * l / (l - n) : v; };
  c = {low(c.r), low(c.g), low(c.b)};
  auto high = [&](double v) { return x > 1 ? l + (v - l) * (1 - l) / (x - l) : v; };
  return {high(c.r), high(c.g), high(c.b)};
}

Unit WithLum(Unit c, double l) {
  const double d = l - Lum(c);
  return Clip({c.r + d, c.g + d, c.b + d});
}

double Sat(Unit c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

Unit WithSat(Unit c, double s) {
  const double hi = std::max({c.r, c.g, c.b});
  const double lo = std::min({c.r, c.g, c.b});
  if (hi == lo) return {0, 0, 0};
  auto scale = [&](double v) { return (v - lo) * s / (hi - lo); };
  return {scale(c.r), scale(c.g), scale(c.b)};
}

Unit ToUnit(Components c) {
  return {U(c.red), U(c.green), U(c.blue)};
}

int Luma(Components c) {
  return 30 * c.red + 59 * c.green + 11 * c.blue;
}

// The reference's result before rounding, on 0..255.
Unit WholeReference(BlendMode mode, Components b, Components s) {
  auto scaled = [](Unit c) { return Unit{c.r * 255, c.g * 255, c.b * 255}; };
  auto as = [](Components c) {
    return Unit{static_cast<double>(c.red), static_cast<double>(c.green),
                static_cast<double>(c.blue)};
  };
  switch (mode) {
    case BlendMode::DarkerColor:
      return as(Luma(s) <= Luma(b) ? s : b);
    case BlendMode::LighterColor:
      return as(Luma(s) >= Luma(b) ? s : b);
    case BlendMode::Hue:
      return scaled(WithLum(WithSat(ToUnit(s), Sat(ToUnit(b))), Lum(ToUnit(b))));
    case BlendMode::Saturation:
      return scaled(WithLum(WithSat(ToUnit(b), Sat(ToUnit(s))), Lum(ToUnit(b))));
    case BlendMode::Color:
      return scaled(WithLum(ToUnit(s), Lum(ToUnit(b))));
    default:  // luminosity
      return scaled(WithLum(ToUnit(b), Lum(ToUnit(s))));
  }
}

// Rounded to the nearest integer: within a half of the exact value (a result that the
// reference finds a hair from a half may go either way).
bool Rounds(int16_t got, double exact) {
  return std::fabs(got - std::clamp(exact, 0.0, 255.0)) <= 0.5 + 1e-6;
}

bool Same(Components a, Components b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(BlendModesTest, WholeColourModesFollowTheirFormulas) {
  std::vector<Components> colours;
  for (int16_t r : {0, 1, 77, 128, 200, 254, 255}) {
    for (int16_t g : {0, 64, 129, 255}) {
      for (int16_t b : {0, 30, 128, 255})
        colours.push_back({r, g, b});
    }
  }
  for (BlendMode mode : {BlendMode::DarkerColor, BlendMode::LighterColor, BlendMode::Hue,
                         BlendMode::Saturation, BlendMode::Color, BlendMode::Luminosity}) {
    int mismatches = 0;
    for (const Components& b : colours) {
      for (const Components& s : colours) {
        const Unit want = WholeReference(mode, b, s);
        const Components got = canvas::MixColours(mode, b, s);
        const bool rounds =
            Rounds(got.red, want.r) && Rounds(got.green, want.g) && Rounds(got.blue, want.b);
        if (!rounds && mismatches++ < 3) {
          ADD_FAILURE() << static_cast<int>(mode) << ": (" << b.red << "," << b.green << ","
                        << b.blue << ") under (" << s.red << "," << s.green << "," << s.blue
                        << ") gives (" << got.red << "," << got.green << "," << got.blue << ")";
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << static_cast<int>(mode);
  }
  // Worked by hand: red given a mid-gray surface's luminance: (306.5, 51.5, 51.5) clipped to
  // 255 at the top, green and blue 128 - 76.5 * 127 / 178.5.
  const Components colour = canvas::MixColours(BlendMode::Color, {128, 128, 128}, {255, 0, 0});
  EXPECT_TRUE(Same(colour, {255, 74, 74}));
  // Gray has no hue or saturation to give: the surface's luminance on gray.
  EXPECT_TRUE(Same(canvas::MixColours(BlendMode::Hue, {10, 200, 30}, {90, 90, 90}),
                   canvas::MixColours(BlendMode::Saturation, {10, 200, 30}, {90, 90, 90})));
  EXPECT_TRUE(
      Same(canvas::MixColours(BlendMode::Luminosity, {0, 0, 0}, {255, 255, 255}), {255, 255, 255}));
}

// Every mode's result is laid over the surface pixel by the blend arithmetic; normal is that
// arithmetic itself, pixel for pixel.
TEST(BlendModesTest, ResultIsBlendedOverThePixelWithItsAlpha) {
  const int16_t values[] = {0, 1, 100, 127, 128, 200, 254, 255};
  for (int mode = 0; mode < canvas::kBlendModeCount; ++mode) {
    for (int16_t under : values) {
      for (int16_t over : values) {
        for (int16_t alpha : {0, 1, 128, 254, 255}) {
          canvas::Surface moded = canvas::Surface::Fixed(1, 1, canvas::Rgb(under, 255 - under, 9));
          canvas::Surface plain = canvas::Surface::Fixed(1, 1, canvas::Rgb(under, 255 - under, 9));
          const auto m = static_cast<BlendMode>(mode);
          canvas::BlendPixelInMode(canvas::Dc(moded), 0, 0, m, over, 77, 255 - over, alpha);
          const Components mixed =
              canvas::MixColours(m, {under, static_cast<int16_t>(255 - under), 9},
                                 {over, 77, static_cast<int16_t>(255 - over)});
          canvas::BlendPixel(canvas::Dc(plain), 0, 0, mixed.red, mixed.green, mixed.blue, alpha);
          ASSERT_EQ(moded.Get(0, 0), plain.Get(0, 0)) << mode << " " << under << " " << over;
        }
      }
    }
  }
  canvas::Surface normal = canvas::Surface::Fixed(1, 1, canvas::Rgb(0, 0, 0));
  canvas::BlendPixelInMode(canvas::Dc(normal), 0, 0, BlendMode::Normal, 255, 255, 255, 255);
  EXPECT_EQ(normal.Get(0, 0), canvas::Rgb(254, 254, 254));
}

}  // namespace
