#include "canvas/Surface.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace canvas {

namespace {

int32_t ClampSide(int32_t side) {
  return std::clamp(side, 0, Surface::kMaxSide);
}

size_t TilesFor(uint32_t pixels, int32_t tileSide) {
  return (static_cast<size_t>(pixels) + tileSide - 1) / tileSide;
}

}  // namespace

Surface::Surface(int32_t width, int32_t height, bool growing, ColorRef background)
    : growing_(growing),
      initialWidth_(ClampSide(width)),
      initialHeight_(ClampSide(height)),
      background_(background & 0x00FFFFFFu) {
  limitWidth_ = growing ? kGrowingCap : initialWidth_;
  limitHeight_ = growing ? kGrowingCap : initialHeight_;
  extentWidth_ = initialWidth_;
  extentHeight_ = initialHeight_;
  tilesAcross_ = TilesFor(limitWidth_, kTileWidth);
  tiles_.resize(tilesAcross_ * TilesFor(limitHeight_, kTileHeight));
  validRows_.resize(tiles_.size());
  marked_.resize(tiles_.size());
  // A new slab is made only when no tile is spare, that is when every tile made so far is in use:
  // so at most one slab's tiles more than the surface has are ever spare, and besides the few small
  // first slabs, every slab holds kSlabTiles.
  spare_.reserve(tiles_.size() + kSlabTiles);
  slabs_.reserve(tiles_.size() / kSlabTiles + kSmallSlabs);
}

Surface Surface::Fixed(int32_t width, int32_t height, ColorRef background) {
  return Surface(width, height, false, background);
}

Surface Surface::Growing(int32_t initialWidth, int32_t initialHeight, ColorRef background) {
  return Surface(initialWidth, initialHeight, true, background);
}

void Surface::Clear() {
  if (tileCount_ != 0) {
    for (size_t t = 0; t < tiles_.size(); ++t) {
      if (tiles_[t] == nullptr) continue;
      spare_.push_back(tiles_[t]);
      tiles_[t] = nullptr;
      validRows_[t] = 0;
      marked_[t] = 1;
    }
    // Handed out from the lowest address up, so that the next picture fills one slab after
    // another and the slabs it leaves untouched can be given back whole.
    std::sort(spare_.begin(), spare_.end(), std::greater<>());
  }
  tileCount_ = 0;
  outOfMemory_ = false;
  extentWidth_ = initialWidth_;
  extentHeight_ = initialHeight_;
}

void Surface::GiveBackSpareTiles() {
  constexpr size_t kTileBytes = kTilePixels * sizeof(uint32_t);
  if (HeldBytes() - TileBytes() <= kKeptTileBytes) return;
  // Slabs in address order, so that a tile's slab is found by a binary search.
  std::sort(slabs_.begin(), slabs_.end(),
            [](const PageMemory& a, const PageMemory& b) { return a.data() < b.data(); });
  auto slabOf = [this](const uint32_t* tile) {
    const auto* byte = reinterpret_cast<const uint8_t*>(tile);
    const auto after = std::upper_bound(
        slabs_.begin(), slabs_.end(), byte,
        [](const uint8_t* at, const PageMemory& slab) { return at < slab.data(); });
    return static_cast<size_t>(after - slabs_.begin()) - 1;
  };
  // Giving back is worth a try, never a failure: without room to count, everything is kept.
  std::unique_ptr<size_t[]> tilesInUse(new (std::nothrow) size_t[slabs_.size()]());
  if (tilesInUse == nullptr) return;
  for (const uint32_t* tile : tiles_) {
    if (tile != nullptr) ++tilesInUse[slabOf(tile)];
  }
  // Slabs that hold no tile in use are kept up to the bound, the others released.
  size_t kept = 0;
  size_t keptSpareBytes = 0;
  std::unique_ptr<bool[]> released(new (std::nothrow) bool[slabs_.size()]());
  if (released == nullptr) return;
  for (size_t i = 0; i < slabs_.size(); ++i) {
    const size_t spareBytes = slabs_[i].size() - tilesInUse[i] * kTileBytes;
    if (tilesInUse[i] == 0 && keptSpareBytes + spareBytes > kKeptTileBytes) {
      released[i] = true;
      continue;
    }
    keptSpareBytes += spareBytes;
  }
  std::erase_if(spare_, [&](const uint32_t* tile) { return released[slabOf(tile)]; });
  for (size_t i = 0; i < slabs_.size(); ++i) {
    if (!released[i]) slabs_[kept++] = std::move(slabs_[i]);
  }
  slabs_.erase(slabs_.begin() + static_cast<std::ptrdiff_t>(kept), slabs_.end());
}

size_t Surface::HeldBytes() const {
  size_t bytes = 0;
  for (const PageMemory& slab : slabs_)
    bytes += slab.size();
  return bytes;
}

void Surface::Clear(ColorRef background) {
  const ColorRef colour = background & 0x00FFFFFFu;
  // A new background changes every tile, painted or not.
  if (colour != background_) std::fill(marked_.begin(), marked_.end(), 1);
  background_ = colour;
  Clear();
}

void Surface::EnsureExtent(int32_t width, int32_t height) {
  if (!growing_) return;
  extentWidth_ = std::max(extentWidth_, ClampSide(width));
  extentHeight_ = std::max(extentHeight_, ClampSide(height));
}

bool Surface::AllocateTile(size_t t) {
  if (spare_.empty()) {
    // Slabs double from a few tiles up to one huge page, so that a small surface stays small.
    const size_t tiles = std::clamp<size_t>(tileCount_, kFirstSlabTiles, kSlabTiles);
    PageMemory slab(tiles * kTilePixels * sizeof(uint32_t));
    if (!slab || slabs_.size() == slabs_.capacity()) {
      outOfMemory_ = true;
      return false;
    }
    auto* first = reinterpret_cast<uint32_t*>(slab.data());
    for (size_t i = tiles; i-- > 0;)
      spare_.push_back(first + i * kTilePixels);
    slabs_.push_back(std::move(slab));
  }
  tiles_[t] = spare_.back();
  spare_.pop_back();
  validRows_[t] = 0;
  ++tileCount_;
  return true;
}

uint32_t* Surface::DroppedRow() {
  alignas(64) static uint32_t row[kTileWidth];
  return row;
}

void Surface::FillRow(size_t t, int32_t y) const {
  std::fill_n(tiles_[t] + static_cast<size_t>(y % kTileHeight) * kTileWidth, kTileWidth,
              background_ | kStoredAlpha);
  validRows_[t] |= RowBit(y);
}

void Surface::TakeMarks(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min<int64_t>(x1, limitWidth_);
  y1 = std::min<int64_t>(y1, limitHeight_);
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t ty = y0 / kTileHeight; ty <= (y1 - 1) / kTileHeight; ++ty) {
    for (int32_t tx = x0 / kTileWidth; tx <= (x1 - 1) / kTileWidth; ++tx)
      marked_[static_cast<size_t>(ty) * tilesAcross_ + static_cast<size_t>(tx)] = 0;
  }
}

void Surface::CopyRow(int32_t y, int32_t x0, int32_t count, ColorRef* out) const {
  for (int32_t x = x0; x < x0 + count;) {
    const int32_t inTile = std::min(kTileWidth - x % kTileWidth, x0 + count - x);
    const uint32_t* row = TileRow(x, y);
    if (row == nullptr) {
      std::fill_n(out, inTile, background_);
    } else {
      for (int32_t i = 0; i < inTile; ++i)
        out[i] = row[i] & 0x00FFFFFFu;
    }
    out += inTile;
    x += inTile;
  }
}

const uint32_t* Surface::TileRow(int32_t x, int32_t y) const {
  if (!Inside(x, y)) return nullptr;
  const size_t t = TileIndex(x, y);
  const uint32_t* tile = tiles_[t];
  if (tile == nullptr) return nullptr;
  // The caller may read the whole tile: every row of it must hold pixels.
  for (uint32_t missing = ~validRows_[t] & kAllRows; missing != 0; missing &= missing - 1) {
    FillRow(t, std::countr_zero(missing));
  }
  return tile + PixelIndex(x, y);
}

namespace {
Surface& EmptySurface() {
  static Surface empty = Surface::Fixed(0, 0, 0);
  return empty;
}
}  // namespace

Dc::Dc() : surface_(&EmptySurface()) {}

void PixelRun::SetRgb(int32_t x, int32_t count, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue) const {
  uint32_t* out = pixels_ + (x - x0_);
  int32_t k = 0;
  auto setOne = [&](int32_t i) {
    out[i] = uint32_t{red[i]} | uint32_t{green[i]} << 8 | uint32_t{blue[i]} << 16 | kStoredAlpha;
  };
#if defined(__SSE2__)
  // Single pixels up to a 16-byte boundary, then 16 pixels a step: (r, g) and (b, 255) byte pairs
  // interleaved into (r, g, b, 255) words, which is the stored pixel's byte order.
  for (; k < count && (reinterpret_cast<uintptr_t>(out + k) & 15) != 0; ++k)
    setOne(k);
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; k + 16 <= count; k += 16) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + k));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + k));
    const __m128i rgLow = _mm_unpacklo_epi8(r, g);
    const __m128i rgHigh = _mm_unpackhi_epi8(r, g);
    const __m128i baLow = _mm_unpacklo_epi8(b, opaque);
    const __m128i baHigh = _mm_unpackhi_epi8(b, opaque);
    auto* to = reinterpret_cast<__m128i*>(out + k);
    _mm_stream_si128(to, _mm_unpacklo_epi16(rgLow, baLow));
    _mm_stream_si128(to + 1, _mm_unpackhi_epi16(rgLow, baLow));
    _mm_stream_si128(to + 2, _mm_unpacklo_epi16(rgHigh, baHigh));
    _mm_stream_si128(to + 3, _mm_unpackhi_epi16(rgHigh, baHigh));
  }
#endif
  for (; k < count; ++k)
    setOne(k);
}

void FinishStreamedRuns() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace canvas
