// The persistent image reduced by 8, 16, 32, 64 and 128 on each side, for the view at those
// zooms: a cell of level k is the mean of a block of 2^k x 2^k picture pixels, kept with two
// bits below the unit (so that a mean of means is still within a quarter of a unit of the
// block's own mean), ten bits a channel in 32 bits. A level-3 cell is the mean of one eighth of a
// tile's width in all of its eight rows, so a tile changed is 64 cells changed, and every level
// above follows from the one below.
//
// It follows the surface's reduced marks (Surface::kReducedMark), taken here alone, so that a
// refresh at any of these zooms costs what the changed tiles cost, whatever the picture's size;
// memory: 4 bytes a 64 picture pixels and a third more for the levels above, about a twelfth of
// the smallest (one byte a pixel) picture's. Pixels beyond the extent count as the background.
//
// Given to the surface as its write observer (Surface::SetWriteObserver), it sums the blocks of
// opaque RGB rows as they are written, from the planes still in the cache, and a tile that only
// such writes changed since it was empty is reduced from those sums, not read back from memory;
// any other write (Surface::kReadBackMark) is read back, so that every cell stays exact.
//
// Takes: the surface and its reduced marks. Leaves: the cells of every block whose tile was
// marked, the marks taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "canvas/Surface.h"
#include "commands/Geometry.h"

namespace commands {

class ReducedCopy final : public canvas::WriteObserver {
 public:
  static constexpr int kFirstLevel = 3;
  static constexpr int kLastLevel = 7;
  static constexpr int32_t kCellsPerTile = canvas::Surface::kTileWidth >> kFirstLevel;
  static_assert(canvas::Surface::kTileHeight == 1 << kFirstLevel,
                "a level-3 cell takes a tile's whole height");

  // The reduction for a zoom of 1 / divisor, or 0 when the copy holds none for it.
  static int LevelFor(int32_t divisor);

  // Forgets every cell: the copy is all background at the surface's extent, and the surface's
  // reduced marks are taken. For a surface just cleared.
  void Forget(canvas::Surface& surface);
  // Brings the copy up to date with every tile marked since the last update, and gives the
  // part of the picture (in picture pixels) whose cells changed. With holdPaintingRow the lowest
  // row of marked tiles keeps its marks for the next update: during a decode it is the row of
  // tiles being painted, whose rows below the last one painted would be read now and again.
  Rect Update(canvas::Surface& surface, bool holdPaintingRow);

  // Level level's cells of columns shown.x to shown.Right() - 1 and rows shown.y on, rounded
  // to whole units, as a tile stores pixels (0xFFBBGGRR), row by row, stride pixels apart. Cells
  // beyond the copy are the background.
  void Render(int level, const Rect& shown, uint32_t* out, size_t stride) const;
  // Memory the cells hold, in bytes.
  size_t Bytes() const;

  // Level level's cell (column, row), each channel in quarters of a unit; for tests.
  uint32_t Cell(int level, int32_t column, int32_t row) const;
  // Tiles reduced from observed sums and tiles read back, since the copy was made; for tests.
  int64_t TilesSummed() const { return tilesSummed_; }
  int64_t TilesReadBack() const { return tilesReadBack_; }

  void RgbWritten(int32_t x, int32_t y, int32_t count, const uint8_t* red, const uint8_t* green,
                  const uint8_t* blue, bool firstInTile) override;

 private:
  struct Level {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> cells;
  };

  Level& At(int level) { return levels_[static_cast<size_t>(level - kFirstLevel)]; }
  const Level& At(int level) const { return levels_[static_cast<size_t>(level - kFirstLevel)]; }
  // Every level's size for the surface's extent; new cells are background.
  void Follow(const canvas::Surface& surface);
  void Resize(Level& level, int32_t width, int32_t height) const;
  void ReduceTile(const canvas::Surface& surface, int32_t tileColumn, int32_t tileRow,
                  canvas::Surface::TileScratch& scratch);

  // A tile's sums of each channel over each of its level-3 blocks, the background counted for the
  // pixels not written: channel by channel, two cells to 16 bytes.
  struct TileSums {
    alignas(16) std::array<std::array<uint64_t, kCellsPerTile>, 3> planes;
  };
  static uint64_t TileKey(int32_t tileColumn, int32_t tileRow) {
    return static_cast<uint64_t>(static_cast<uint32_t>(tileRow)) << 32 |
           static_cast<uint32_t>(tileColumn);
  }
  void ForgetSums();

  std::array<Level, kLastLevel - kFirstLevel + 1> levels_;
  uint32_t backgroundCell_ = 0;
  canvas::ColorRef background_ = 0;
  // The sums of the tiles written since they were empty by observed writes alone, until they are
  // reduced: those of the rows of tiles painted since the last update.
  std::unordered_map<uint64_t, TileSums> observed_;
  uint64_t lastKey_ = 0;
  TileSums* lastSums_ = nullptr;
  int64_t tilesSummed_ = 0;
  int64_t tilesReadBack_ = 0;
};

}  // namespace commands
