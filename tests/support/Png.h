// Reads an 8-bit gray, RGB, palette or RGBA PNG (not interlaced, any of the five row filters) into
// 0x00BBGGRR colours, for comparing pictures in tests. Over zlib alone, so that the tests read
// pictures the same way wherever they run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace psdtest {

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int colourType = -1;           // the PNG's: 0 gray, 2 RGB, 3 palette, 6 RGBA
  std::vector<uint32_t> pixels;  // 0x00BBGGRR, row-major
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// False when the file is missing, is not a PNG of that kind, or is damaged (a chunk's CRC, the
// compressed rows, or their length).
bool ReadPng(const std::string& path, Picture& out);

}  // namespace psdtest
