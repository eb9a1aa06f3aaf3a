// ColorRef: the colour value the surface stores and hands back, laid out 0x00BBGGRR.
#pragma once

#include <cstdint>

namespace canvas {

using ColorRef = uint32_t;

// What a read outside the surface yields; it is never written.
inline constexpr ColorRef kInvalidColor = 0xFFFFFFFFu;

// The RGB rule: red + 256 * green + 65536 * blue, for components 0 to 255.
constexpr ColorRef Rgb(uint32_t red, uint32_t green, uint32_t blue) {
  return red | (green << 8) | (blue << 16);
}

constexpr uint8_t RedOf(ColorRef c) {
  return static_cast<uint8_t>(c);
}
constexpr uint8_t GreenOf(ColorRef c) {
  return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t BlueOf(ColorRef c) {
  return static_cast<uint8_t>(c >> 16);
}

}  // namespace canvas
