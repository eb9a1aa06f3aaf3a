// Turning a picture's planes into pixels: the composite image, or one layer.
//
// Takes: planes already read (a whole picture, or a band of its rows), the rule that says which
// plane holds which sample and how a pixel is written, and where the picture's top-left pixel
// lands. Leaves: every pixel of those rows handed to the surface, and the target refreshed and its
// events pumped after the picture's rows 0, 32, 64, ...
// Pixels that fall outside the surface are dropped there; the loops do not visit them.
#pragma once

#include <array>
#include <cstdint>

#include "psd/DecodeState.h"
#include "psd/Limits.h"
#include "psd/Planes.h"

namespace psd {

enum class PixelWrite {
  Gray,        // (g, g, g), written directly at opacity 255, else blended by the opacity
  GrayBlend,   // (g, g, g), blended by the smaller of the alpha sample and the opacity
  Index,       // the palette colour, written directly
  IndexBlend,  // the palette colour, blended by the alpha sample
  Rgb,         // (r, g, b), written directly at opacity 255, else blended by the opacity
  RgbBlend,    // (r, g, b), blended by the smaller of the alpha sample and the opacity
};

inline constexpr int kNoPlane = -1;

// How one picture's pixels are made from its planes; psd/PaintingRules.h says which rule a
// picture has.
struct PixelRule {
  PixelWrite write;
  int planeCount;
  // The planes of the colour samples (gray or index in the first), and of the alpha.
  int color[3];
  int alpha;
};

// The planes hold `height` rows of the picture from its row firstRow on: the whole picture, or a
// band of it, whose rows land firstRow rows below the origin and count from the picture's first
// row for the refresh cadence.
struct Picture {
  // The planes whole; null for a band, whose planes' rows begin at bandPlanes.
  const PlaneSet* planes;
  int32_t width;
  int32_t height;
  int32_t originX;
  int32_t originY;
  uint8_t opacity;
  int32_t firstRow = 0;
  // The rules with an alpha plane blend by the alpha sample times the opacity, each a fraction of
  // 255, rounded to the nearest integer (the layers' settings), in place of the smaller of the two
  // (Plain Layers; the indexed rule takes the sample alone).
  bool alphaTimesOpacity = false;
  std::array<const uint8_t*, kMaxPlanes> bandPlanes{};

  // Plane k's first sample; null for kNoPlane.
  const uint8_t* Plane(int k) const {
    if (k < 0) return nullptr;
    return planes != nullptr ? planes->Plane(k) : bandPlanes[static_cast<size_t>(k)];
  }
};

// With the copy for 32-byte vectors where the processor has them and the state's Vectors allow
// it. Returns false when the decode has stopped (a tile that could not be had ends the picture
// with its row).
[[nodiscard]] bool PaintPicture(DecodeState& state, const PixelRule& rule, const Picture& picture);

}  // namespace psd
