// The composite image: one compression field for all planes, then the planes one after the
// other, painted from the surface's origin.
#include <optional>

#include "psd/Module1.h"
#include "psd/PaintPicture.h"
#include "psd/Planes.h"

namespace psd {

namespace {

std::optional<PixelRule> CompositeRule(int16_t colorMode, int16_t channels) {
  using enum PixelWrite;
  switch (colorMode) {
    case kGrayscale:
      if (channels == 1) return PixelRule{Gray, 1, {0}, kNoPlane};
      if (channels == 2) return PixelRule{GrayBlend, 2, {0}, 1};
      if (channels == 3) return PixelRule{GrayBlend, 3, {0}, 1};  // plane 2 read, not used
      break;
    case kIndexed:
      if (channels == 1) return PixelRule{Index, 1, {0}, kNoPlane};
      if (channels == 2) return PixelRule{IndexBlend, 2, {0}, 1};
      break;
    case kRgb:
      if (channels == 3) return PixelRule{Rgb, 3, {0, 1, 2}, kNoPlane};
      if (channels == 4) return PixelRule{RgbBlend, 4, {0, 1, 2}, 3};
      break;
  }
  return std::nullopt;
}

}  // namespace

void PaintComposite(DecodeState& state) {
  const std::optional<PixelRule> rule = CompositeRule(state.ColorMode, state.Channels);
  if (!rule || state.Width == 0 || state.Height == 0) return;

  const int32_t compression = state.Doc.ReadWord();
  const int64_t rows = int64_t{rule->planeCount} * state.Height;
  if (state.Stopped() || !PlanesFit(state.Doc, compression, state.Width, rows)) return;

  PlaneSet planes;
  if (!AllocatePicture(state, planes, rule->planeCount, state.Width, state.Height)) return;
  ReadRows(state, compression, planes.Plane(0), state.Width, rows);
  if (state.Stopped()) return;

  PaintPicture(state, *rule, Picture{&planes, state.Width, state.Height, 0, 0, 255});
}

}  // namespace psd
