// The blend's integer rounding against the rule it stands for: delta = d * alpha / 256 in double
// precision, rounded to the nearest integer with ties to even. Checked for every input, not for
// samples: a wrong tie or a wrong floor for negative products shows only at a few points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "canvas/Blend.h"
#include "canvas/Surface.h"

namespace {

// Written out rather than left to the floating-point rounding mode.
int32_t RoundHalfToEven(double q) {
  const double below = std::floor(q);
  const double fraction = q - below;
  if (fraction > 0.5) return static_cast<int32_t>(below) + 1;
  if (fraction < 0.5) return static_cast<int32_t>(below);
  return std::fmod(below, 2.0) == 0.0 ? static_cast<int32_t>(below)
                                      : static_cast<int32_t>(below) + 1;
}

int32_t DoubleRule(int32_t d, int32_t alpha) {
  return RoundHalfToEven(static_cast<double>(d * alpha) / 256.0);
}

TEST(BlendRoundingTest, ReferenceRuleMatchesTheWorkedTies) {
  EXPECT_EQ(RoundHalfToEven(0.5), 0);
  EXPECT_EQ(RoundHalfToEven(1.5), 2);
  EXPECT_EQ(RoundHalfToEven(127.5), 128);
  EXPECT_EQ(RoundHalfToEven(-127.5), -128);
  EXPECT_EQ(RoundHalfToEven(-0.5), 0);
  EXPECT_EQ(RoundHalfToEven(254.00390625), 254);
}

TEST(BlendRoundingTest, DeltaEqualsTheDoubleRuleForEveryDifferenceAndWeight) {
  int mismatches = 0;
  for (int32_t d = -255; d <= 255; ++d) {
    for (int32_t alpha = 0; alpha <= 256; ++alpha) {
      const int32_t expected = DoubleRule(d, alpha);
      const int32_t actual = canvas::BlendDelta(d, alpha);
      if (actual != expected && ++mismatches <= 10) {
        ADD_FAILURE() << "d " << d << " alpha " << alpha << ": " << actual << " != " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Every old value, source and weight through BlendPixel on the surface, red, green and blue
// carrying three different cases in one pixel; the result must be old + the double rule in each.
TEST(BlendRoundingTest, BlendPixelFollowsTheRuleForEveryComponentAndWeight) {
  canvas::Surface surface = canvas::Surface::Fixed(1, 1, 0);
  const canvas::Dc dc(surface);
  int mismatches = 0;
  for (int32_t alpha = 0; alpha <= 255; ++alpha) {
    for (int32_t old = 0; old <= 255; ++old) {
      for (int32_t source = 0; source <= 255; ++source) {
        const int32_t greenOld = 255 - old, blueOld = (old + 85) % 256;
        const int32_t greenSource = (source + 170) % 256, blueSource = 255 - source;
        canvas::SetPixel(dc, 0, 0, canvas::Rgb(old, greenOld, blueOld));
        canvas::BlendPixel(dc, 0, 0, static_cast<int16_t>(source),
                           static_cast<int16_t>(greenSource), static_cast<int16_t>(blueSource),
                           static_cast<int16_t>(alpha));
        const canvas::ColorRef expected =
            canvas::Rgb(old + DoubleRule(source - old, alpha),
                        greenOld + DoubleRule(greenSource - greenOld, alpha),
                        blueOld + DoubleRule(blueSource - blueOld, alpha));
        const canvas::ColorRef actual = canvas::GetPixel(dc, 0, 0);
        if (actual != expected && ++mismatches <= 10) {
          ADD_FAILURE() << "old " << old << " source " << source << " alpha " << alpha << ": "
                        << std::hex << actual << " != " << expected;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
