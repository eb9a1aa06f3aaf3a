// A consumer told of the pixels opaque RGB runs write, as they are written, from the planes still
// in the cache: a reduced copy can sum them there instead of reading the picture back from
// memory. The surface calls it only for a run that writes a row its tile did not hold (every pixel
// of it read as the background before); every other write marks its tile with
// Surface::kReadBackMark, for the consumer to read that tile back.
#pragma once

#include <cstdint>

namespace canvas {

class WriteObserver {
 public:
  // Pixels x to x + count - 1 of row y (one tile's) took the colours Rgb(red[k], green[k],
  // blue[k]). firstInTile: the tile held no other row before this run, so all its other pixels
  // read as the background.
  virtual void RgbWritten(int32_t x, int32_t y, int32_t count, const uint8_t* red,
                          const uint8_t* green, const uint8_t* blue, bool firstInTile) = 0;

 protected:
  ~WriteObserver() = default;
};

}  // namespace canvas
