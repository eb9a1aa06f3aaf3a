/*
 * Turns planes of samples into surface pixels. Paint picks one loop from the rule's write mode,
 * the opacity and the alphaTimesOpacity flag, and PaintRuns or PaintRows walks the visible rows
 * with it. Opaque gray, plain indexed and opaque RGB pictures without alpha are written a run at a
 * time without reading the surface back; the rest are blended pixel by pixel. PaintPicture chooses
 * between compiled copies of this same code, so a change in Paint reaches each of them.
 */
#include "psd/PaintPicture.h"

#include <algorithm>
#include <array>

#include "canvas/Blend.h"
#include "psd/Limits.h"
#include "psd/PaintRuns.h"
#include "psd/WideVectors.h"

namespace psd {

namespace {

using canvas::BlendPaletteColor;
using canvas::BlendPixel;
using canvas::ColorRef;
using canvas::Rgb;

using canvas::Surface;

// The colours the index samples name: the palette, or the gray ramp (i, i, i) for a document
// whose colour-mode data is empty.
canvas::ColourTable IndexColours(const Palette& palette) {
  canvas::ColourTable colours{};
  for (uint32_t i = 0; i < 256; ++i) {
    // The palette counts only when it has exactly as many entries as the table. Any other size,
    // not just an empty one, gives the gray ramp.
    colours[i] = palette.size() == colours.size() ? palette[i] : Rgb(i, i, i);
  }
  return colours;
}

// The colour a gray sample names.
canvas::ColourTable GrayRamp() {
  canvas::ColourTable colours{};
  for (uint32_t i = 0; i < 256; ++i)
    colours[i] = Rgb(i, i, i);
  return colours;
}

// A picture whose samples are indexes of the colours, written as they stand: a gray or indexed
// picture painted without blending, whose tiles then hold a byte a pixel.
ZELBRIN_INLINE bool PaintIndexes(DecodeState& state, const Picture& picture, const uint8_t* samples,
                                 const canvas::ColourTable& colours) {
  // The colours must be set before the first run, since the runs carry bare sample values. If they
  // cannot be set, the decode stops with no row painted.
  if (!state.Dc.surface().SetIndexColours(colours)) return state.Stop(Stop::OutOfMemory);
  return PaintRuns<Access::WriteIndexes>(
      state, picture,
      [&](int64_t i, const canvas::IndexRun& at, int32_t x, int32_t /*y*/, int32_t count) {
        // i already includes the columns cut off at the left: with width 10 and originX -3, row 2
        // starts at x 0 with i = 2 * 10 + 3 = 23.
        at.SetIndexes(x, count, samples + i);
      });
}

// The picture painted by its rule. Inlined into each copy of PaintPicture, so that the blending
// loops are compiled for each copy's vectors.
ZELBRIN_INLINE bool Paint(DecodeState& state, const PixelRule& rule, const Picture& picture) {
  const uint8_t* first = picture.Plane(rule.color[0]);
  const uint8_t* alpha = rule.alpha != kNoPlane ? picture.Plane(rule.alpha) : nullptr;
  const int16_t opacity = picture.opacity;
  // At opacity 128 a sample of 200 gives 128, while a sample of 50 stays 50.
  auto blended = [opacity](uint8_t sample) -> int16_t {
    return std::min<int16_t>(sample, opacity);
  };
  // A rule without an alpha plane goes on to the switch even when the flag is set, and is painted
  // there by the opacity or directly.
  if (picture.alphaTimesOpacity && alpha != nullptr) {
    // round(sample * opacity / 255) in shifts and adds (exact for all samples and opacities).
    auto scaled = [opacity](uint8_t sample) -> int16_t {
      // For sample 100 and opacity 128, t is 12928, t >> 8 is 50, and (12928 + 50) >> 8 is 50, the
      // true quotient being about 50.2.
      const int32_t t = sample * opacity + 128;
      return static_cast<int16_t>((t + (t >> 8)) >> 8);
    };
    const auto colours =
        rule.write == PixelWrite::IndexBlend ? IndexColours(state.Palette) : canvas::ColourTable{};
    // Gray and index rules leave color[1] and color[2] at 0, so for them these point at plane 0
    // and go unread.
    const uint8_t* green = picture.Plane(rule.color[1]);
    const uint8_t* blue = picture.Plane(rule.color[2]);
    if (rule.write == PixelWrite::RgbBlend) {
      return PaintRows<Access::ReadWrite>(
          state, picture, [&](int64_t i, const canvas::PixelRun& at, int32_t x, int32_t y) {
            BlendPixel(at, x, y, first[i], green[i], blue[i], scaled(alpha[i]));
          });
    }
    if (rule.write == PixelWrite::GrayBlend) {
      return PaintRows<Access::ReadWrite>(
          state, picture, [&](int64_t i, const canvas::PixelRun& at, int32_t x, int32_t y) {
            BlendPixel(at, x, y, first[i], first[i], first[i], scaled(alpha[i]));
          });
    }
    return PaintRows<Access::ReadWrite>(
        state, picture, [&](int64_t i, const canvas::PixelRun& at, int32_t x, int32_t y) {
          BlendPaletteColor(at, x, y, colours[first[i]], scaled(alpha[i]));
        });
  }

  switch (rule.write) {
    case PixelWrite::Gray:
      if (opacity == 255) {
        return PaintIndexes(state, picture, first, GrayRamp());
      } else {
        return PaintRows<Access::ReadWrite>(
            state, picture, [&](int64_t i, const canvas::PixelRun& at, int32_t x, int32_t y) {
              BlendPixel(at, x, y, first[i], first[i], first[i], opacity);
            });
      }
    case PixelWrite::GrayBlend:
      return PaintRows<Access::ReadWrite>(
          state, picture, [&](int64_t i, const canvas::PixelRun& at, int32_t x, int32_t y) {
            BlendPixel(at, x, y, first[i], first[i], first[i], blended(alpha[i]));
          });
    case PixelWrite::Index:
      return PaintIndexes(state, picture, first, IndexColours(state.Palette));
    case PixelWrite::IndexBlend: {
      const auto colours = IndexColours(state.Palette);
      return PaintRows<Access::ReadWrite>(
          state, picture, [&](int64_t i, const canvas::PixelRun& at, int32_t x, int32_t y) {
            // The opacity plays no part here: alpha 200 at opacity 100 still blends by 200.
            BlendPaletteColor(at, x, y, colours[first[i]], alpha[i]);
          });
    }
    case PixelWrite::Rgb:
    case PixelWrite::RgbBlend: {
      const uint8_t* green = picture.Plane(rule.color[1]);
      const uint8_t* blue = picture.Plane(rule.color[2]);
      if (rule.write == PixelWrite::RgbBlend) {
        return PaintRows<Access::ReadWrite>(
            state, picture, [&](int64_t i, const canvas::PixelRun& at, int32_t x, int32_t y) {
              BlendPixel(at, x, y, first[i], green[i], blue[i], blended(alpha[i]));
            });
      } else if (opacity == 255) {
        // The result is held so that FinishStreamedRuns is called after the walk even when a
        // missing tile ended it early.
        const bool painted = PaintRuns<Access::WriteRgb>(
            state, picture,
            [&](int64_t i, const canvas::RgbRun& at, int32_t x, int32_t /*y*/, int32_t count) {
              at.SetRgb(x, count, first + i, green + i, blue + i);
            });
        canvas::FinishStreamedRuns();
        return painted;
      } else {
        return PaintRows<Access::ReadWrite>(
            state, picture, [&](int64_t i, const canvas::PixelRun& at, int32_t x, int32_t y) {
              BlendPixel(at, x, y, first[i], green[i], blue[i], opacity);
            });
      }
    }
  }
  // Reached only for a write value outside the enumerators: nothing is painted and the decode goes
  // on.
  return true;
}

#ifdef ZELBRIN_WIDE_VECTORS
// May be entered only once HasWideVectors has returned true, because its loops may use
// instructions that other processors lack.
ZELBRIN_WIDE_TARGET bool PaintWide(DecodeState& state, const PixelRule& rule,
                                   const Picture& picture) {
  return Paint(state, rule, picture);
}
#endif

bool PaintPortable(DecodeState& state, const PixelRule& rule, const Picture& picture) {
  return Paint(state, rule, picture);
}

}  // namespace

bool PaintPicture(DecodeState& state, const PixelRule& rule, const Picture& picture) {
#ifdef ZELBRIN_WIDE_VECTORS
  if (state.Vectors == Vectors::Widest && HasWideVectors()) return PaintWide(state, rule, picture);
#endif
  return PaintPortable(state, rule, picture);
}

}  // namespace psd
