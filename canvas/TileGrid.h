// The surface's pixels in tiles: where a pixel's tile lies in the index and where the pixel lies in
// its tile, the addressable area and the extent, and for every tile its memory and which of its
// pixels hold painted values. Two kinds of grid:
//  - fixed: exactly W x H pixels, and the extent is that;
//  - growing: an extent that starts at a given size and grows right and down to hold every pixel
//    written at non-negative coordinates, up to kMaxSide on each side, which is the addressable
//    area.
// The index is sized for the whole addressable area, in memory the system backs only where it is
// written (ZeroedArray), so a new process pays for the part the picture uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "canvas/ZeroedArray.h"

namespace canvas {

// One tile: nullptr, or memory of kTilePixels pixels in the surface's format. Row r of it holds
// painted values in columns first to end - 1 (counted within the tile) when bit r of rows is set;
// every other pixel of the tile reads as the background. So a picture that covers only part of a
// tile needs no background written around it, which is what lets an index tile hold the edge of
// a picture whose background is none of its colours.
struct TileSlot {
  uint8_t* pixels;
  uint32_t rows;
  uint16_t first;
  uint16_t end;
};

class TileGrid {
 public:
  // Wide and low tiles: a one-row layer across the surface then takes tiles of 8 rows, and a
  // one-column layer down it tiles of 512 columns, so that no small file can make the surface hold
  // more than about 2 KiB of tiles per byte of the file, however it lays out its layers.
  static constexpr int32_t kTileWidth = 512;
  static constexpr int32_t kTileHeight = 8;
  static constexpr int32_t kTilePixels = kTileWidth * kTileHeight;
  // The largest side of any surface, growing or fixed.
  static constexpr int32_t kMaxSide = 32768;
  static_assert(kTileHeight <= 32, "a tile's rows are the bits of a 32-bit mask");
  static constexpr uint32_t kAllRows =
      kTileHeight == 32 ? 0xFFFFFFFFu : (uint32_t{1} << kTileHeight) - 1;

  TileGrid(int32_t width, int32_t height, bool growing);

  bool IsGrowing() const { return growing_; }
  int32_t Width() const { return extentWidth_; }
  int32_t Height() const { return extentHeight_; }
  int32_t LimitWidth() const { return static_cast<int32_t>(limitWidth_); }
  int32_t LimitHeight() const { return static_cast<int32_t>(limitHeight_); }
  size_t TilesAcross() const { return tilesAcross_; }
  size_t TileRows() const { return tileRows_; }
  size_t TileCount() const { return slots_.size(); }

  bool Inside(int32_t x, int32_t y) const {
    return static_cast<uint32_t>(x) < limitWidth_ && static_cast<uint32_t>(y) < limitHeight_;
  }
  size_t TileIndex(int32_t x, int32_t y) const {
    return static_cast<size_t>(y / kTileHeight) * tilesAcross_ +
           static_cast<size_t>(x / kTileWidth);
  }
  static size_t PixelIndex(int32_t x, int32_t y) {
    return static_cast<size_t>(y % kTileHeight) * kTileWidth + static_cast<size_t>(x % kTileWidth);
  }
  static uint32_t RowBit(int32_t y) { return uint32_t{1} << (y % kTileHeight); }
  static bool Holds(const TileSlot& slot, int32_t x, int32_t y) {
    const auto column = static_cast<uint32_t>(x % kTileWidth);
    return (slot.rows & RowBit(y)) != 0 && column >= slot.first && column < slot.end;
  }
  static bool Whole(const TileSlot& slot) {
    return slot.rows == kAllRows && slot.first == 0 && slot.end == kTileWidth;
  }
  // The tiles of every row of tiles the extent reaches, the first ones of the index: every tile
  // that holds memory is among them, since a write that takes a tile widens the extent to it.
  size_t TilesInExtentRows() const {
    return (static_cast<size_t>(extentHeight_) + kTileHeight - 1) / kTileHeight * tilesAcross_;
  }

  TileSlot& operator[](size_t t) { return slots_[t]; }
  const TileSlot& operator[](size_t t) const { return slots_[t]; }

  // The extent grows to hold columns up to end - 1 of row y.
  void Widen(int32_t end, int32_t y) {
    if (end > extentWidth_) extentWidth_ = end;
    if (y >= extentHeight_) extentHeight_ = y + 1;
  }
  // A growing grid's extent is widened to at least width x height (within the cap).
  void EnsureExtent(int32_t width, int32_t height);
  // Back to the initial extent.
  void ResetExtent() {
    extentWidth_ = initialWidth_;
    extentHeight_ = initialHeight_;
  }

 private:
  bool growing_ = false;
  uint32_t limitWidth_ = 0;
  uint32_t limitHeight_ = 0;
  int32_t initialWidth_ = 0;
  int32_t initialHeight_ = 0;
  int32_t extentWidth_ = 0;
  int32_t extentHeight_ = 0;
  size_t tileRows_ = 0;
  size_t tilesAcross_ = 0;
  ZeroedArray<TileSlot> slots_;
};

}  // namespace canvas
