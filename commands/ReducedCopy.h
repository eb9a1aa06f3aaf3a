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

  // The vectors that sum observed rows: the widest the machine has, 16 bytes, or none; every
  // kind gives the same cells.
  enum class Vectors { Widest, Narrow, None };
  explicit ReducedCopy(Vectors vectors = Vectors::Widest);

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
  // The most memory of cells given back that is kept for the next picture (the pages of a
  // large picture's copy are not asked of the system again at each open), an eighth of what the
  // surface keeps of its tiles.
  static constexpr size_t kKeptBytes = canvas::Surface::kKeptTileBytes / 8;
  // Memory kept so, in bytes.
  size_t SpareBytes() const { return spareBytes_; }

  // Level level's cell (column, row), each channel in quarters of a unit; for tests.
  uint32_t Cell(int level, int32_t column, int32_t row) const;
  // Tiles reduced from observed sums and tiles read back, since the copy was made; for tests.
  int64_t TilesSummed() const { return tilesSummed_; }
  int64_t TilesReadBack() const { return tilesReadBack_; }

  void RgbWritten(int32_t x, int32_t y, int32_t count, const uint8_t* red, const uint8_t* green,
                  const uint8_t* blue, bool firstInTile) override;

 private:
  // A level's cells in chunks of whole rows, so that a picture growing by rows adds chunks
  // instead of moving every cell.
  static constexpr int32_t kChunkShift = 5;
  static constexpr int32_t kChunkRows = 1 << kChunkShift;
  struct Level {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::vector<uint32_t>> chunks;

    uint32_t* Row(int32_t row) {
      return chunks[static_cast<size_t>(row >> kChunkShift)].data() +
             static_cast<size_t>(row & (kChunkRows - 1)) * static_cast<size_t>(width);
    }
    const uint32_t* Row(int32_t row) const {
      return chunks[static_cast<size_t>(row >> kChunkShift)].data() +
             static_cast<size_t>(row & (kChunkRows - 1)) * static_cast<size_t>(width);
    }
  };

  Level& At(int level) { return levels_[static_cast<size_t>(level - kFirstLevel)]; }
  const Level& At(int level) const { return levels_[static_cast<size_t>(level - kFirstLevel)]; }
  // Every level's size for the surface's extent; new cells are background.
  void Follow(const canvas::Surface& surface);
  void Resize(Level& level, int32_t width, int32_t height);
  // A chunk of cells, all background: one given back before when there is one.
  std::vector<uint32_t> TakeChunk(size_t cells);
  // The level's chunks kept for the levels of the next picture, up to kKeptBytes; the level is
  // left empty.
  void GiveBack(Level& level);
  void ReduceTile(const canvas::Surface& surface, int32_t tileColumn, int32_t tileRow,
                  canvas::Surface::TileScratch& scratch);
  // Level level's cells of columns c0 to c1 - 1 and rows r0 to r1 - 1 from the level below.
  void ReduceLevel(int level, int32_t c0, int32_t c1, int32_t r0, int32_t r1);

  // A tile's sums of each channel over each of its level-3 blocks, the background counted for the
  // pixels not written (with backgroundRows): channel by channel, in 16 bits each (the
  // places are in ReducedCopy.cpp).
  struct TileSums {
    alignas(32) std::array<std::array<uint16_t, kCellsPerTile>, 3> planes;
    // Rows of background each block's sum still lacks: rows written whole add their pixels and
    // leave the background they replace (one row of it less) to the reduction.
    int32_t backgroundRows = 0;
  };
  // The sums of the tiles of one row of tiles that observed writes alone painted since they were
  // empty, until they are reduced; a slot whose tileRow is -1 is free, its memory kept.
  // What a slot holds of a tile: nothing, its sums, or its sums already made into its cells
  // (every row written whole), which the next update takes as they are.
  enum Held : uint8_t { kNone, kSummed, kReduced };
  struct ObservedRow {
    int32_t tileRow = -1;
    int32_t tilesHeld = 0;
    std::vector<TileSums> tiles;
    std::vector<uint8_t> held;
  };
  ObservedRow* FindObserved(int32_t tileRow);
  // Any observed run but a later whole row of the row of tiles being painted.
  void SumRun(int32_t x, int32_t y, int32_t count, const uint8_t* const (&planes)[3],
              bool firstInTile);
  // A tile's level-3 cells from its sums.
  void CellsFromSums(const TileSums& sums, uint32_t* cells) const;
  static void CellsFromSumsSse2(const TileSums& sums, const uint16_t (&owed)[3], uint32_t* cells);
  // The sums of a tile that held nothing before, all background when fill says so (else the
  // caller stores every one), made ready for its rows.
  TileSums* StartSums(int32_t tileColumn, int32_t tileRow, bool fill);
  // The tile's sums, when they are held and not yet reduced: its next reduction takes them (and
  // lets them go).
  TileSums* HeldSums(ObservedRow* row, int32_t tileColumn);
  static bool IsReduced(const ObservedRow* row, int32_t tileColumn) {
    const auto column = static_cast<size_t>(tileColumn);
    return row != nullptr && column < row->held.size() && row->held[column] == kReduced;
  }
  // A tile whose every row was written whole made into its level-3 cells (when the level holds
  // its columns), its sums let go.
  void ReduceWhole(ObservedRow& row, int32_t tileColumn);
  void LetGo(ObservedRow& row, int32_t tileColumn);
  void ForgetSums();

  Vectors vectors_;
  // What adds a row written whole to a tile's sums, for the vectors: [1] for the tile's first
  // row, which stores them.
  using WholeRowAdder = void (*)(uint16_t* const (&sums)[3], const uint8_t* const (&planes)[3]);
  std::array<WholeRowAdder, 2> addWholeRow_{};
  std::array<Level, kLastLevel - kFirstLevel + 1> levels_;
  std::vector<std::vector<uint32_t>> spare_;
  size_t spareBytes_ = 0;
  uint32_t backgroundCell_ = 0;
  canvas::ColorRef background_ = 0;
  // The rows of tiles painted since the last update: a few during a decode.
  std::vector<ObservedRow> observed_;
  // The slot of the row of tiles the last observed run wrote to (observed_ may move it: found
  // again after each new slot).
  ObservedRow* lastRow_ = nullptr;
  int64_t tilesSummed_ = 0;
  int64_t tilesReadBack_ = 0;
};

}  // namespace commands
