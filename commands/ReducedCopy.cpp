#include "commands/ReducedCopy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace commands {

namespace {

using canvas::Surface;

constexpr uint32_t kChannelBits = 10;
constexpr uint32_t kChannelMask = (1u << kChannelBits) - 1;

uint32_t Pack(uint32_t red, uint32_t green, uint32_t blue) {
  return red | green << kChannelBits | blue << 2 * kChannelBits;
}

// The mean of four cells, channel by channel, rounded to the nearest quarter.
uint32_t MeanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t mean = 0;
  for (uint32_t shift = 0; shift < 3 * kChannelBits; shift += kChannelBits) {
    const uint32_t sum = (a >> shift & kChannelMask) + (b >> shift & kChannelMask) +
                         (c >> shift & kChannelMask) + (d >> shift & kChannelMask);
    mean |= (sum + 2) >> 2 << shift;
  }
  return mean;
}

// A cell in whole units, as a tile stores a pixel.
uint32_t ToPixel(uint32_t cell) {
  uint32_t pixel = 0xFF000000u;
  for (uint32_t channel = 0; channel < 3; ++channel) {
    const uint32_t quarters = cell >> channel * kChannelBits & kChannelMask;
    pixel |= std::min<uint32_t>((quarters + 2) >> 2, 255) << 8 * channel;
  }
  return pixel;
}

int32_t Half(int32_t length) {
  return (length + 1) / 2;
}

constexpr int32_t kBlock = 1 << ReducedCopy::kFirstLevel;
constexpr int32_t kCells = ReducedCopy::kCellsPerTile;

// The sums of each channel over every block of 8 x 8 pixels of a tile's rows (display pixels,
// a row kTileWidth pixels on), at most 64 x 255 each.
void SumBlocksPlain(const uint32_t* pixels, uint32_t (*sums)[3]) {
  for (int32_t cell = 0; cell < kCells; ++cell) {
    uint32_t red = 0, green = 0, blue = 0;
    for (int32_t row = 0; row < Surface::kTileHeight; ++row) {
      const uint32_t* block = pixels + row * Surface::kTileWidth + cell * kBlock;
      for (int32_t column = 0; column < kBlock; ++column) {
        red += block[column] & 0xFF;
        green += block[column] >> 8 & 0xFF;
        blue += block[column] >> 16 & 0xFF;
      }
    }
    sums[cell][0] = red;
    sums[cell][1] = green;
    sums[cell][2] = blue;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels of a row at a time: their bytes shuffled into eight reds, eight greens, eight
// blues and eight alphas, each eight added up at once by a sum of absolute differences from zero.
__attribute__((target("ssse3"))) void SumBlocksSsse3(const uint32_t* pixels, uint32_t (*sums)[3]) {
  const __m128i planar = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m128i zero = _mm_setzero_si128();
  for (int32_t cell = 0; cell < kCells; ++cell) {
    __m128i redGreen = zero, blueAlpha = zero;
    for (int32_t row = 0; row < Surface::kTileHeight; ++row) {
      const auto* block =
          reinterpret_cast<const __m128i*>(pixels + row * Surface::kTileWidth + cell * kBlock);
      const __m128i left = _mm_shuffle_epi8(_mm_loadu_si128(block), planar);
      const __m128i right = _mm_shuffle_epi8(_mm_loadu_si128(block + 1), planar);
      redGreen = _mm_add_epi64(redGreen, _mm_sad_epu8(_mm_unpacklo_epi32(left, right), zero));
      blueAlpha = _mm_add_epi64(blueAlpha, _mm_sad_epu8(_mm_unpackhi_epi32(left, right), zero));
    }
    sums[cell][0] = static_cast<uint32_t>(_mm_cvtsi128_si32(redGreen));
    sums[cell][1] = static_cast<uint32_t>(_mm_extract_epi16(redGreen, 4));
    sums[cell][2] = static_cast<uint32_t>(_mm_cvtsi128_si32(blueAlpha));
  }
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// The same from a whole tile stored as R, G, B bytes: the eight rows added byte by byte into 16
// bits (at most 8 x 255; a loop the compiler turns into vector adds), then each block's 24
// columns of sums added by channel.
void SumRgbBlocks(const uint8_t* bytes, uint32_t (*sums)[3]) {
  constexpr int32_t kRowBytes = 3 * Surface::kTileWidth;
  alignas(64) uint16_t columns[kRowBytes];
  for (int32_t i = 0; i < kRowBytes; ++i)
    columns[i] = bytes[i];
  for (int32_t row = 1; row < Surface::kTileHeight; ++row) {
    const uint8_t* from = bytes + row * kRowBytes;
    for (int32_t i = 0; i < kRowBytes; ++i)
      columns[i] = static_cast<uint16_t>(columns[i] + from[i]);
  }
  for (int32_t cell = 0; cell < kCells; ++cell) {
    const uint16_t* block = columns + cell * 3 * kBlock;
    uint32_t red = 0, green = 0, blue = 0;
    for (int32_t column = 0; column < kBlock; ++column) {
      red += block[3 * column];
      green += block[3 * column + 1];
      blue += block[3 * column + 2];
    }
    sums[cell][0] = red;
    sums[cell][1] = green;
    sums[cell][2] = blue;
  }
}

void SumBlocks(const uint32_t* pixels, uint32_t (*sums)[3]) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasSsse3()) return SumBlocksSsse3(pixels, sums);
#endif
  SumBlocksPlain(pixels, sums);
}

}  // namespace

int ReducedCopy::LevelFor(int32_t divisor) {
  if (divisor <= 0 || !std::has_single_bit(static_cast<uint32_t>(divisor))) return 0;
  const int level = std::countr_zero(static_cast<uint32_t>(divisor));
  return level >= kFirstLevel && level <= kLastLevel ? level : 0;
}

void ReducedCopy::Resize(Level& level, int32_t width, int32_t height) const {
  if (width == level.width && height == level.height) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (width == level.width) {
    // A picture grows by rows: room for a quarter more each time, not twice the rows.
    if (count > level.cells.capacity()) level.cells.reserve(std::max(count, count / 4 * 5));
    level.cells.resize(count, backgroundCell_);
  } else {
    std::vector<uint32_t> cells(count, backgroundCell_);
    const int32_t columns = std::min(width, level.width);
    const int32_t rows = std::min(height, level.height);
    for (int32_t row = 0; row < rows; ++row) {
      std::copy_n(level.cells.begin() + static_cast<ptrdiff_t>(row) * level.width, columns,
                  cells.begin() + static_cast<ptrdiff_t>(row) * width);
    }
    level.cells = std::move(cells);
  }
  level.width = width;
  level.height = height;
}

void ReducedCopy::Follow(const Surface& surface) {
  const uint32_t background = surface.Background();
  const uint32_t cell =
      Pack((background & 0xFF) << 2, (background >> 8 & 0xFF) << 2, (background >> 16 & 0xFF) << 2);
  if (cell != backgroundCell_) {
    backgroundCell_ = cell;
    for (Level& level : levels_)
      level = Level{};
  }
  // Whole tiles across, so that every level's width halves exactly.
  int32_t width = (surface.Width() + Surface::kTileWidth - 1) / Surface::kTileWidth * kCellsPerTile;
  int32_t height = (surface.Height() + Surface::kTileHeight - 1) / Surface::kTileHeight;
  for (int level = kFirstLevel; level <= kLastLevel; ++level) {
    Resize(At(level), width, height);
    width /= 2;
    height = Half(height);
  }
}

void ReducedCopy::Forget(Surface& surface) {
  for (Level& level : levels_)
    level = Level{};
  Follow(surface);
  surface.TakeMarks(0, 0, surface.LimitWidth(), surface.LimitHeight(), Surface::kReducedMark);
}

void ReducedCopy::ReduceTile(const Surface& surface, int32_t tileColumn, int32_t tileRow,
                             Surface::TileScratch& scratch) {
  Level& level = At(kFirstLevel);
  uint32_t* cells = level.cells.data() + static_cast<size_t>(tileRow) * level.width +
                    static_cast<size_t>(tileColumn) * kCellsPerTile;
  const int32_t x = tileColumn * Surface::kTileWidth;
  const int32_t y = tileRow * Surface::kTileHeight;
  uint32_t sums[kCellsPerTile][3];
  if (const uint8_t* bytes = surface.WholeRgbTile(x, y)) {
    SumRgbBlocks(bytes, sums);
  } else {
    const uint32_t* pixels = surface.TileRows(x, y, Surface::kTileHeight, scratch);
    if (pixels == nullptr) {
      std::fill_n(cells, kCellsPerTile, backgroundCell_);
      return;
    }
    SumBlocks(pixels, sums);
  }
  for (int32_t cell = 0; cell < kCellsPerTile; ++cell) {
    // The block's mean in quarters: sum / 64 * 4, rounded.
    cells[cell] =
        Pack((sums[cell][0] + 8) >> 4, (sums[cell][1] + 8) >> 4, (sums[cell][2] + 8) >> 4);
  }
}

Rect ReducedCopy::Update(Surface& surface, bool holdPaintingRow) {
  Follow(surface);
  const Level& first = At(kFirstLevel);
  const int32_t tilesAcross = first.width / kCellsPerTile;
  const int32_t tileRows = first.height;
  auto rowMarked = [&](int32_t tileRow, int32_t& firstColumn, int32_t& lastColumn) {
    const uint8_t* marks = surface.MarkRow(tileRow);
    firstColumn = -1;
    // Most rows hold no mark: eight tiles at a time.
    constexpr uint64_t kEveryByte = 0x0101010101010101u * Surface::kReducedMark;
    int32_t column = 0;
    for (; column + 8 <= tilesAcross; column += 8) {
      uint64_t word;
      std::memcpy(&word, marks + column, sizeof(word));
      if ((word & kEveryByte) != 0) break;
    }
    for (; column < tilesAcross; ++column) {
      if ((marks[column] & Surface::kReducedMark) == 0) continue;
      if (firstColumn < 0) firstColumn = column;
      lastColumn = column;
    }
    return firstColumn >= 0;
  };

  int32_t endRow = tileRows;
  int32_t firstColumn = 0, lastColumn = 0;
  if (holdPaintingRow) {
    while (endRow > 0 && !rowMarked(endRow - 1, firstColumn, lastColumn))
      --endRow;
    if (endRow > 0) --endRow;
  }
  // The changed cells of level 3, as columns c0 to c1 - 1 of rows r0 to r1 - 1.
  int32_t c0 = first.width, c1 = 0, r0 = tileRows, r1 = 0;
  Surface::TileScratch scratch;
  for (int32_t tileRow = 0; tileRow < endRow; ++tileRow) {
    if (!rowMarked(tileRow, firstColumn, lastColumn)) continue;
    const uint8_t* marks = surface.MarkRow(tileRow);
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      if ((marks[column] & Surface::kReducedMark) != 0)
        ReduceTile(surface, column, tileRow, scratch);
    }
    surface.TakeMarks(firstColumn * Surface::kTileWidth, tileRow * Surface::kTileHeight,
                      (lastColumn + 1) * Surface::kTileWidth, tileRow * Surface::kTileHeight + 1,
                      Surface::kReducedMark);
    c0 = std::min(c0, firstColumn * kCellsPerTile);
    c1 = std::max(c1, (lastColumn + 1) * kCellsPerTile);
    r0 = std::min(r0, tileRow);
    r1 = tileRow + 1;
  }
  if (r1 <= r0) return Rect{};
  const Rect changed{c0 << kFirstLevel, r0 << kFirstLevel, (c1 - c0) << kFirstLevel,
                     (r1 - r0) << kFirstLevel};

  // Each level above from the four cells below each of its cells; below beyond a level's edge
  // is the background, as a new cell is.
  for (int level = kFirstLevel + 1; level <= kLastLevel; ++level) {
    const Level& below = At(level - 1);
    Level& above = At(level);
    c0 /= 2;
    r0 /= 2;
    c1 = std::min(Half(c1), above.width);
    r1 = std::min(Half(r1), above.height);
    auto cellBelow = [&](int32_t column, int32_t row) {
      if (column >= below.width || row >= below.height) return backgroundCell_;
      return below.cells[static_cast<size_t>(row) * below.width + column];
    };
    for (int32_t row = r0; row < r1; ++row) {
      uint32_t* cells = above.cells.data() + static_cast<size_t>(row) * above.width;
      for (int32_t column = c0; column < c1; ++column) {
        cells[column] =
            MeanOfFour(cellBelow(2 * column, 2 * row), cellBelow(2 * column + 1, 2 * row),
                       cellBelow(2 * column, 2 * row + 1), cellBelow(2 * column + 1, 2 * row + 1));
      }
    }
  }
  return changed;
}

void ReducedCopy::Render(int level, const Rect& shown, uint32_t* out, size_t stride) const {
  const Level& cells = At(level);
  const uint32_t background = ToPixel(backgroundCell_);
  for (int32_t row = 0; row < shown.height; ++row) {
    uint32_t* outRow = out + static_cast<size_t>(row) * stride;
    const int32_t y = shown.y + row;
    for (int32_t column = 0; column < shown.width; ++column) {
      const int32_t x = shown.x + column;
      outRow[column] = x < cells.width && y < cells.height && x >= 0 && y >= 0
                           ? ToPixel(cells.cells[static_cast<size_t>(y) * cells.width + x])
                           : background;
    }
  }
}

size_t ReducedCopy::Bytes() const {
  size_t bytes = 0;
  for (const Level& level : levels_)
    bytes += level.cells.capacity() * sizeof(uint32_t);
  return bytes;
}

uint32_t ReducedCopy::Cell(int level, int32_t column, int32_t row) const {
  const Level& cells = At(level);
  if (column < 0 || row < 0 || column >= cells.width || row >= cells.height) return backgroundCell_;
  return cells.cells[static_cast<size_t>(row) * cells.width + column];
}

}  // namespace commands
