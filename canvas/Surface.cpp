/*
 * Carries out what the inline calls of Surface leave to it: clearing, changing the stored format,
 * taking and widening tiles, releasing rows and copying pixels out. A write enters through
 * Prepare, which may call ChangeFormat, then TakeTile, then WidenTile; the order matters because
 * the size and layout of a tile follow format_. The readers look at a slot's rows and columns
 * first and give the background for whatever lies outside them, so tile memory is left unfilled
 * until a write needs it filled. format_ holds for all tiles at once, and tileCount_ must match
 * the slots that hold memory.
 */
#include "canvas/Surface.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace canvas {

// Members are initialised in the order of their declaration, so grid_ must stay declared before
// marks_ and memory_, which are sized from it. The limit comes to 3 + 4 = 7 bytes for each pixel
// of the grid.
Surface::Surface(int32_t width, int32_t height, bool growing, ColorRef background,
                 PageSource& pages)
    : grid_(width, height, growing),
      marks_(grid_.TilesAcross(), grid_.TileRows()),
      // In use at once, at most: every tile in RGB and the same in colours while it is converted.
      memory_(pages, grid_.TileCount() *
                         (TileBytesOf(PixelFormat::Rgb) + TileBytesOf(PixelFormat::Colour))),
      background_(background & 0x00FFFFFFu) {
  // Until SetIndexColours is called, index i means gray i: index 200 is stored as display pixel
  // 0xFFC8C8C8.
  for (uint32_t i = 0; i < 256; ++i) {
    indexColours_[i] = Rgb(i, i, i);
    displayColours_[i] = DisplayPixel(indexColours_[i]);
  }
  FindBackgroundIndex();
}

Surface Surface::Fixed(int32_t width, int32_t height, ColorRef background, PageSource& pages) {
  return Surface(width, height, false, background, pages);
}

Surface Surface::Growing(int32_t initialWidth, int32_t initialHeight, ColorRef background,
                         PageSource& pages) {
  return Surface(initialWidth, initialHeight, true, background, pages);
}

// Only tiles that held memory are marked, since the others read as the background already. The
// slots are emptied before their memory is given up for reuse, and the extent is reset last
// because the loop finds the tiles through it.
void Surface::Clear() {
  if (tileCount_ != 0) {
    for (size_t t = 0, n = grid_.TilesInExtentRows(); t < n; ++t) {
      if (grid_[t].pixels == nullptr) continue;
      grid_[t] = TileSlot{};
      marks_.Mark(t, t / grid_.TilesAcross());
    }
  }
  memory_.GiveAll();
  tileCount_ = 0;
  outOfMemory_ = false;
  writableFrom_ = 0;
  format_ = PixelFormat::Rgb;
  grid_.ResetExtent();
}

void Surface::Clear(ColorRef background) {
  const ColorRef colour = background & 0x00FFFFFFu;
  // A new background changes every tile, painted or not.
  if (colour != background_) marks_.MarkAll();
  background_ = colour;
  FindBackgroundIndex();
  Clear();
}

// Must run again whenever background_ or displayColours_ changes. If several indexes have the
// background's colour the first is taken, and they all read the same.
void Surface::FindBackgroundIndex() {
  const auto found =
      std::find(displayColours_.begin(), displayColours_.end(), DisplayPixel(background_));
  backgroundIndex_ =
      found != displayColours_.end() ? static_cast<int32_t>(found - displayColours_.begin()) : -1;
}

bool Surface::SetIndexColours(const ColourTable& colours) {
  DisplayColours display{};
  for (size_t i = 0; i < display.size(); ++i)
    display[i] = DisplayPixel(colours[i]);
  // Compared as display pixels, so a difference in the top byte of a colour alone converts
  // nothing.
  if (display == displayColours_) return true;
  // The indexes held name the old colours.
  if (format_ == PixelFormat::Index && tileCount_ != 0 && !MakeColour()) return false;
  // Replaced only now: MakeColour looks the held indexes up in the old colours, and when it fails
  // those colours must still stand.
  for (size_t i = 0; i < display.size(); ++i)
    indexColours_[i] = colours[i] & 0x00FFFFFFu;
  displayColours_ = display;
  FindBackgroundIndex();
  return true;
}

void Surface::Set(int32_t x, int32_t y, ColorRef colour) {
  // Prepare tests no bounds against the grid, so this must come before it.
  if (!grid_.Inside(x, y)) return;
  uint8_t* at = Prepare(x, y, x + 1, PixelFormat::Colour, false);
  if (at != nullptr) *reinterpret_cast<uint32_t*>(at) = DisplayPixel(colour);
}

// With no tile held there is nothing to convert and any format can be taken. Otherwise the result
// is Colour whatever was wanted: an RGB run on held Index tiles does not make them Rgb.
bool Surface::ChangeFormat(PixelFormat wanted) {
  if (tileCount_ == 0) {
    format_ = wanted;
    return true;
  }
  return MakeColour();
}

bool Surface::MakeColour() {
  if (format_ == PixelFormat::Colour) return true;
  if (tileCount_ != 0) {
    constexpr size_t kColourBytes = TileBytesOf(PixelFormat::Colour);
    // All or nothing: the memory for every tile first.
    if (!memory_.Reserve(tileCount_, kColourBytes)) {
      outOfMemory_ = true;
      return false;
    }
    // The new tiles are taken from here on, so what lies before is old tiles, retired once every
    // slot points to its new one.
    const TileMemory::Position start = memory_.Next();
    const size_t bytesPerPixel = BytesPerPixel(format_);
    for (size_t t = 0, n = grid_.TilesInExtentRows(); t < n; ++t) {
      TileSlot& slot = grid_[t];
      if (slot.pixels == nullptr) continue;
      auto* colours = reinterpret_cast<uint32_t*>(memory_.Take(kColourBytes));
      // Each step clears the lowest set bit, whose position is the row: rows 0b1010 visits row 1,
      // then row 3.
      for (uint32_t rows = slot.rows; rows != 0; rows &= rows - 1) {
        // Pixels keep their place in the tile, so the slot's rows and columns stay true after the
        // move; what lies outside them is not copied.
        const size_t start = static_cast<size_t>(std::countr_zero(rows)) * kTileWidth + slot.first;
        ToDisplay(format_, slot.pixels + start * bytesPerPixel, slot.end - slot.first,
                  displayColours_.data(), colours + start);
      }
      slot.pixels = reinterpret_cast<uint8_t*>(colours);
    }
    memory_.RetireBefore(start);
  }
  // Set last, because the loop above still reads the tiles in the old format.
  format_ = PixelFormat::Colour;
  return true;
}

// format_ must be settled before, as it decides the size taken. The slot starts with no rows, so
// the new tile still reads as background.
bool Surface::TakeTile(TileSlot& slot) {
  uint8_t* pixels = memory_.Take(TileBytesOf(format_));
  if (pixels == nullptr) {
    outOfMemory_ = true;
    return false;
  }
  slot = TileSlot{pixels, 0, 0, 0};
  ++tileCount_;
  return true;
}

void Surface::FillBackground(uint8_t* at, size_t count) const {
  // The index counts only in Index format, and there WidenTile turns the surface into Colour
  // before filling when it is -1; the max merely keeps the cast in range.
  FillStored(format_, at, count, DisplayPixel(background_),
             static_cast<uint8_t>(std::max(backgroundIndex_, 0)));
}

bool Surface::WidenTile(TileSlot& slot, uint32_t bit, uint32_t first, uint32_t end,
                        bool readsBack) {
  const bool newRow = (slot.rows & bit) == 0;
  // A row that is read back is filled even when the run spans the whole tile, since its memory may
  // hold anything.
  const bool fillsRow = newRow && (readsBack || first != 0 || end != kTileWidth);
  const bool fillsAround = slot.rows != 0 && (slot.first != 0 || slot.end != kTileWidth);
  if (!fillsRow && !fillsAround) {
    slot.first = 0;
    slot.end = kTileWidth;
    slot.rows |= bit;
    return true;
  }
  // An index tile can store the background only as one of the index colours.
  if (format_ == PixelFormat::Index && backgroundIndex_ < 0 && !MakeColour()) return false;
  // Read after MakeColour, which may have changed both the format and slot.pixels.
  const size_t bytesPerPixel = BytesPerPixel(format_);
  // With columns 10 to 19 held (first 10, end 20), each held row gets 10 background pixels in
  // front and kTileWidth - 20 from column 20 on. The new row is not in slot.rows yet.
  for (uint32_t rows = fillsAround ? slot.rows : 0; rows != 0; rows &= rows - 1) {
    uint8_t* row =
        slot.pixels + static_cast<size_t>(std::countr_zero(rows)) * kTileWidth * bytesPerPixel;
    FillBackground(row, slot.first);
    FillBackground(row + slot.end * bytesPerPixel, kTileWidth - slot.end);
  }
  slot.first = 0;
  slot.end = kTileWidth;
  if (fillsRow) {
    FillBackground(
        slot.pixels + static_cast<size_t>(std::countr_zero(bit)) * kTileWidth * bytesPerPixel,
        kTileWidth);
  }
  slot.rows |= bit;
  return true;
}

// Only whole rows of tiles go: y = 2 * kTileHeight + 5 releases the first two. The scan starts at
// writableFrom_, because tiles above it are gone and Prepare refuses writes there.
void Surface::ReleaseRowsAbove(int32_t y) {
  const int32_t rowsOfTiles = std::clamp(y, 0, grid_.LimitHeight()) / kTileHeight;
  const size_t end =
      std::min(static_cast<size_t>(rowsOfTiles) * grid_.TilesAcross(), grid_.TilesInExtentRows());
  for (size_t t = static_cast<size_t>(writableFrom_ / kTileHeight) * grid_.TilesAcross(); t < end;
       ++t) {
    TileSlot& slot = grid_[t];
    if (slot.pixels == nullptr) continue;
    memory_.Give(slot.pixels, TileBytesOf(format_));
    slot = TileSlot{};
    --tileCount_;
    marks_.Mark(t, t / grid_.TilesAcross());
  }
  // The maximum keeps a later call with a smaller y from opening released rows to writes again.
  writableFrom_ = std::max(writableFrom_, rowsOfTiles * kTileHeight);
}

void Surface::CopyRow(int32_t y, int32_t x0, int32_t count, ColorRef* out) const {
  TileScratch scratch;
  for (int32_t x = x0; x < x0 + count;) {
    // Up to the tile's edge or the end of the range: 10 pixels starting 3 columns before an edge
    // take 3 first.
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

namespace {

// count colours to out as R, G, B bytes: four pixels at a time in one 8-byte and one 4-byte store,
// the rest one by one.
template <typename ColourOf>
void PutRgb(uint8_t* out, size_t count, ColourOf colourOf) {
  static_assert(std::endian::native == std::endian::little, "colours are stored R, G, B, A");
  size_t i = 0;
  for (; i + 4 <= count; i += 4, out += 12) {
    const uint64_t c0 = colourOf(i) & 0xFFFFFFu, c1 = colourOf(i + 1) & 0xFFFFFFu;
    const uint64_t c2 = colourOf(i + 2) & 0xFFFFFFu, c3 = colourOf(i + 3) & 0xFFFFFFu;
    // Only the red and green of c2 fit in low; its blue opens high, before c3. Colours 0x030201,
    // 0x060504 and 0x090807 give low 0x0807060504030201, stored as bytes 1 to 8, and 9 follows.
    const uint64_t low = c0 | c1 << 24 | c2 << 48;
    const auto high = static_cast<uint32_t>(c2 >> 16 | c3 << 8);
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 4);
  }
  for (; i < count; ++i, out += 3) {
    const uint32_t colour = colourOf(i);
    out[0] = RedOf(colour);
    out[1] = GreenOf(colour);
    out[2] = BlueOf(colour);
  }
}

}  // namespace

void Surface::CopyRowRgb(int32_t y, int32_t x0, int32_t count, uint8_t* out) const {
  const ColorRef background = background_;
  auto putBackground = [&out, background](size_t pixels) {
    PutRgb(out, pixels, [background](size_t) { return background; });
    out += 3 * pixels;
  };
  for (int32_t x = x0; x < x0 + count;) {
    const int32_t inTile = std::min(kTileWidth - x % kTileWidth, x0 + count - x);
    // Nothing tests the bounds here, so the range must lie inside the addressable area.
    const TileSlot& slot = grid_[grid_.TileIndex(x, y)];
    // The columns of this row that the tile holds, within the run; the rest is background.
    const auto first = static_cast<uint32_t>(x % kTileWidth);
    const uint32_t end = first + static_cast<uint32_t>(inTile);
    // An empty held part at the end makes the whole piece background when the tile lacks this row.
    uint32_t heldFirst = end, heldEnd = end;
    if (slot.pixels != nullptr && (slot.rows & TileGrid::RowBit(y)) != 0) {
      // For a run of columns 10 to 29 and a tile holding 20 to 49, this gives 20 and 30: 10
      // background pixels, 10 held, none after. A tile holding only 0 to 4 gives 10 and 10, so
      // nothing is held.
      heldFirst = std::clamp<uint32_t>(slot.first, first, end);
      heldEnd = std::clamp<uint32_t>(slot.end, heldFirst, end);
    }
    putBackground(heldFirst - first);
    const size_t held = heldEnd - heldFirst;
    if (held != 0) {
      const size_t at = static_cast<size_t>(y % kTileHeight) * kTileWidth + heldFirst;
      if (format_ == PixelFormat::Rgb) {
        std::memcpy(out, slot.pixels + 3 * at, 3 * held);
      } else if (format_ == PixelFormat::Index) {
        const uint8_t* indexes = slot.pixels + at;
        const uint32_t* colours = displayColours_.data();
        PutRgb(out, held, [indexes, colours](size_t i) { return colours[indexes[i]]; });
      } else {
        const auto* pixels = reinterpret_cast<const uint32_t*>(slot.pixels) + at;
        PutRgb(out, held, [pixels](size_t i) { return pixels[i]; });
      }
      out += 3 * held;
    }
    putBackground(end - heldEnd);
    x += inTile;
  }
}

const uint32_t* Surface::TileRows(int32_t x, int32_t y, int32_t rows, TileScratch& scratch) const {
  if (!grid_.Inside(x, y)) return nullptr;
  const TileSlot& slot = grid_[grid_.TileIndex(x, y)];
  if (slot.pixels == nullptr) return nullptr;
  if (format_ == PixelFormat::Colour && TileGrid::Whole(slot)) {
    return reinterpret_cast<const uint32_t*>(slot.pixels) + TileGrid::PixelIndex(x, y);
  }
  const uint32_t background = DisplayPixel(background_);
  const size_t bytesPerPixel = BytesPerPixel(format_);
  const int32_t firstRow = y % kTileHeight;
  // A count of zero or less still yields one row, and rows past the tile's end are left out.
  const int32_t endRow = std::min(kTileHeight, firstRow + std::max(rows, 1));
  const auto firstColumn = static_cast<uint32_t>(x % kTileWidth);
  for (int32_t r = firstRow; r < endRow; ++r) {
    const size_t start = static_cast<size_t>(r) * kTileWidth;
    uint32_t* out = scratch.data() + start;
    if ((slot.rows & (uint32_t{1} << r)) == 0) {
      std::fill(out + firstColumn, out + kTileWidth, background);
      continue;
    }
    // The held columns from firstColumn on. With firstColumn 30 and columns 10 to 19 held, from
    // and to are both 30 and the row is all background.
    const uint32_t from = std::max<uint32_t>(firstColumn, slot.first);
    const uint32_t to = std::max<uint32_t>(from, slot.end);
    std::fill(out + firstColumn, out + from, background);
    ToDisplay(format_, slot.pixels + (start + from) * bytesPerPixel, to - from,
              displayColours_.data(), out + from);
    std::fill(out + to, out + kTileWidth, background);
  }
  // Scratch is written only from column x on and in the rows asked for; elsewhere it keeps what it
  // held.
  return scratch.data() + TileGrid::PixelIndex(x, y);
}

namespace {
// Built on first use and shared by all default handles, which therefore compare equal and always
// have a surface to point to.
Surface& EmptySurface() {
  static Surface empty = Surface::Fixed(0, 0, 0);
  return empty;
}
}  // namespace

Dc::Dc() : surface_(&EmptySurface()) {}

}  // namespace canvas
