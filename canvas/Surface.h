// The drawing surface the decoder paints into: the window's persistent image, or the renderer's
// in-memory picture. Painting loops walk a picture row by row and take a run (PixelRuns.h) for
// each tile a row crosses; Set and Get, one pixel a call with a bounds test and a tile lookup,
// serve everything else (single pixels, tests, the blend of one pixel). The parts live apart:
// TileGrid.h the tile index and the extent (fixed or growing), TileMemory.h the slabs tiles are
// cut from and what is given back, PixelFormat.h the stored pixels and their conversion for the
// display, ChangeMarks.h what a display must compare again, PlanePacking.h the packing of planes.
//
// One format for the whole surface (PixelFormat.h), decided by the picture: the first write after
// Clear (or after every tile was released) chooses it, an index run Index, an RGB run Rgb, Set or
// RunAt Colour. A write of another kind, a blend, a Set or new index colours while index tiles
// are held turn the whole surface into Colour at once, and it stays Colour until Clear. Fresh
// memory is most of what painting a large picture costs a newly started program, so the smaller
// formats save that much time; reads give the same colours from every format.
//
// Invariants:
//  - every tile that holds memory holds it in Format(): kTilePixels * BytesPerPixel(Format())
//    bytes;
//  - a pixel reads as the background unless its tile holds memory and it lies in the tile's
//    painted rows and columns (TileSlot); every other byte of tile memory may hold anything, what
//    an earlier picture left in reused memory among it. So a run that covers part of a new tile
//    writes no background around itself;
//  - the background is written into a tile only to widen what the tile holds (a second run that
//    does not match the first, a blend, Set): in Index only when the background is one of the
//    index colours (BackgroundIndex), else the surface first becomes Colour;
//  - every tile that holds memory lies in a row of tiles that the extent reaches;
//  - TileBytes() <= HeldBytes().
//
// Memory follows the area actually painted, not the coordinates: a single pixel far from the
// origin costs one tile. Tile memory is kept by Clear for the next picture, as the window keeps its
// image from one document to the next: repainting a cleared surface touches no new page. After a
// decode, GiveBackSpareTiles keeps what the picture holds and at most kKeptTileBytes more.
//
// A tile that cannot be had throws nothing: the pixels that needed it are dropped, the extent
// does not grow for them, and OutOfMemory() says so until the next Clear, for the painter to stop
// at the end of its row.
//
// Reads inside the addressable area that were never painted give the background colour; reads
// outside it give kInvalidColor, and writes outside it are dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "canvas/ChangeMarks.h"
#include "canvas/ColorRef.h"
#include "canvas/PageMemory.h"
#include "canvas/PixelFormat.h"
#include "canvas/PixelRuns.h"
#include "canvas/PlanePacking.h"
#include "canvas/TileGrid.h"
#include "canvas/TileMemory.h"

namespace canvas {

class Surface {
 public:
  static constexpr int32_t kTileWidth = TileGrid::kTileWidth;
  static constexpr int32_t kTileHeight = TileGrid::kTileHeight;
  static constexpr int32_t kTilePixels = TileGrid::kTilePixels;
  static constexpr int32_t kMaxSide = TileGrid::kMaxSide;
  static constexpr int32_t kGrowingCap = kMaxSide;
  // The most spare tile memory kept for the next picture after a decode; the rest goes back to
  // the system.
  static constexpr size_t kKeptTileBytes = size_t{64} << 20;
  // Room for one tile's pixels as display pixels, for TileRows.
  using TileScratch = std::array<uint32_t, kTilePixels>;

  // Tile memory comes from `pages`, which must outlive the surface.
  static Surface Fixed(int32_t width, int32_t height, ColorRef background,
                       PageSource& pages = SystemPages());
  static Surface Growing(int32_t initialWidth, int32_t initialHeight, ColorRef background,
                         PageSource& pages = SystemPages());

  Surface(Surface&&) noexcept = default;
  Surface& operator=(Surface&&) noexcept = default;
  ~Surface() = default;

  bool IsGrowing() const { return grid_.IsGrowing(); }
  // The extent: the part of the surface that is shown or written out.
  int32_t Width() const { return grid_.Width(); }
  int32_t Height() const { return grid_.Height(); }
  // The addressable area: pixels outside it are outside the surface.
  int32_t LimitWidth() const { return grid_.LimitWidth(); }
  int32_t LimitHeight() const { return grid_.LimitHeight(); }
  ColorRef Background() const { return background_; }

  // How the pixels are stored, for a writer that reads them: Index (every pixel is one of
  // IndexColours() or the background), Rgb or Colour. A surface with nothing painted says Rgb.
  PixelFormat Format() const { return format_; }
  // The colours index runs write: those of SetIndexColours, the gray ramp before it.
  const ColourTable& IndexColours() const { return indexColours_; }

  // Fills the whole surface with the background colour; a growing surface goes back to its
  // initial extent.
  void Clear();
  void Clear(ColorRef background);
  // Widens the extent of a growing surface to at least width x height (within the cap), as when
  // the window that shows it gets larger. A fixed surface keeps its size.
  void EnsureExtent(int32_t width, int32_t height) { grid_.EnsureExtent(width, height); }

  ColorRef Get(int32_t x, int32_t y) const {
    if (!grid_.Inside(x, y)) return kInvalidColor;
    const TileSlot& slot = grid_[grid_.TileIndex(x, y)];
    if (slot.pixels == nullptr || !TileGrid::Holds(slot, x, y)) return background_;
    return DisplayPixelAt(format_, slot.pixels, TileGrid::PixelIndex(x, y),
                          displayColours_.data()) &
           0x00FFFFFFu;
  }
  void Set(int32_t x, int32_t y, ColorRef colour);

  // The pixels of row y from column x up to end - 1 or to the end of x's tile, whichever comes
  // first, for a loop that reads and writes every one of them; (x, y) and (end - 1, y) must lie
  // inside the addressable area. Reading them makes the surface Colour.
  PixelRun RunAt(int32_t x, int32_t y, int32_t end) {
    const int32_t runEnd = RunEnd(x, end);
    uint8_t* at = Prepare(x, y, runEnd, PixelFormat::Colour, true);
    return PixelRun(at != nullptr ? reinterpret_cast<uint32_t*>(at) : droppedRow_.data(), x,
                    runEnd);
  }
  // The colours that index runs write, for the picture about to be painted. An index surface
  // that holds tiles becomes Colour first; false, with the out-of-memory mark set and the colours
  // unchanged, when there is no memory for that.
  bool SetIndexColours(const ColourTable& colours);
  // The same as RunAt, for a loop that writes every pixel of the run by index colour, reading
  // none.
  IndexRun WriteIndexRunAt(int32_t x, int32_t y, int32_t end) {
    const int32_t runEnd = RunEnd(x, end);
    uint8_t* at = Prepare(x, y, runEnd, PixelFormat::Index, false);
    if (at == nullptr) return IndexRun(DroppedBytes(), nullptr, nullptr, x, runEnd);
    if (format_ == PixelFormat::Index) return IndexRun(at, nullptr, nullptr, x, runEnd);
    return IndexRun(nullptr, reinterpret_cast<uint32_t*>(at), displayColours_.data(), x, runEnd);
  }
  // The same for a loop that writes every pixel of the run from three planes.
  RgbRun WriteRgbRunAt(int32_t x, int32_t y, int32_t end) {
    const int32_t runEnd = RunEnd(x, end);
    if (observer_ != nullptr) return ObservedRgbRunAt(x, y, runEnd);
    uint8_t* at = Prepare(x, y, runEnd, PixelFormat::Rgb, false);
    if (at == nullptr) return RgbRun(DroppedBytes(), nullptr, x, runEnd);
    if (format_ == PixelFormat::Rgb) return RgbRun(at, nullptr, x, runEnd, !cachedWrites_);
    return RgbRun(nullptr, reinterpret_cast<uint32_t*>(at), x, runEnd, !cachedWrites_);
  }
  // Tells observer of the pixels RGB runs write on rows their tiles did not hold (WriteObserver.h),
  // or nobody (nullptr, as at start). The observer must outlive its place here.
  void SetWriteObserver(WriteObserver* observer) { observer_ = observer; }
  // Whether runs from planes store through the cache (on) or past it (off, as at start): on for a
  // consumer that reads each row of tiles back soon after it is painted (PlanePacking.h).
  void SetCachedWrites(bool cached) { cachedWrites_ = cached; }
  bool CachedWrites() const { return cachedWrites_; }

  // Copies count pixels of row y from column x0 on, as ColorRef values; the range must lie
  // inside the addressable area.
  void CopyRow(int32_t y, int32_t x0, int32_t count, ColorRef* out) const;
  // The same as red, green, blue bytes, three a pixel: an Rgb surface's rows are copied as they
  // are stored.
  void CopyRowRgb(int32_t y, int32_t x0, int32_t count, uint8_t* out) const;
  // The pixels of rows y to y + rows - 1 of (x, y)'s tile (those of them inside the tile), from
  // column x to the tile's end, as display pixels, laid out as a tile is: the pointer points at
  // (x, y), a row is kTileWidth pixels on. A Colour tile that holds all its pixels hands out its
  // own memory (all of it then holds pixels); any other tile's pixels are written to the same
  // places in scratch. nullptr where that tile was never painted. For a display, which wraps a
  // tile as a picture of kTileWidth x kTileHeight.
  const uint32_t* TileRows(int32_t x, int32_t y, int32_t rows, TileScratch& scratch) const;
  // The stored bytes of (x, y)'s tile when the surface is Rgb and the tile holds all its pixels
  // (three bytes a pixel, R, G, B, a row kTileWidth pixels on, from the tile's first pixel), else
  // nullptr: for a reader that sums the tile as stored, converting nothing.
  const uint8_t* WholeRgbTile(int32_t x, int32_t y) const {
    if (format_ != PixelFormat::Rgb || !grid_.Inside(x, y)) return nullptr;
    const TileSlot& slot = grid_[grid_.TileIndex(x, y)];
    return slot.pixels != nullptr && TileGrid::Whole(slot) ? slot.pixels : nullptr;
  }

  // The tiles that a write or Clear may have changed since their mark was last taken: each
  // consumer of the marks has a bit of its own (ChangeMarks.h).
  static constexpr uint8_t kViewMark = 1;     // the window's view of the picture
  static constexpr uint8_t kReducedMark = 2;  // the window's reduced copy of the picture
  // Set by every write but an observed one (SetWriteObserver), and by Clear: the tile holds
  // pixels the observer was not told of.
  static constexpr uint8_t kReadBackMark = 4;
  bool Marked(int32_t x, int32_t y, uint8_t mark = kViewMark) const {
    return grid_.Inside(x, y) && marks_.Marked(grid_.TileIndex(x, y), mark);
  }
  // Takes the marks of every tile that holds a pixel of columns x0 to x1 - 1 of rows y0 to y1 - 1.
  void TakeMarks(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t mark = kViewMark) {
    marks_.Take(grid_, x0, y0, x1, y1, mark);
  }
  // The marks of tile row tileRow (rows tileRow * kTileHeight on), one byte a tile from column 0
  // to the limit: for a consumer that scans many tiles at once.
  const uint8_t* MarkRow(int32_t tileRow) const {
    return marks_.From(static_cast<size_t>(tileRow) * grid_.TilesAcross());
  }
  // The first of rows of tiles from to end - 1 with a tile marked `mark`, or end.
  int32_t NextMarkedRow(int32_t from, int32_t end, uint8_t mark) const {
    return static_cast<int32_t>(
        marks_.NextMarkedRow(static_cast<size_t>(from), static_cast<size_t>(end), mark));
  }

  // For a consumer that has taken rows 0 to y - 1: the memory of the rows of tiles wholly above
  // y serves the rows painted later. Pixels there read as the background afterwards, and later
  // writes there are dropped, until Clear.
  void ReleaseRowsAbove(int32_t y);

  // Memory held by painted tiles, in bytes.
  size_t TileBytes() const { return tileCount_ * TileBytesOf(format_); }
  // All tile memory held, painted tiles and spare memory.
  size_t HeldBytes() const { return memory_.HeldBytes(); }
  // Keeps the memory of the painted tiles and at most kKeptTileBytes more (at least that less
  // one slab, where there was as much), and gives the rest back: for a window after a decode.
  void GiveBackSpareTiles() { memory_.GiveBackSpare(TileBytes(), kKeptTileBytes); }
  // True when a tile could not be had since the last Clear.
  bool OutOfMemory() const { return outOfMemory_; }

 private:
  static constexpr size_t TileBytesOf(PixelFormat format) {
    return kTilePixels * BytesPerPixel(format);
  }

  Surface(int32_t width, int32_t height, bool growing, ColorRef background, PageSource& pages);

  static int32_t RunEnd(int32_t x, int32_t end) {
    const int32_t tileEnd = x / kTileWidth * kTileWidth + kTileWidth;
    return end < tileEnd ? end : tileEnd;
  }

  // The one way into a tile for a write of columns x to runEnd - 1 of row y (one tile's), in
  // the format `wanted` (Colour for Set and RunAt), read first when readsBack: the surface's
  // format chosen or made Colour, the tile's memory taken, the tile made to hold the columns
  // with the background around them where it must, the tile marked and the extent widened.
  // Where (x, y) is stored in Format(), or nullptr when the write is dropped.
  //
  // With observing, a write of a row the tile did not hold marks the tile without kReadBackMark,
  // and observing tells so (observed) and whether the tile held no row before (firstInTile).
  struct Observing {
    bool observed = false;
    bool firstInTile = false;
  };
  uint8_t* Prepare(int32_t x, int32_t y, int32_t runEnd, PixelFormat wanted, bool readsBack,
                   Observing* observing = nullptr) {
    if (y < writableFrom_) return nullptr;
    if (wanted != format_ && format_ != PixelFormat::Colour && !ChangeFormat(wanted)) {
      return nullptr;
    }
    const size_t t = grid_.TileIndex(x, y);
    TileSlot& slot = grid_[t];
    if (slot.pixels == nullptr && !TakeTile(slot)) return nullptr;
    const uint32_t bit = TileGrid::RowBit(y);
    const auto first = static_cast<uint32_t>(x % kTileWidth);
    const uint32_t end = first + static_cast<uint32_t>(runEnd - x);
    const bool newRow = (slot.rows & bit) == 0;
    const bool firstInTile = slot.rows == 0;
    // A row the tile holds takes a run within its columns. A new row is taken as the run makes
    // it when nothing reads it back and it is the tile's first row or one of the same columns as
    // the others: then nothing around it needs the background.
    const bool fits =
        newRow ? !readsBack && (slot.rows == 0 || (first == slot.first && end == slot.end))
               : first >= slot.first && end <= slot.end;
    if (!fits) {
      if (!WidenTile(slot, bit, first, end, readsBack)) return nullptr;
    } else if (newRow) {
      slot.rows |= bit;
      slot.first = static_cast<uint16_t>(first);
      slot.end = static_cast<uint16_t>(end);
    }
    if (observing != nullptr && newRow) {
      observing->observed = true;
      observing->firstInTile = firstInTile;
      marks_.Mark(t, static_cast<size_t>(y / kTileHeight),
                  static_cast<uint8_t>(ChangeMarks::kEvery & ~kReadBackMark));
    } else {
      marks_.Mark(t, static_cast<size_t>(y / kTileHeight));
    }
    grid_.Widen(runEnd, y);
    return slot.pixels + TileGrid::PixelIndex(x, y) * BytesPerPixel(format_);
  }
  RgbRun ObservedRgbRunAt(int32_t x, int32_t y, int32_t runEnd) {
    Observing observing;
    uint8_t* at = Prepare(x, y, runEnd, PixelFormat::Rgb, false, &observing);
    if (at == nullptr) return RgbRun(DroppedBytes(), nullptr, x, runEnd);
    WriteObserver* observer = observing.observed ? observer_ : nullptr;
    if (format_ == PixelFormat::Rgb) {
      return RgbRun(at, nullptr, x, runEnd, !cachedWrites_, observer, y, observing.firstInTile);
    }
    return RgbRun(nullptr, reinterpret_cast<uint32_t*>(at), x, runEnd, !cachedWrites_, observer, y,
                  observing.firstInTile);
  }
  // The format for a write of `wanted`: chosen when no tile is held, else Colour.
  bool ChangeFormat(PixelFormat wanted);
  // Every tile becomes Colour with the same colours; false, with the out-of-memory mark set and
  // nothing changed, when there is no memory for that.
  bool MakeColour();
  // The slot takes memory for a tile; false, with the out-of-memory mark set, when there is none.
  bool TakeTile(TileSlot& slot);
  // The tile is made to hold row `bit`'s columns first to end - 1: its rows filled with the
  // background around what they hold, and the row too when it is new and not written whole.
  bool WidenTile(TileSlot& slot, uint32_t bit, uint32_t first, uint32_t end, bool readsBack);
  // Stores `count` background pixels from `at` on.
  void FillBackground(uint8_t* at, size_t count) const;
  void FindBackgroundIndex();
  uint8_t* DroppedBytes() { return reinterpret_cast<uint8_t*>(droppedRow_.data()); }

  TileGrid grid_;
  ChangeMarks marks_;
  TileMemory memory_;
  ColorRef background_ = 0;
  PixelFormat format_ = PixelFormat::Rgb;
  size_t tileCount_ = 0;
  bool outOfMemory_ = false;
  bool cachedWrites_ = false;
  WriteObserver* observer_ = nullptr;
  // Rows above this one were released (ReleaseRowsAbove): writes there are dropped.
  int32_t writableFrom_ = 0;
  ColourTable indexColours_{};
  // The same as display pixels, and the first index of the background among them, or -1.
  DisplayColours displayColours_{};
  int32_t backgroundIndex_ = -1;
  // Where the pixels of a run without a tile go, and nothing reads them: the surface's own, so
  // that surfaces on different threads share nothing.
  alignas(64) std::array<uint32_t, kTileWidth> droppedRow_{};
};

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
