#include "canvas/Surface.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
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

Surface::Surface(int32_t width, int32_t height, bool growing, ColorRef background,
                 PageSource& pages)
    : pages_(&pages),
      growing_(growing),
      initialWidth_(ClampSide(width)),
      initialHeight_(ClampSide(height)),
      background_(background & 0x00FFFFFFu) {
  limitWidth_ = growing ? kGrowingCap : initialWidth_;
  limitHeight_ = growing ? kGrowingCap : initialHeight_;
  extentWidth_ = initialWidth_;
  extentHeight_ = initialHeight_;
  tilesAcross_ = TilesFor(limitWidth_, kTileWidth);
  const size_t tiles = tilesAcross_ * TilesFor(limitHeight_, kTileHeight);
  tiles_ = ZeroedArray<uint32_t*>(tiles);
  validRows_ = ZeroedArray<uint32_t>(tiles);
  marked_ = ZeroedArray<uint8_t>(tiles);
  kinds_ = ZeroedArray<uint8_t>(tiles);
  // A new slab is made only when the spare tile memory does not serve, that is when nearly all
  // tile memory made so far is in use: by tiles of the three kinds, or left by an RGB or index
  // tile that became a colour tile (which happens to a tile once between two Clears, and leaves
  // at most three quarters of a tile), or one or two colour tiles left when a slab is made for
  // RGB tiles. So at most twice the surface's tiles and a slab are ever made, and besides the
  // few small first slabs, every slab holds kSlabTiles.
  const size_t mostTileMemories = 2 * tiles_.size() + kSlabTiles;
  spare_.reserve(mostTileMemories);
  slabs_.reserve(mostTileMemories / kSlabTiles + kSmallSlabs);
  indexSpare_.reserve(tiles_.size() + kIndexTilesPerTile);
  rgbSpare_.reserve(tiles_.size() + kRgbTilesPerThree);
  FindBackgroundIndex();
}

Surface Surface::Fixed(int32_t width, int32_t height, ColorRef background, PageSource& pages) {
  return Surface(width, height, false, background, pages);
}

Surface Surface::Growing(int32_t initialWidth, int32_t initialHeight, ColorRef background,
                         PageSource& pages) {
  return Surface(initialWidth, initialHeight, true, background, pages);
}

void Surface::Clear() {
  if (tileCount_ != 0) {
    for (size_t t = 0; t < TilesInExtentRows(); ++t) {
      if (tiles_[t] == nullptr) continue;
      tiles_[t] = nullptr;
      validRows_[t] = 0;
      marked_[t] = 1;
      kinds_[t] = kColourTile;
    }
    // All tile memory is spare now, index tiles joined up into colour tiles again. It is handed
    // out from the lowest address up, so that the next picture fills one slab after another and
    // the slabs it leaves untouched can be given back whole.
    spare_.clear();
    indexSpare_.clear();
    rgbSpare_.clear();
    for (const PageMemory& slab : slabs_) {
      auto* first = reinterpret_cast<uint32_t*>(slab.data());
      for (size_t i = 0; i < slab.size() / kTileBytes; ++i)
        spare_.push_back(first + i * kTilePixels);
    }
    std::sort(spare_.begin(), spare_.end(), std::greater<>());
  }
  tileCount_ = 0;
  tileBytes_ = 0;
  outOfMemory_ = false;
  extentWidth_ = initialWidth_;
  extentHeight_ = initialHeight_;
}

void Surface::GiveBackSpareTiles() {
  if (HeldBytes() - TileBytes() <= kKeptTileBytes) return;
  // Slabs in address order, so that a tile's slab is found by a binary search.
  std::sort(slabs_.begin(), slabs_.end(),
            [](const PageMemory& a, const PageMemory& b) { return a.data() < b.data(); });
  auto slabOf = [this](const void* memory) {
    const auto* byte = static_cast<const uint8_t*>(memory);
    const auto after = std::upper_bound(
        slabs_.begin(), slabs_.end(), byte,
        [](const uint8_t* at, const PageMemory& slab) { return at < slab.data(); });
    return static_cast<size_t>(after - slabs_.begin()) - 1;
  };
  // Giving back is worth a try, never a failure: without room to count, everything is kept.
  std::unique_ptr<size_t[]> bytesInUse(new (std::nothrow) size_t[slabs_.size()]());
  if (bytesInUse == nullptr) return;
  for (size_t t = 0; t < TilesInExtentRows(); ++t) {
    if (tiles_[t] == nullptr) continue;
    if (kinds_[t] == kRgbTile) {
      // Three colour tiles side by side may lie in two slabs that happen to be neighbours.
      const auto* first = reinterpret_cast<const uint8_t*>(tiles_[t]);
      bytesInUse[slabOf(first)] += kRgbTileBytes;
      bytesInUse[slabOf(first + kRgbTileBytes - 1)] += kRgbTileBytes;
    } else {
      bytesInUse[slabOf(tiles_[t])] += kinds_[t] == kIndexTile ? kIndexTileBytes : kTileBytes;
    }
  }
  // Slabs that hold no tile in use are kept up to the bound, the others released.
  size_t kept = 0;
  size_t keptSpareBytes = 0;
  std::unique_ptr<bool[]> released(new (std::nothrow) bool[slabs_.size()]());
  if (released == nullptr) return;
  for (size_t i = 0; i < slabs_.size(); ++i) {
    const size_t spareBytes = slabs_[i].size() - bytesInUse[i];
    if (bytesInUse[i] == 0 && keptSpareBytes + spareBytes > kKeptTileBytes) {
      released[i] = true;
      continue;
    }
    keptSpareBytes += spareBytes;
  }
  std::erase_if(spare_, [&](const uint32_t* tile) { return released[slabOf(tile)]; });
  std::erase_if(indexSpare_, [&](const uint8_t* tile) { return released[slabOf(tile)]; });
  std::erase_if(rgbSpare_, [&](const uint8_t* tile) {
    return released[slabOf(tile)] || released[slabOf(tile + kRgbTileBytes - 1)];
  });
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
  FindBackgroundIndex();
  Clear();
}

void Surface::FindBackgroundIndex() {
  const auto found =
      std::find(indexColours_.begin(), indexColours_.end(), background_ | kStoredAlpha);
  backgroundIndex_ =
      found != indexColours_.end() ? static_cast<int32_t>(found - indexColours_.begin()) : -1;
}

bool Surface::SetIndexColours(const IndexColours& colours) {
  std::array<uint32_t, 256> stored{};
  for (size_t i = 0; i < stored.size(); ++i)
    stored[i] = (colours[i] & 0x00FFFFFFu) | kStoredAlpha;
  if (stored == indexColours_) return true;
  if (tileCount_ != 0) {
    for (size_t t = 0; t < TilesInExtentRows(); ++t) {
      if (kinds_[t] == kIndexTile && !MakeColourTile(t)) return false;
    }
  }
  indexColours_ = stored;
  FindBackgroundIndex();
  return true;
}

IndexRun Surface::WriteIndexRunAt(int32_t x, int32_t y, int32_t end) {
  const size_t t = TileIndex(x, y);
  const int32_t tileStart = x / kTileWidth * kTileWidth;
  const int32_t tileEnd = tileStart + kTileWidth;
  const int32_t runEnd = end < tileEnd ? end : tileEnd;
  const uint32_t* colours = indexColours_.data();
  const IndexRun dropped(nullptr, DroppedRow(), colours, x, runEnd);
  const bool wholeRow = x == tileStart && runEnd == tileEnd;
  // The rest of a row the run does not fill shows the background, which may have no index.
  const bool indexesSuffice = wholeRow || backgroundIndex_ >= 0;
  if (tiles_[t] == nullptr && !(indexesSuffice ? AllocateIndexTile(t) : AllocateTile(t))) {
    return dropped;
  }
  if ((validRows_[t] & RowBit(y)) == 0) {
    if (wholeRow) {
      validRows_[t] |= RowBit(y);
    } else {
      if (kinds_[t] == kIndexTile && !indexesSuffice && !MakeColourTile(t)) return dropped;
      FillRow(t, y);
    }
  }
  marked_[t] = 1;
  if (runEnd > extentWidth_) extentWidth_ = runEnd;
  if (y >= extentHeight_) extentHeight_ = y + 1;
  if (kinds_[t] == kIndexTile) {
    return IndexRun(reinterpret_cast<uint8_t*>(tiles_[t]) + PixelIndex(x, y), nullptr, colours, x,
                    runEnd);
  }
  // An RGB tile holds no indexes.
  if (kinds_[t] == kRgbTile && !MakeColourTile(t)) return dropped;
  return IndexRun(nullptr, tiles_[t] + PixelIndex(x, y), colours, x, runEnd);
}

RgbRun Surface::WriteRgbRunAt(int32_t x, int32_t y, int32_t end) {
  const size_t t = TileIndex(x, y);
  const int32_t tileStart = x / kTileWidth * kTileWidth;
  const int32_t tileEnd = tileStart + kTileWidth;
  const int32_t runEnd = end < tileEnd ? end : tileEnd;
  const RgbRun dropped(nullptr, DroppedRow(), x, runEnd);
  if (tiles_[t] == nullptr && !AllocateRgbTile(t)) return dropped;
  // An index tile holds no colours of its own.
  if (kinds_[t] == kIndexTile && !MakeColourTile(t)) return dropped;
  if ((validRows_[t] & RowBit(y)) == 0) {
    if (x == tileStart && runEnd == tileEnd) {
      validRows_[t] |= RowBit(y);
    } else {
      FillRow(t, y);
    }
  }
  marked_[t] = 1;
  if (runEnd > extentWidth_) extentWidth_ = runEnd;
  if (y >= extentHeight_) extentHeight_ = y + 1;
  if (kinds_[t] == kRgbTile) {
    return RgbRun(reinterpret_cast<uint8_t*>(tiles_[t]) + 3 * PixelIndex(x, y), nullptr, x, runEnd);
  }
  return RgbRun(nullptr, tiles_[t] + PixelIndex(x, y), x, runEnd);
}

void Surface::EnsureExtent(int32_t width, int32_t height) {
  if (!growing_) return;
  extentWidth_ = std::max(extentWidth_, ClampSide(width));
  extentHeight_ = std::max(extentHeight_, ClampSide(height));
}

bool Surface::AddSlab() {
  // Slabs double from a few tiles up to one huge page, so that a small surface stays small.
  const size_t tiles = std::clamp<size_t>(tileBytes_ / kTileBytes, kFirstSlabTiles, kSlabTiles);
  if (slabs_.size() == slabs_.capacity() || spare_.size() + tiles > spare_.capacity()) {
    return false;
  }
  PageMemory slab = pages_->Take(tiles * kTileBytes);
  if (!slab) return false;
  // Handed out from the lowest address up.
  auto* first = reinterpret_cast<uint32_t*>(slab.data());
  for (size_t i = tiles; i-- > 0;)
    spare_.push_back(first + i * kTilePixels);
  slabs_.push_back(std::move(slab));
  return true;
}

uint32_t* Surface::TakeTileMemory() {
  if (spare_.empty() && !AddSlab()) {
    outOfMemory_ = true;
    return nullptr;
  }
  uint32_t* memory = spare_.back();
  spare_.pop_back();
  return memory;
}

bool Surface::AllocateTile(size_t t) {
  uint32_t* memory = TakeTileMemory();
  if (memory == nullptr) return false;
  PlaceTile(t, memory, kColourTile, kTileBytes);
  return true;
}

void Surface::PlaceTile(size_t t, void* memory, uint8_t kind, size_t bytes) {
  tiles_[t] = static_cast<uint32_t*>(memory);
  validRows_[t] = 0;
  kinds_[t] = kind;
  ++tileCount_;
  tileBytes_ += bytes;
}

void Surface::CutUp(void* memory, size_t pieces, size_t pieceBytes, std::vector<uint8_t*>& spare) {
  // Handed out from the lowest address up, as the slabs' tiles are.
  auto* first = static_cast<uint8_t*>(memory);
  for (size_t i = pieces; i-- > 0;)
    spare.push_back(first + i * pieceBytes);
}

bool Surface::AllocateRgbTile(size_t t) {
  if (rgbSpare_.empty()) {
    if (spare_.size() < 3 && !AddSlab()) {
      outOfMemory_ = true;
      return false;
    }
    // The next three spare tiles, if they lie side by side (as a slab's do), make four RGB tiles.
    const size_t n = spare_.size();
    uint32_t* first = spare_[n - 1];
    if (n < 3 || spare_[n - 2] != first + kTilePixels || spare_[n - 3] != first + 2 * kTilePixels) {
      return AllocateTile(t);
    }
    spare_.resize(n - 3);
    CutUp(first, kRgbTilesPerThree, kRgbTileBytes, rgbSpare_);
  }
  PlaceTile(t, rgbSpare_.back(), kRgbTile, kRgbTileBytes);
  rgbSpare_.pop_back();
  return true;
}

bool Surface::AllocateIndexTile(size_t t) {
  if (indexSpare_.empty()) {
    uint32_t* memory = TakeTileMemory();
    if (memory == nullptr) return false;
    CutUp(memory, kIndexTilesPerTile, kIndexTileBytes, indexSpare_);
  }
  PlaceTile(t, indexSpare_.back(), kIndexTile, kIndexTileBytes);
  indexSpare_.pop_back();
  return true;
}

bool Surface::MakeColourTile(size_t t) {
  uint32_t* memory = TakeTileMemory();
  if (memory == nullptr) return false;
  auto* old = reinterpret_cast<uint8_t*>(tiles_[t]);
  for (uint32_t rows = validRows_[t]; rows != 0; rows &= rows - 1) {
    const size_t start = static_cast<size_t>(std::countr_zero(rows)) * kTileWidth;
    if (kinds_[t] == kIndexTile) {
      for (size_t i = start; i < start + kTileWidth; ++i)
        memory[i] = indexColours_[old[i]];
    } else {
      for (size_t i = start; i < start + kTileWidth; ++i)
        memory[i] = Rgb(old[3 * i], old[3 * i + 1], old[3 * i + 2]) | kStoredAlpha;
    }
  }
  if (kinds_[t] == kIndexTile) {
    indexSpare_.push_back(old);
    tileBytes_ += kTileBytes - kIndexTileBytes;
  } else {
    rgbSpare_.push_back(old);
    tileBytes_ += kTileBytes - kRgbTileBytes;
  }
  tiles_[t] = memory;
  kinds_[t] = kColourTile;
  return true;
}

void Surface::FillRow(size_t t, int32_t y) const {
  const size_t start = static_cast<size_t>(y % kTileHeight) * kTileWidth;
  if (kinds_[t] == kIndexTile) {
    std::fill_n(reinterpret_cast<uint8_t*>(tiles_[t]) + start, kTileWidth,
                static_cast<uint8_t>(backgroundIndex_));
  } else if (kinds_[t] == kRgbTile) {
    uint8_t* rgb = reinterpret_cast<uint8_t*>(tiles_[t]) + 3 * start;
    for (int32_t i = 0; i < kTileWidth; ++i, rgb += 3) {
      rgb[0] = RedOf(background_);
      rgb[1] = GreenOf(background_);
      rgb[2] = BlueOf(background_);
    }
  } else {
    std::fill_n(tiles_[t] + start, kTileWidth, background_ | kStoredAlpha);
  }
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
  TileScratch scratch;
  for (int32_t x = x0; x < x0 + count;) {
    const int32_t inTile = std::min(kTileWidth - x % kTileWidth, x0 + count - x);
    const uint32_t* row = TileRows(x, y, 1, scratch);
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

const uint32_t* Surface::TileRows(int32_t x, int32_t y, int32_t rows, TileScratch& scratch) const {
  if (!Inside(x, y)) return nullptr;
  const size_t t = TileIndex(x, y);
  const uint32_t* tile = tiles_[t];
  if (tile == nullptr) return nullptr;
  if (kinds_[t] == kColourTile) {
    // The caller may read the whole tile: every row of it must hold pixels.
    for (uint32_t missing = ~validRows_[t] & kAllRows; missing != 0; missing &= missing - 1) {
      FillRow(t, std::countr_zero(missing));
    }
    return tile + PixelIndex(x, y);
  }
  const auto* stored = reinterpret_cast<const uint8_t*>(tile);
  const bool indexes = kinds_[t] == kIndexTile;
  const int32_t firstRow = y % kTileHeight;
  const int32_t endRow = std::min(kTileHeight, firstRow + std::max(rows, 1));
  const auto firstColumn = static_cast<size_t>(x % kTileWidth);
  for (int32_t r = firstRow; r < endRow; ++r) {
    const size_t start = static_cast<size_t>(r) * kTileWidth;
    uint32_t* out = scratch.data() + start;
    if ((validRows_[t] & (uint32_t{1} << r)) == 0) {
      std::fill(out + firstColumn, out + kTileWidth, background_ | kStoredAlpha);
      continue;
    }
    if (indexes) {
      for (size_t c = firstColumn; c < kTileWidth; ++c)
        out[c] = indexColours_[stored[start + c]];
    } else {
      const uint8_t* rgb = stored + 3 * start;
      for (size_t c = firstColumn; c < kTileWidth; ++c)
        out[c] = Rgb(rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]) | kStoredAlpha;
    }
  }
  return scratch.data() + PixelIndex(x, y);
}

namespace {
Surface& EmptySurface() {
  static Surface empty = Surface::Fixed(0, 0, 0);
  return empty;
}
}  // namespace

Dc::Dc() : surface_(&EmptySurface()) {}

namespace {

#if defined(__SSE2__)
// Sixteen pixels from three planes as four registers of (r, g, b, fourth) words: (r, g) and
// (b, fourth) byte pairs interleaved.
inline void Quads(const uint8_t* red, const uint8_t* green, const uint8_t* blue, __m128i fourth,
                  __m128i quads[4]) {
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red));
  const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue));
  const __m128i rgLow = _mm_unpacklo_epi8(r, g);
  const __m128i rgHigh = _mm_unpackhi_epi8(r, g);
  const __m128i bLow = _mm_unpacklo_epi8(b, fourth);
  const __m128i bHigh = _mm_unpackhi_epi8(b, fourth);
  quads[0] = _mm_unpacklo_epi16(rgLow, bLow);
  quads[1] = _mm_unpackhi_epi16(rgLow, bLow);
  quads[2] = _mm_unpacklo_epi16(rgHigh, bHigh);
  quads[3] = _mm_unpackhi_epi16(rgHigh, bHigh);
}
#endif

// count pixels from three planes to out as (r, g, b, 255) words, in stores that bypass the cache.
void StreamRgbx(uint32_t* out, int32_t count, const uint8_t* red, const uint8_t* green,
                const uint8_t* blue) {
  constexpr uint32_t kOpaque = 0xFF000000u;
  int32_t k = 0;
  auto setOne = [&](int32_t i) {
    out[i] = uint32_t{red[i]} | uint32_t{green[i]} << 8 | uint32_t{blue[i]} << 16 | kOpaque;
  };
#if defined(__SSE2__)
  // Single pixels up to a 16-byte boundary, then 16 pixels a step: (r, g) and (b, 255) byte pairs
  // interleaved into (r, g, b, 255) words, which is the stored pixel's byte order.
  for (; k < count && (reinterpret_cast<uintptr_t>(out + k) & 15) != 0; ++k)
    setOne(k);
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; k + 16 <= count; k += 16) {
    __m128i quads[4];
    Quads(red + k, green + k, blue + k, opaque, quads);
    auto* to = reinterpret_cast<__m128i*>(out + k);
    for (int q = 0; q < 4; ++q)
      _mm_stream_si128(to + q, quads[q]);
  }
#endif
  for (; k < count; ++k)
    setOne(k);
}

void SetRgbBytes(uint8_t* out, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                 int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    out[3 * i] = red[i];
    out[3 * i + 1] = green[i];
    out[3 * i + 2] = blue[i];
  }
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define ZELBRIN_RGB_BYTES_SSSE3 1
// The same as SetRgbBytes over all count pixels, 16 a step in three 16-byte stores that bypass
// the cache: (r, g, b, 0) words as StreamRgbx makes them, each shuffled down to its 12 bytes and
// the four joined.
__attribute__((target("ssse3"))) void StreamRgbBytesSsse3(uint8_t* out, int32_t count,
                                                          const uint8_t* red, const uint8_t* green,
                                                          const uint8_t* blue) {
  int32_t k = 0;
  for (; k < count && (reinterpret_cast<uintptr_t>(out + 3 * k) & 15) != 0; ++k)
    SetRgbBytes(out, red, green, blue, k, k + 1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (; k + 16 <= count; k += 16) {
    __m128i quads[4];
    Quads(red + k, green + k, blue + k, zero, quads);
    const __m128i p0 = _mm_shuffle_epi8(quads[0], pack);
    const __m128i p1 = _mm_shuffle_epi8(quads[1], pack);
    const __m128i p2 = _mm_shuffle_epi8(quads[2], pack);
    const __m128i p3 = _mm_shuffle_epi8(quads[3], pack);
    auto* to = reinterpret_cast<__m128i*>(out + 3 * k);
    _mm_stream_si128(to, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
    _mm_stream_si128(to + 1, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
    _mm_stream_si128(to + 2, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
  }
  SetRgbBytes(out, red, green, blue, k, count);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void PixelRun::SetRgb(int32_t x, int32_t count, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue) const {
  StreamRgbx(pixels_ + (x - x0_), count, red, green, blue);
}

void RgbRun::SetRgb(int32_t x, int32_t count, const uint8_t* red, const uint8_t* green,
                    const uint8_t* blue) const {
  if (bytes_ == nullptr) return StreamRgbx(pixels_ + (x - x0_), count, red, green, blue);
  uint8_t* out = bytes_ + 3 * static_cast<size_t>(x - x0_);
#ifdef ZELBRIN_RGB_BYTES_SSSE3
  if (HasSsse3()) return StreamRgbBytesSsse3(out, count, red, green, blue);
#endif
  SetRgbBytes(out, red, green, blue, 0, count);
}

void IndexRun::SetIndexes(int32_t x, int32_t count, const uint8_t* indexes) const {
  const auto offset = static_cast<size_t>(x - x0_);
  if (indexes_ != nullptr) {
    std::memcpy(indexes_ + offset, indexes, static_cast<size_t>(count));
    return;
  }
  for (int32_t k = 0; k < count; ++k)
    pixels_[offset + static_cast<size_t>(k)] = colours_[indexes[k]];
}

void FinishStreamedRuns() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace canvas
