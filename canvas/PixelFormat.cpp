/*
 * Converts stored pixels to display pixels and fills stored memory with one colour, choosing the
 * format once a call so that no pixel loop tests it.
 */
#include "canvas/PixelFormat.h"

#include <algorithm>
#include <cstring>

#include "canvas/DisplayPixels.h"

namespace canvas {

void ToDisplay(PixelFormat format, const uint8_t* stored, size_t count, const uint32_t* colours,
               uint32_t* out) {
  switch (format) {
    case PixelFormat::Index:
      for (size_t i = 0; i < count; ++i)
        out[i] = colours[stored[i]];
      return;
    case PixelFormat::Rgb:
      RgbToDisplay(stored, count, out);
      return;
    case PixelFormat::Colour:
      // A Colour pixel already is a display pixel, so the bytes are copied as they are; out must
      // not overlap stored.
      std::memcpy(out, stored, count * sizeof(uint32_t));
      return;
  }
}

void FillStored(PixelFormat format, uint8_t* stored, size_t count, uint32_t pixel, uint8_t index) {
  switch (format) {
    case PixelFormat::Index:
      // An index pixel is one byte, so pixel goes unused here.
      std::fill_n(stored, count, index);
      return;
    case PixelFormat::Rgb:
      for (size_t i = 0; i < count; ++i, stored += 3) {
        stored[0] = RedOf(pixel);
        stored[1] = GreenOf(pixel);
        stored[2] = BlueOf(pixel);
      }
      return;
    case PixelFormat::Colour:
      std::fill_n(reinterpret_cast<uint32_t*>(stored), count, pixel);
      return;
  }
}

}  // namespace canvas
