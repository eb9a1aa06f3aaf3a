// Consecutive pixels of one row inside one tile, from column x0 to end - 1, handed out by the
// surface ready to be written: their tile exists and the extent already covers them, on the
// promise that every one of them is written before the surface is used otherwise. Within a run,
// writing or reading a pixel is a pointer step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "canvas/ColorRef.h"
#include "canvas/PixelFormat.h"
#include "canvas/PlanePacking.h"
#include "canvas/WriteObserver.h"

namespace canvas {

// Display pixels, read and written one at a time: for a blend.
class PixelRun {
 public:
  PixelRun(uint32_t* pixels, int32_t x0, int32_t end) : pixels_(pixels), x0_(x0), end_(end) {}
  int32_t Begin() const { return x0_; }
  int32_t End() const { return end_; }
  void Set(int32_t x, ColorRef colour) const { pixels_[x - x0_] = colour | kOpaque; }
  ColorRef Get(int32_t x) const { return pixels_[x - x0_] & 0x00FFFFFFu; }

 private:
  uint32_t* pixels_;
  int32_t x0_;
  int32_t end_;
};

// Pixels written by index colour: for a gray or indexed picture. On an index surface the indexes
// are stored as they are; on a colour surface, looked up.
class IndexRun {
 public:
  IndexRun(uint8_t* indexes, uint32_t* pixels, const uint32_t* colours, int32_t x0, int32_t end)
      : indexes_(indexes), pixels_(pixels), colours_(colours), x0_(x0), end_(end) {}
  int32_t Begin() const { return x0_; }
  int32_t End() const { return end_; }
  // Pixels x to x + count - 1 take the colours indexes[0] to indexes[count - 1] name.
  void SetIndexes(int32_t x, int32_t count, const uint8_t* indexes) const {
    const auto offset = static_cast<size_t>(x - x0_);
    if (indexes_ != nullptr) {
      std::memcpy(indexes_ + offset, indexes, static_cast<size_t>(count));
      return;
    }
    for (int32_t k = 0; k < count; ++k)
      pixels_[offset + static_cast<size_t>(k)] = colours_[indexes[k]];
  }

 private:
  uint8_t* indexes_;         // the run's first pixel on an index surface, or nullptr
  uint32_t* pixels_;         // else on a colour surface
  const uint32_t* colours_;  // the index colours as display pixels
  int32_t x0_;
  int32_t end_;
};

// Pixels written from three planes: for an opaque RGB picture. On an RGB surface a pixel takes
// three bytes; on a colour surface, four. The stores bypass the cache unless the surface asked
// for cached ones (PlanePacking.h): before another thread reads the pixels, FinishStreamedRuns.
class RgbRun {
 public:
  RgbRun(uint8_t* bytes, uint32_t* pixels, int32_t x0, int32_t end, bool streamed = true)
      : bytes_(bytes), pixels_(pixels), x0_(x0), end_(end), streamed_(streamed) {}
  // The same, telling observer of every pixel written, on row y.
  RgbRun(uint8_t* bytes, uint32_t* pixels, int32_t x0, int32_t end, bool streamed,
         WriteObserver* observer, int32_t y, bool firstInTile)
      : bytes_(bytes),
        pixels_(pixels),
        x0_(x0),
        end_(end),
        streamed_(streamed),
        observer_(observer),
        y_(y),
        firstInTile_(firstInTile) {}
  int32_t Begin() const { return x0_; }
  int32_t End() const { return end_; }
  // The same as setting pixel x + k to Rgb(red[k], green[k], blue[k]) for k from 0 to count - 1.
  void SetRgb(int32_t x, int32_t count, const uint8_t* red, const uint8_t* green,
              const uint8_t* blue) const {
    // The observer first: the planes it reads stay in the cache for the packing.
    if (observer_ != nullptr) {
      observer_->RgbWritten(x, y_, count, red, green, blue, firstInTile_);
      // The rest of the run goes to the same tile the first part already holds.
      firstInTile_ = false;
    }
    const auto offset = static_cast<size_t>(x - x0_);
    if (bytes_ != nullptr) {
      PackRgbBytes(bytes_ + 3 * offset, count, red, green, blue, streamed_);
    } else {
      PackDisplayPixels(pixels_ + offset, count, red, green, blue, streamed_);
    }
  }

 private:
  uint8_t* bytes_;    // the run's first pixel on an RGB surface, or nullptr
  uint32_t* pixels_;  // else on a colour surface
  int32_t x0_;
  int32_t end_;
  bool streamed_;  // stores that bypass the cache
  WriteObserver* observer_ = nullptr;
  int32_t y_ = 0;
  mutable bool firstInTile_ = false;
};

}  // namespace canvas
