// The drawing surface the decoder paints into: the window's persistent image, or the renderer's
// in-memory picture. Painting loops walk a picture row by row and take a PixelRun for each tile a
// row crosses: within it, writing or reading a pixel is a pointer step, and opaque colours from
// three planes are handed to SetRgb a run at a time. Set and Get, one pixel a call with a bounds
// test and a tile lookup, serve everything else (single pixels, tests, the blend of one pixel).
//
// Pixels live in tiles that are allocated on first write, so memory follows the area actually
// painted, not the coordinates: a single pixel far from the origin costs one tile. A row of a new
// tile is filled with the background only when it is first used, and not at all when a painting
// loop writes the whole of it. Tile memory comes in slabs of huge pages and is kept by Clear for
// the next picture, as the window keeps its image from one document to the next: repainting a
// cleared surface touches no new page. After a decode, GiveBackSpareTiles keeps what the picture
// holds and at most kKeptTileBytes more, and gives the rest back.
//
// A tile holds colours, four bytes a pixel, in one of three kinds: colour tiles, ready for
// reading back and blending; RGB tiles of three bytes a pixel, written by an opaque RGB picture
// through WriteRgbRunAt; index tiles of one byte a pixel naming one of 256 index colours, written
// by a gray or indexed picture through WriteIndexRunAt. Fresh memory is most of what painting a
// large picture costs a newly started program, so the smaller kinds save that much time. Any
// other write to an RGB or index tile first turns it into a colour tile; reads give the same
// colours from every kind.
//
// A tile that cannot be allocated throws nothing: the pixels that needed it are dropped, the
// extent does not grow for them, and OutOfMemory() says so until the next Clear, for the painter to
// stop at the end of its row.
//
// Two kinds of surface share the class:
//  - fixed: exactly W x H pixels; writes outside are dropped, reads outside give kInvalidColor;
//  - growing: an extent that starts at a given size and grows right and down to hold every pixel
//    written at non-negative coordinates, up to kGrowingCap on each side. Reads inside the cap that
//    were never painted give the background colour; reads and writes beyond it behave as outside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/ColorRef.h"
#include "canvas/PageMemory.h"
#include "canvas/ZeroedArray.h"

namespace canvas {

class Surface;

// Consecutive pixels of one row inside one tile, from column x0 to end - 1, handed out ready to
// be written: their tile exists and the extent already covers them, on the promise that every
// one of them is written before the surface is used otherwise.
class PixelRun {
 public:
  int32_t Begin() const { return x0_; }
  int32_t End() const { return end_; }
  void Set(int32_t x, ColorRef colour) const { pixels_[x - x0_] = colour | kStoredAlpha; }
  ColorRef Get(int32_t x) const { return pixels_[x - x0_] & 0x00FFFFFFu; }
  // The same as Set(x + k, Rgb(red[k], green[k], blue[k])) for k from 0 to count - 1, in one pass
  // whose stores bypass the cache: a painted picture is larger than the cache, and its pixels are
  // read again only when they are shown, so a cached store would first read every line it writes.
  // This thread reads them back at once; before another may, FinishStreamedRuns must be called
  // (once after many runs: it waits for the stores to reach memory).
  void SetRgb(int32_t x, int32_t count, const uint8_t* red, const uint8_t* green,
              const uint8_t* blue) const;

 private:
  friend class Surface;
  // Stored pixels carry an opaque alpha byte so that a tile is a ready RGBA picture.
  static constexpr uint32_t kStoredAlpha = 0xFF000000u;
  PixelRun(uint32_t* pixels, int32_t x0, int32_t end) : pixels_(pixels), x0_(x0), end_(end) {}

  uint32_t* pixels_;
  int32_t x0_;
  int32_t end_;
};

// Consecutive pixels of one row inside one tile, as PixelRun, written by index colour: for a
// gray or indexed picture. In an index tile the indexes are stored as they are; in a colour tile
// (where the row is shared with colours) they are looked up.
class IndexRun {
 public:
  int32_t Begin() const { return x0_; }
  int32_t End() const { return end_; }
  // Pixels x to x + count - 1 take the colours indexes[0] to indexes[count - 1] name.
  void SetIndexes(int32_t x, int32_t count, const uint8_t* indexes) const;

 private:
  friend class Surface;
  IndexRun(uint8_t* indexes, uint32_t* pixels, const uint32_t* colours, int32_t x0, int32_t end)
      : indexes_(indexes), pixels_(pixels), colours_(colours), x0_(x0), end_(end) {}

  uint8_t* indexes_;         // the run's first pixel in an index tile, or nullptr
  uint32_t* pixels_;         // else in a colour tile
  const uint32_t* colours_;  // the index colours, stored as a colour tile stores them
  int32_t x0_;
  int32_t end_;
};

// Consecutive pixels of one row inside one tile, as PixelRun, written from three planes: for an
// opaque RGB picture. In an RGB tile the pixels take three bytes; in a colour tile, four.
class RgbRun {
 public:
  int32_t Begin() const { return x0_; }
  int32_t End() const { return end_; }
  // The same as PixelRun::SetRgb, with the same promise: FinishStreamedRuns before another thread
  // reads the pixels.
  void SetRgb(int32_t x, int32_t count, const uint8_t* red, const uint8_t* green,
              const uint8_t* blue) const;

 private:
  friend class Surface;
  RgbRun(uint8_t* bytes, uint32_t* pixels, int32_t x0, int32_t end)
      : bytes_(bytes), pixels_(pixels), x0_(x0), end_(end) {}

  uint8_t* bytes_;    // the run's first pixel in an RGB tile, or nullptr
  uint32_t* pixels_;  // else in a colour tile
  int32_t x0_;
  int32_t end_;
};

class Surface {
 public:
  // Wide and low tiles: a one-row layer across the surface then takes tiles of 8 rows, and a
  // one-column layer down it tiles of 512 columns, so that no small file can make the surface hold
  // more than about 2 KiB of tiles per byte of the file, however it lays out its layers.
  static constexpr int32_t kTileWidth = 512;
  static constexpr int32_t kTileHeight = 8;
  static constexpr int32_t kTilePixels = kTileWidth * kTileHeight;
  // The largest side of any surface, growing or fixed.
  static constexpr int32_t kMaxSide = 32768;
  static constexpr int32_t kGrowingCap = kMaxSide;
  // The most spare tile memory kept for the next picture after a decode; the rest goes back to
  // the system.
  static constexpr size_t kKeptTileBytes = size_t{64} << 20;
  // A tile's bytes: a colour tile, an RGB tile, an index tile.
  static constexpr size_t kTileBytes = kTilePixels * sizeof(uint32_t);
  static constexpr size_t kRgbTileBytes = kTilePixels * 3;
  static constexpr size_t kIndexTileBytes = kTilePixels;
  using IndexColours = std::array<ColorRef, 256>;
  // Room for one tile's pixels as a colour tile stores them, for TileRows.
  using TileScratch = std::array<uint32_t, kTilePixels>;

  // Tile memory comes from `pages`, which must outlive the surface.
  static Surface Fixed(int32_t width, int32_t height, ColorRef background,
                       PageSource& pages = SystemPages());
  static Surface Growing(int32_t initialWidth, int32_t initialHeight, ColorRef background,
                         PageSource& pages = SystemPages());

  Surface(Surface&&) noexcept = default;
  Surface& operator=(Surface&&) noexcept = default;
  ~Surface() = default;

  bool IsGrowing() const { return growing_; }
  // The extent: the part of the surface that is shown or written out.
  int32_t Width() const { return extentWidth_; }
  int32_t Height() const { return extentHeight_; }
  // The addressable area: pixels outside it are outside the surface.
  int32_t LimitWidth() const { return static_cast<int32_t>(limitWidth_); }
  int32_t LimitHeight() const { return static_cast<int32_t>(limitHeight_); }
  ColorRef Background() const { return background_; }

  // Fills the whole surface with the background colour; a growing surface goes back to its
  // initial extent.
  void Clear();
  void Clear(ColorRef background);
  // Widens the extent of a growing surface to at least width x height (within the cap), as when
  // the window that shows it gets larger. A fixed surface keeps its size.
  void EnsureExtent(int32_t width, int32_t height);

  ColorRef Get(int32_t x, int32_t y) const {
    if (!Inside(x, y)) return kInvalidColor;
    const size_t t = TileIndex(x, y);
    const uint32_t* tile = tiles_[t];
    if (tile == nullptr || (validRows_[t] & RowBit(y)) == 0) return background_;
    if (kinds_[t] == kIndexTile) {
      return indexColours_[reinterpret_cast<const uint8_t*>(tile)[PixelIndex(x, y)]] & 0x00FFFFFFu;
    }
    if (kinds_[t] == kRgbTile) {
      const uint8_t* rgb = reinterpret_cast<const uint8_t*>(tile) + 3 * PixelIndex(x, y);
      return Rgb(rgb[0], rgb[1], rgb[2]);
    }
    return tile[PixelIndex(x, y)] & 0x00FFFFFFu;
  }

  void Set(int32_t x, int32_t y, ColorRef colour) {
    if (!Inside(x, y)) return;
    const size_t t = TileIndex(x, y);
    if (tiles_[t] == nullptr && !AllocateTile(t)) return;
    if (kinds_[t] != kColourTile && !MakeColourTile(t)) return;
    if ((validRows_[t] & RowBit(y)) == 0) FillRow(t, y);
    tiles_[t][PixelIndex(x, y)] = colour | kStoredAlpha;
    marked_[t] = 1;
    if (x >= extentWidth_) extentWidth_ = x + 1;
    if (y >= extentHeight_) extentHeight_ = y + 1;
  }

  // The pixels of row y from column x up to end - 1 or to the end of x's tile, whichever comes
  // first, for a loop that reads and writes every one of them; (x, y) and (end - 1, y) must lie
  // inside the addressable area.
  PixelRun RunAt(int32_t x, int32_t y, int32_t end) { return Run(x, y, end, true); }
  // The same for a loop that writes every pixel of the run without reading any.
  PixelRun WriteRunAt(int32_t x, int32_t y, int32_t end) { return Run(x, y, end, false); }

  // The colours that index runs write, for the picture about to be painted. Tiles that hold
  // indexes of other colours become colour tiles first; false, with the out-of-memory mark set and
  // the colours unchanged, when there is no memory for that.
  bool SetIndexColours(const IndexColours& colours);
  // The same as WriteRunAt, for a loop that writes every pixel of the run by index colour. A tile
  // the run starts is an index tile.
  IndexRun WriteIndexRunAt(int32_t x, int32_t y, int32_t end);
  // The same for a loop that writes every pixel of the run from three planes. A tile the run
  // starts is an RGB tile.
  RgbRun WriteRgbRunAt(int32_t x, int32_t y, int32_t end);

  // Copies count pixels of row y from column x0 on, as ColorRef values; the range must lie
  // inside the addressable area.
  void CopyRow(int32_t y, int32_t x0, int32_t count, ColorRef* out) const;
  // The pixels of rows y to y + rows - 1 of (x, y)'s tile (those of them inside the tile), from
  // column x to the tile's end, as 0xFFBBGGRR (byte order R, G, B, 255 in memory), laid out as a
  // tile is: the pointer points at (x, y), a row is kTileWidth pixels on. A colour tile hands out
  // its own memory (all of it then holds pixels); an index tile's colours are written to the same
  // places in scratch. nullptr where that tile was never painted. For a display, which wraps a
  // tile as a picture of kTileWidth x kTileHeight.
  const uint32_t* TileRows(int32_t x, int32_t y, int32_t rows, TileScratch& scratch) const;

  // Marks: the tiles that a write or Clear may have changed since their mark was last taken, so
  // that a display which keeps what it showed compares only those tiles again.
  bool Marked(int32_t x, int32_t y) const { return Inside(x, y) && marked_[TileIndex(x, y)] != 0; }
  // Takes the marks of every tile that holds a pixel of columns x0 to x1 - 1 of rows y0 to y1 - 1.
  void TakeMarks(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

  // Memory held by painted tiles, in bytes.
  size_t TileBytes() const { return tileBytes_; }
  // All tile memory held, painted tiles and spare ones.
  size_t HeldBytes() const;
  // Releases spare tile memory beyond kKeptTileBytes, slab by slab: for a window after a decode.
  void GiveBackSpareTiles();
  // True when a tile could not be allocated since the last Clear.
  bool OutOfMemory() const { return outOfMemory_; }

 private:
  static constexpr uint32_t kStoredAlpha = PixelRun::kStoredAlpha;
  static_assert(kTileHeight <= 32, "a tile's valid rows are the bits of a 32-bit mask");
  static constexpr uint32_t kAllRows =
      kTileHeight == 32 ? 0xFFFFFFFFu : (uint32_t{1} << kTileHeight) - 1;
  // Tiles in the largest slab: one huge page; in the first: a few. Slabs smaller than the largest
  // are made only while the surface has fewer tiles than one, kSmallSlabs of them at most.
  static constexpr size_t kSlabTiles = PageMemory::kHugePage / kTileBytes;
  // Index tiles are cut from colour tiles, this many from one; RGB tiles from three colour tiles
  // side by side, four from them.
  static constexpr size_t kIndexTilesPerTile = kTileBytes / kIndexTileBytes;
  static constexpr size_t kRgbTilesPerThree = 3 * kTileBytes / kRgbTileBytes;
  // The kinds of tile, as kinds_ holds them.
  static constexpr uint8_t kColourTile = 0;
  static constexpr uint8_t kIndexTile = 1;
  static constexpr uint8_t kRgbTile = 2;
  static constexpr size_t kFirstSlabTiles = 4;
  static constexpr size_t kSmallSlabs = 8;

  Surface(int32_t width, int32_t height, bool growing, ColorRef background, PageSource& pages);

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
  // The tiles of every row of tiles the extent reaches, the first ones of the index: every tile
  // held is among them, since a write that takes a tile widens the extent to it.
  size_t TilesInExtentRows() const {
    return (static_cast<size_t>(extentHeight_) + kTileHeight - 1) / kTileHeight * tilesAcross_;
  }

  PixelRun Run(int32_t x, int32_t y, int32_t end, bool readsBack) {
    const size_t t = TileIndex(x, y);
    const int32_t tileStart = x / kTileWidth * kTileWidth;
    const int32_t tileEnd = tileStart + kTileWidth;
    const int32_t runEnd = end < tileEnd ? end : tileEnd;
    // Without a tile the run's pixels go to a row that nothing shows.
    if (tiles_[t] == nullptr && !AllocateTile(t)) return PixelRun(DroppedRow(), x, runEnd);
    if (kinds_[t] != kColourTile && !MakeColourTile(t)) return PixelRun(DroppedRow(), x, runEnd);
    if ((validRows_[t] & RowBit(y)) == 0) {
      // A row that the run writes whole needs no background first.
      if (readsBack || x != tileStart || runEnd != tileEnd) {
        FillRow(t, y);
      } else {
        validRows_[t] |= RowBit(y);
      }
    }
    marked_[t] = 1;
    if (runEnd > extentWidth_) extentWidth_ = runEnd;
    if (y >= extentHeight_) extentHeight_ = y + 1;
    return PixelRun(tiles_[t] + PixelIndex(x, y), x, runEnd);
  }

  // Each false, with the out-of-memory mark set, when no memory can be had for the tile.
  bool AllocateTile(size_t t);
  bool AllocateIndexTile(size_t t);
  // An RGB tile, or a colour tile where no three spare colour tiles lie side by side.
  bool AllocateRgbTile(size_t t);
  // Index or RGB tile t becomes a colour tile holding the same colours.
  bool MakeColourTile(size_t t);
  // A colour tile's memory, spare or from a new slab; nullptr, with the out-of-memory mark set,
  // when the system has none.
  uint32_t* TakeTileMemory();
  // A new slab's tiles made spare; false when the system has no memory for it.
  bool AddSlab();
  // Tile t takes memory of the kind and size.
  void PlaceTile(size_t t, void* memory, uint8_t kind, size_t bytes);
  // Memory cut into pieces of pieceBytes, made spare.
  static void CutUp(void* memory, size_t pieces, size_t pieceBytes, std::vector<uint8_t*>& spare);
  // Where the pixels of a run without a tile go, and nothing reads them: the surface's own, so
  // that surfaces on different threads share nothing.
  uint32_t* DroppedRow() { return droppedRow_.data(); }
  // Fills row y of tile t with the background and marks it valid; an index tile only when the
  // background is one of the index colours.
  void FillRow(size_t t, int32_t y) const;
  void FindBackgroundIndex();

  PageSource* pages_ = nullptr;
  bool growing_ = false;
  uint32_t limitWidth_ = 0;
  uint32_t limitHeight_ = 0;
  int32_t initialWidth_ = 0;
  int32_t initialHeight_ = 0;
  int32_t extentWidth_ = 0;
  int32_t extentHeight_ = 0;
  ColorRef background_ = 0;
  size_t tilesAcross_ = 0;
  size_t tileCount_ = 0;
  size_t tileBytes_ = 0;
  bool outOfMemory_ = false;
  // Every tile, painted or not; the pointers point into slabs_.
  ZeroedArray<uint32_t*> tiles_;
  // For every tile, the rows that hold its pixels (bit r for row r); the others are still to be
  // filled with the background, at the latest when TileRows hands the tile out.
  mutable ZeroedArray<uint32_t> validRows_;
  ZeroedArray<uint8_t> marked_;
  // For every tile, its kind: kColourTile, kIndexTile (indexes of indexColours_) or kRgbTile.
  ZeroedArray<uint8_t> kinds_;
  // The index colours as stored (with the opaque alpha byte), and the first index of the
  // background among them, or -1.
  std::array<uint32_t, 256> indexColours_{};
  int32_t backgroundIndex_ = -1;
  // Both have their whole capacity from the start, so that taking a tile never allocates more
  // than its slab.
  std::vector<PageMemory> slabs_;
  // Tile memory not in use: handed back by Clear, or the rest of the newest slab.
  std::vector<uint32_t*> spare_;
  // Index tile memory not in use: the rest of a colour tile cut up, or what a tile that became a
  // colour tile left. Clear joins it up again.
  std::vector<uint8_t*> indexSpare_;
  // RGB tile memory not in use, in the same way.
  std::vector<uint8_t*> rgbSpare_;
  alignas(64) std::array<uint32_t, kTileWidth> droppedRow_{};
};

// Orders the stores of every SetRgb before this thread's later stores, as seen by any other.
void FinishStreamedRuns();

// Dc: the handle of the surface a decode paints into. A default handle names an empty surface,
// on which every write is dropped and every read is outside.
class Dc {
 public:
  Dc();
  explicit Dc(Surface& surface) : surface_(&surface) {}
  Surface& surface() const { return *surface_; }
  bool operator==(const Dc&) const = default;

 private:
  Surface* surface_;
};

inline void SetPixel(Dc dc, int32_t x, int32_t y, ColorRef colour) {
  dc.surface().Set(x, y, colour);
}
inline ColorRef GetPixel(Dc dc, int32_t x, int32_t y) {
  return dc.surface().Get(x, y);
}

// The same two calls on a run of a row that a painting loop holds; y is the run's row.
inline void SetPixel(const PixelRun& run, int32_t x, int32_t /*y*/, ColorRef colour) {
  run.Set(x, colour);
}
inline ColorRef GetPixel(const PixelRun& run, int32_t x, int32_t /*y*/) {
  return run.Get(x);
}

}  // namespace canvas
