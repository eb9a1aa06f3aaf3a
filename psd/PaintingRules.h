// Which planes a picture has and how its pixels are written follow from the colour mode and the
// channel count alone. The composite image and the layers have rules of their own for the same
// pairs; both stand here side by side. A pair without a rule paints nothing (the composite) or is
// passed over by its channel lengths (a layer).
#pragma once

#include <cstdint>
#include <optional>

#include "psd/DecodeState.h"
#include "psd/Limits.h"
#include "psd/PaintPicture.h"

namespace psd {

struct PaintingRules {
  int16_t colorMode;
  int16_t channels;
  std::optional<PixelRule> composite;
  std::optional<PixelRule> layer;
};

// PixelRule: how a pixel is written, the number of planes read, the planes of the colour samples,
// and the plane of the alpha.
inline constexpr PaintingRules kPaintingRules[] = {
    // The composite's extra channels follow its colour planes; a layer's alpha comes first (and a
    // 3-channel gray or 5-channel RGB layer reads a first plane it does not use, with its alpha
    // last).
    {kGrayscale, 1, PixelRule{PixelWrite::Gray, 1, {0}, kNoPlane},
     PixelRule{PixelWrite::Gray, 1, {0}, kNoPlane}},
    {kGrayscale, 2, PixelRule{PixelWrite::GrayBlend, 2, {0}, 1},
     PixelRule{PixelWrite::GrayBlend, 2, {1}, 0}},
    {kGrayscale, 3, PixelRule{PixelWrite::GrayBlend, 3, {0}, 1},  // the third plane not used
     PixelRule{PixelWrite::GrayBlend, 3, {1}, 2}},
    {kIndexed, 1, PixelRule{PixelWrite::Index, 1, {0}, kNoPlane},
     PixelRule{PixelWrite::Index, 1, {0}, kNoPlane}},
    {kIndexed, 2, PixelRule{PixelWrite::IndexBlend, 2, {0}, 1},
     PixelRule{PixelWrite::IndexBlend, 2, {0}, 1}},
    {kRgb, 3, PixelRule{PixelWrite::Rgb, 3, {0, 1, 2}, kNoPlane},
     PixelRule{PixelWrite::Rgb, 3, {0, 1, 2}, kNoPlane}},
    {kRgb, 4, PixelRule{PixelWrite::RgbBlend, 4, {0, 1, 2}, 3},
     PixelRule{PixelWrite::RgbBlend, 4, {1, 2, 3}, 0}},
    {kRgb, 5, std::nullopt, PixelRule{PixelWrite::RgbBlend, 5, {1, 2, 3}, 4}},
};

constexpr bool FitsMaxPlanes() {
  for (const PaintingRules& rules : kPaintingRules) {
    if ((rules.composite && rules.composite->planeCount > kMaxPlanes) ||
        (rules.layer && rules.layer->planeCount > kMaxPlanes)) {
      return false;
    }
  }
  return true;
}
static_assert(FitsMaxPlanes(), "a painting rule reads more planes than kMaxPlanes");

constexpr const PaintingRules* FindRules(int16_t colorMode, int16_t channels) {
  for (const PaintingRules& rules : kPaintingRules) {
    if (rules.colorMode == colorMode && rules.channels == channels) return &rules;
  }
  return nullptr;
}

constexpr std::optional<PixelRule> CompositeRule(int16_t colorMode, int16_t channels) {
  const PaintingRules* rules = FindRules(colorMode, channels);
  return rules != nullptr ? rules->composite : std::nullopt;
}

constexpr std::optional<PixelRule> LayerRule(int16_t colorMode, int16_t channels) {
  const PaintingRules* rules = FindRules(colorMode, channels);
  return rules != nullptr ? rules->layer : std::nullopt;
}

}  // namespace psd
