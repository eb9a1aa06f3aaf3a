// How a surface stores its pixels, and the one conversion of stored pixels to the display's
// 32-bit pixels. A surface holds all its tiles in one format at a time (Surface.h says when it
// changes):
//  - Index: one byte a pixel, naming one of the surface's 256 index colours (a gray or indexed
//    picture painted without blending);
//  - Rgb: three bytes a pixel, red, green, blue (an opaque RGB picture);
//  - Colour: four bytes a pixel, the display pixel itself (whatever is blended or set).
// A display pixel is 0xFFBBGGRR: bytes R, G, B and an opaque 255 in memory, a ready RGBA picture
// for Qt and, with masks, for GDI; the ColorRef of a pixel is its low 24 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "canvas/ColorRef.h"

namespace canvas {

enum class PixelFormat : uint8_t { Index, Rgb, Colour };

constexpr size_t BytesPerPixel(PixelFormat format) {
  return format == PixelFormat::Index ? 1 : format == PixelFormat::Rgb ? 3 : 4;
}

// 256 colours, as index samples name them.
using ColourTable = std::array<ColorRef, 256>;
// The same as display pixels, for the conversion.
using DisplayColours = std::array<uint32_t, 256>;

inline constexpr uint32_t kOpaque = 0xFF000000u;

constexpr uint32_t DisplayPixel(ColorRef colour) {
  return (colour & 0x00FFFFFFu) | kOpaque;
}

// The display pixel of stored pixel i.
inline uint32_t DisplayPixelAt(PixelFormat format, const uint8_t* stored, size_t i,
                               const uint32_t* colours) {
  switch (format) {
    case PixelFormat::Index:
      return colours[stored[i]];
    case PixelFormat::Rgb:
      return Rgb(stored[3 * i], stored[3 * i + 1], stored[3 * i + 2]) | kOpaque;
    case PixelFormat::Colour:
      break;
  }
  return reinterpret_cast<const uint32_t*>(stored)[i];
}

// count stored pixels from `stored` on as display pixels to out; colours serve Index.
void ToDisplay(PixelFormat format, const uint8_t* stored, size_t count, const uint32_t* colours,
               uint32_t* out);

// count pixels of one colour stored from `stored` on: in Index as `index`, else as `pixel`.
void FillStored(PixelFormat format, uint8_t* stored, size_t count, uint32_t pixel, uint8_t index);

}  // namespace canvas
