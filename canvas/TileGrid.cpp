/*
 * Sizes the tile index once, from the limits and not the extent, so growing the extent never moves
 * a slot.
 */
#include "canvas/TileGrid.h"

#include <algorithm>

namespace canvas {

namespace {

int32_t ClampSide(int32_t side) {
  return std::clamp(side, 0, TileGrid::kMaxSide);
}

// Rounds up, so a partly covered tile counts: 513 pixels at side 512 give 2, and 0 pixels give 0.
size_t TilesFor(uint32_t pixels, int32_t tileSide) {
  return (static_cast<size_t>(pixels) + tileSide - 1) / tileSide;
}

}  // namespace

TileGrid::TileGrid(int32_t width, int32_t height, bool growing)
    : growing_(growing), initialWidth_(ClampSide(width)), initialHeight_(ClampSide(height)) {
  limitWidth_ = growing ? kMaxSide : initialWidth_;
  limitHeight_ = growing ? kMaxSide : initialHeight_;
  extentWidth_ = initialWidth_;
  extentHeight_ = initialHeight_;
  tilesAcross_ = TilesFor(limitWidth_, kTileWidth);
  tileRows_ = TilesFor(limitHeight_, kTileHeight);
  // A growing grid gets 64 x 4096 slots whatever its initial size.
  slots_ = ZeroedArray<TileSlot>(tilesAcross_ * tileRows_);
}

void TileGrid::EnsureExtent(int32_t width, int32_t height) {
  if (!growing_) return;
  extentWidth_ = std::max(extentWidth_, ClampSide(width));
  extentHeight_ = std::max(extentHeight_, ClampSide(height));
}

}  // namespace canvas
