#include "commands/ReducedCopy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace commands {

namespace {

using canvas::Surface;

constexpr uint32_t kChannelBits = 10;
constexpr uint32_t kChannelMask = (1u << kChannelBits) - 1;

uint32_t Pack(uint32_t red, uint32_t green, uint32_t blue) {
  return red | green << kChannelBits | blue << 2 * kChannelBits;
}

// The mean of four cells, channel by channel, rounded to the nearest quarter. Red and blue are
// added in one word (each sum fits the 12 bits it has, 4 x 1023 at most), green in another.
uint32_t MeanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  constexpr uint32_t kRedBlue = kChannelMask | kChannelMask << 2 * kChannelBits;
  const uint32_t redBlue = (a & kRedBlue) + (b & kRedBlue) + (c & kRedBlue) + (d & kRedBlue);
  const uint32_t green = (a >> kChannelBits & kChannelMask) + (b >> kChannelBits & kChannelMask) +
                         (c >> kChannelBits & kChannelMask) + (d >> kChannelBits & kChannelMask);
  return Pack(((redBlue & 0xFFF) + 2) >> 2, (green + 2) >> 2,
              ((redBlue >> 2 * kChannelBits) + 2) >> 2);
}

#if defined(__SSE2__)
// Four cells' MeanOfFour at once, from the eight cells below them in each of two rows: red and
// blue added in one word and green in another, as there.
__m128i MeansOfFour(const uint32_t* upper, const uint32_t* lower) {
  const __m128i redBlueMask = _mm_set1_epi32(kChannelMask | kChannelMask << 2 * kChannelBits);
  const __m128i channelMask = _mm_set1_epi32(kChannelMask);
  auto load = [](const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  auto redBlue = [&](const __m128i& a, const __m128i& b) {
    return _mm_add_epi32(_mm_and_si128(a, redBlueMask), _mm_and_si128(b, redBlueMask));
  };
  auto green = [&](const __m128i& a, const __m128i& b) {
    return _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(a, kChannelBits), channelMask),
                         _mm_and_si128(_mm_srli_epi32(b, kChannelBits), channelMask));
  };
  // Each cell's two columns: the even words added to the odd ones.
  auto pairs = [](const __m128i& a, const __m128i& b) {
    const __m128 left = _mm_castsi128_ps(a), right = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1))));
  };
  const __m128i u0 = load(upper), u1 = load(upper + 4), l0 = load(lower), l1 = load(lower + 4);
  const __m128i redBlueSums = pairs(redBlue(u0, l0), redBlue(u1, l1));
  const __m128i greenSums = pairs(green(u0, l0), green(u1, l1));
  const __m128i two = _mm_set1_epi32(2);
  const __m128i r =
      _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(redBlueSums, _mm_set1_epi32(0xFFF)), two), 2);
  const __m128i g = _mm_srli_epi32(_mm_add_epi32(greenSums, two), 2);
  const __m128i b =
      _mm_srli_epi32(_mm_add_epi32(_mm_srli_epi32(redBlueSums, 2 * kChannelBits), two), 2);
  return _mm_or_si128(
      r, _mm_or_si128(_mm_slli_epi32(g, kChannelBits), _mm_slli_epi32(b, 2 * kChannelBits)));
}
#endif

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

void SumBlocks(ReducedCopy::Vectors vectors, const uint32_t* pixels, uint32_t (*sums)[3]) {
#if defined(__x86_64__) || defined(__i386__)
  if (vectors != ReducedCopy::Vectors::None && HasSsse3()) return SumBlocksSsse3(pixels, sums);
#endif
  SumBlocksPlain(pixels, sums);
}

// An observed row's sums are kept in 16 bits a cell (a block's sum is at most 64 x 255, and
// sums wrap as unsigned, the result being the block's true sum), in groups of 16 cells (128
// pixels) laid out as sums of absolute differences narrow to 16 bits without crossing a
// vector's 16-byte lanes: the cells 0 1 4 5 8 9 12 13, then 2 3 6 7 10 11 14 15.
constexpr int32_t kGroupCells = 16;
constexpr int32_t kGroupPixels = kGroupCells * kBlock;
constexpr int32_t kGroupsPerTile = ReducedCopy::kCellsPerTile / kGroupCells;
static_assert(ReducedCopy::kCellsPerTile % kGroupCells == 0);

size_t SumIndex(int32_t cell) {
  const int32_t r = cell % kGroupCells;
  return static_cast<size_t>(cell - r + r / 2 % 2 * 8 + r / 4 * 2 + r % 2);
}

// Adds count bytes of one channel of a row (from its column `column` in the tile on) to the
// tile's sums of that channel, each byte replacing one of the background. Block by block, for
// the parts no vector takes.
void AddBlocks(uint16_t* sums, int32_t column, int32_t count, const uint8_t* from,
               uint32_t background) {
  for (int32_t k = 0; k < count;) {
    const int32_t at = column + k;
    const int32_t n = std::min(count - k, kBlock - (at & (kBlock - 1)));
    uint32_t sum = 0;
    for (int32_t j = k; j < k + n; ++j)
      sum += from[j];
    uint16_t& cell = sums[SumIndex(at >> ReducedCopy::kFirstLevel)];
    cell = static_cast<uint16_t>(cell + sum - static_cast<uint32_t>(n) * background);
    k += n;
  }
}

#if defined(__SSE2__)
// Whole groups from a group's first pixel, 16 bytes at a time: a sum of absolute differences
// from zero adds up eight bytes in each half of a load, and two narrowings make the sums of
// eight loads 16 bits each. kFirst stores the sums without a load; kReplaces takes out the
// background each pixel replaces.
template <bool kFirst, bool kReplaces>
void AddGroupsSse2(uint16_t* sums, const uint8_t* from, int32_t groups, uint32_t background) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i replaced = _mm_set1_epi16(static_cast<int16_t>(background * kBlock));
  auto sumOf = [&](const uint8_t* bytes) {
    return _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), zero);
  };
  for (int32_t group = 0; group < groups; ++group, from += kGroupPixels, sums += kGroupCells) {
    for (int32_t half = 0; half < 2; ++half) {
      const uint8_t* at = from + half * 16;
      __m128i cells = _mm_packs_epi32(_mm_packs_epi32(sumOf(at), sumOf(at + 32)),
                                      _mm_packs_epi32(sumOf(at + 64), sumOf(at + 96)));
      if (kReplaces) cells = _mm_sub_epi16(cells, replaced);
      auto* to = reinterpret_cast<__m128i*>(sums) + half;
      _mm_storeu_si128(to, kFirst ? cells : _mm_add_epi16(_mm_loadu_si128(to), cells));
    }
  }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The sums of absolute differences from zero of 32 bytes: four blocks' sums.
__attribute__((target("avx2"))) inline __m256i BlockSumsAvx2(const uint8_t* from) {
  return _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
                         _mm256_setzero_si256());
}

// The same as AddGroupsSse2, 32 bytes at a time: the narrowings keep to each 16-byte lane.
template <bool kFirst, bool kReplaces>
__attribute__((target("avx2"))) void AddGroupsAvx2(uint16_t* sums, const uint8_t* from,
                                                   int32_t groups, uint32_t background) {
  const __m256i replaced = _mm256_set1_epi16(static_cast<int16_t>(background * kBlock));
  for (int32_t group = 0; group < groups; ++group, from += kGroupPixels, sums += kGroupCells) {
    __m256i cells =
        _mm256_packs_epi32(_mm256_packs_epi32(BlockSumsAvx2(from), BlockSumsAvx2(from + 32)),
                           _mm256_packs_epi32(BlockSumsAvx2(from + 64), BlockSumsAvx2(from + 96)));
    if (kReplaces) cells = _mm256_sub_epi16(cells, replaced);
    auto* to = reinterpret_cast<__m256i*>(sums);
    _mm256_storeu_si256(to, kFirst ? cells : _mm256_add_epi16(_mm256_loadu_si256(to), cells));
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Whole groups by the widest vectors allowed. first: the sums are stored, not added to.
void AddGroups(ReducedCopy::Vectors vectors, bool first, uint16_t* sums, const uint8_t* from,
               int32_t groups, uint32_t background) {
#if defined(__x86_64__) || defined(__i386__)
  if (vectors == ReducedCopy::Vectors::Widest && HasAvx2()) {
    return first ? AddGroupsAvx2<true, true>(sums, from, groups, background)
                 : AddGroupsAvx2<false, true>(sums, from, groups, background);
  }
#endif
#if defined(__SSE2__)
  if (vectors != ReducedCopy::Vectors::None) {
    return first ? AddGroupsSse2<true, true>(sums, from, groups, background)
                 : AddGroupsSse2<false, true>(sums, from, groups, background);
  }
#endif
  if (first) std::fill_n(sums, static_cast<size_t>(groups) * kGroupCells, uint16_t{0});
  AddBlocks(sums, 0, groups * kGroupPixels, from, background);
}

// A tile's row written whole, all three channels: the pixels added (or stored, for the tile's
// first row), the background they replace left to the reduction.
#if defined(__SSE2__)
template <bool kFirst>
void AddWholeRowSse2(uint16_t* const (&sums)[3], const uint8_t* const (&planes)[3]) {
  for (size_t channel = 0; channel < 3; ++channel)
    AddGroupsSse2<kFirst, false>(sums[channel], planes[channel], kGroupsPerTile, 0);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
template <bool kFirst>
__attribute__((target("avx2"))) void AddWholeRowAvx2(uint16_t* const (&sums)[3],
                                                     const uint8_t* const (&planes)[3]) {
  for (size_t channel = 0; channel < 3; ++channel)
    AddGroupsAvx2<kFirst, false>(sums[channel], planes[channel], kGroupsPerTile, 0);
}
#endif

template <bool kFirst>
void AddWholeRowPlain(uint16_t* const (&sums)[3], const uint8_t* const (&planes)[3]) {
  for (size_t channel = 0; channel < 3; ++channel) {
    if (kFirst) std::fill_n(sums[channel], ReducedCopy::kCellsPerTile, uint16_t{0});
    AddBlocks(sums[channel], 0, Surface::kTileWidth, planes[channel], 0);
  }
}

// One channel of an observed run: the blocks before the first whole group and after the last
// one block by block, the groups between by vectors.
void AddRun(ReducedCopy::Vectors vectors, uint16_t* sums, int32_t column, int32_t count,
            const uint8_t* from, uint32_t background) {
  const int32_t head = std::min(count, (kGroupPixels - column % kGroupPixels) % kGroupPixels);
  AddBlocks(sums, column, head, from, background);
  const int32_t groups = (count - head) / kGroupPixels;
  AddGroups(vectors, false, sums + (column + head) / kBlock, from + head, groups, background);
  const int32_t done = head + groups * kGroupPixels;
  AddBlocks(sums, column + done, count - done, from + done, background);
}

}  // namespace

ReducedCopy::ReducedCopy(Vectors vectors) : vectors_(vectors) {
  addWholeRow_ = {AddWholeRowPlain<false>, AddWholeRowPlain<true>};
#if defined(__SSE2__)
  if (vectors != Vectors::None) addWholeRow_ = {AddWholeRowSse2<false>, AddWholeRowSse2<true>};
#endif
#if defined(__x86_64__) || defined(__i386__)
  if (vectors == Vectors::Widest && HasAvx2()) {
    addWholeRow_ = {AddWholeRowAvx2<false>, AddWholeRowAvx2<true>};
  }
#endif
}

int ReducedCopy::LevelFor(int32_t divisor) {
  if (divisor <= 0 || !std::has_single_bit(static_cast<uint32_t>(divisor))) return 0;
  const int level = std::countr_zero(static_cast<uint32_t>(divisor));
  return level >= kFirstLevel && level <= kLastLevel ? level : 0;
}

std::vector<uint32_t> ReducedCopy::TakeChunk(size_t cells) {
  // A chunk given back serves when it is large enough and not more than twice as large: a wide
  // picture's chunks would hold a narrow one's memory.
  const auto fits = std::find_if(spare_.begin(), spare_.end(), [cells](const auto& chunk) {
    return chunk.capacity() >= cells && chunk.capacity() <= 2 * cells;
  });
  if (fits == spare_.end()) return std::vector<uint32_t>(cells, backgroundCell_);
  std::vector<uint32_t> chunk = std::move(*fits);
  spare_.erase(fits);
  spareBytes_ -= chunk.capacity() * sizeof(uint32_t);
  chunk.assign(cells, backgroundCell_);
  return chunk;
}

void ReducedCopy::GiveBack(Level& level) {
  for (std::vector<uint32_t>& chunk : level.chunks) {
    const size_t bytes = chunk.capacity() * sizeof(uint32_t);
    if (spareBytes_ + bytes > kKeptBytes) continue;
    spareBytes_ += bytes;
    spare_.push_back(std::move(chunk));
  }
  level = Level{};
}

void ReducedCopy::Resize(Level& level, int32_t width, int32_t height) {
  if (width == level.width && height == level.height) return;
  const size_t chunkCells = static_cast<size_t>(width) * kChunkRows;
  const size_t chunks = (static_cast<size_t>(height) + kChunkRows - 1) / kChunkRows;
  if (width != level.width) {
    Level wider;
    wider.width = width;
    wider.height = height;
    for (size_t chunk = 0; chunk < chunks; ++chunk)
      wider.chunks.push_back(TakeChunk(chunkCells));
    const int32_t columns = std::min(width, level.width);
    const int32_t rows = std::min(height, level.height);
    for (int32_t row = 0; row < rows; ++row)
      std::copy_n(level.Row(row), columns, wider.Row(row));
    GiveBack(level);
    level = std::move(wider);
    return;
  }
  // The same width: chunks added below, or the rows given up made background again for when
  // the picture grows back over them.
  for (int32_t row = height; row < level.height; ++row)
    std::fill_n(level.Row(row), width, backgroundCell_);
  while (level.chunks.size() < chunks)
    level.chunks.push_back(TakeChunk(chunkCells));
  level.height = height;
}

void ReducedCopy::Follow(const Surface& surface) {
  const uint32_t background = surface.Background();
  background_ = background;
  const uint32_t cell =
      Pack((background & 0xFF) << 2, (background >> 8 & 0xFF) << 2, (background >> 16 & 0xFF) << 2);
  if (cell != backgroundCell_) {
    for (Level& level : levels_)
      GiveBack(level);
    backgroundCell_ = cell;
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
    GiveBack(level);
  ForgetSums();
  Follow(surface);
  surface.TakeMarks(0, 0, surface.LimitWidth(), surface.LimitHeight(),
                    Surface::kReducedMark | Surface::kReadBackMark);
}

void ReducedCopy::ForgetSums() {
  for (ObservedRow& row : observed_) {
    row.tileRow = -1;
    row.tilesHeld = 0;
    std::fill(row.held.begin(), row.held.end(), uint8_t{0});
  }
  lastRow_ = nullptr;
}

ReducedCopy::ObservedRow* ReducedCopy::FindObserved(int32_t tileRow) {
  for (ObservedRow& row : observed_) {
    if (row.tileRow == tileRow) return &row;
  }
  return nullptr;
}

ReducedCopy::TileSums* ReducedCopy::StartSums(int32_t tileColumn, int32_t tileRow, bool fill) {
  ObservedRow* row = FindObserved(tileRow);
  if (row == nullptr) {
    const auto free = std::find_if(observed_.begin(), observed_.end(),
                                   [](const ObservedRow& slot) { return slot.tileRow < 0; });
    row = free != observed_.end() ? &*free : &observed_.emplace_back();
    row->tileRow = tileRow;
  }
  lastRow_ = row;
  const auto column = static_cast<size_t>(tileColumn);
  if (column >= row->tiles.size()) {
    row->tiles.resize(column + 1);
    row->held.resize(column + 1, 0);
  }
  if (row->held[column] == kNone) ++row->tilesHeld;
  row->held[column] = kSummed;
  TileSums& sums = row->tiles[column];
  sums.backgroundRows = 0;
  if (!fill) return &sums;
  for (uint32_t channel = 0; channel < 3; ++channel)
    sums.planes[channel].fill(
        static_cast<uint16_t>((background_ >> 8 * channel & 0xFF) * kBlock * kBlock));
  return &sums;
}

ReducedCopy::TileSums* ReducedCopy::HeldSums(ObservedRow* row, int32_t tileColumn) {
  const auto column = static_cast<size_t>(tileColumn);
  if (row == nullptr || column >= row->held.size() || row->held[column] != kSummed) {
    return nullptr;
  }
  return &row->tiles[column];
}

void ReducedCopy::ReduceWhole(ObservedRow& row, int32_t tileColumn) {
  Level& first = At(kFirstLevel);
  const int32_t end = (tileColumn + 1) * kCellsPerTile;
  if (end > first.width) return;
  // The rows of the surface's extent the next update finds: grown now.
  if (row.tileRow >= first.height) Resize(first, first.width, row.tileRow + 1);
  const auto column = static_cast<size_t>(tileColumn);
  CellsFromSums(row.tiles[column],
                first.Row(row.tileRow) + static_cast<size_t>(end - kCellsPerTile));
  row.held[column] = kReduced;
}

void ReducedCopy::LetGo(ObservedRow& row, int32_t tileColumn) {
  const auto column = static_cast<size_t>(tileColumn);
  if (column >= row.held.size() || row.held[column] == kNone) return;
  row.held[column] = kNone;
  if (--row.tilesHeld == 0) row.tileRow = -1;
}

void ReducedCopy::RgbWritten(int32_t x, int32_t y, int32_t count, const uint8_t* red,
                             const uint8_t* green, const uint8_t* blue, bool firstInTile) {
  const int32_t tileRow = y / Surface::kTileHeight;
  // Most runs are a later row of a tile of the row of tiles being painted, written whole.
  if (count == Surface::kTileWidth && !firstInTile && lastRow_ != nullptr &&
      lastRow_->tileRow == tileRow) {
    const int32_t tileColumn = x / Surface::kTileWidth;
    if (TileSums* sums = HeldSums(lastRow_, tileColumn)) {
      addWholeRow_[0]({sums->planes[0].data(), sums->planes[1].data(), sums->planes[2].data()},
                      {red, green, blue});
      // Every row of the tile written whole: its cells now, from sums still in the cache.
      if (--sums->backgroundRows == 0) ReduceWhole(*lastRow_, tileColumn);
    }
    return;
  }
  SumRun(x, y, count, {red, green, blue}, firstInTile);
}

void ReducedCopy::SumRun(int32_t x, int32_t y, int32_t count, const uint8_t* const (&planes)[3],
                         bool firstInTile) {
  const int32_t tileColumn = x / Surface::kTileWidth;
  const int32_t tileRow = y / Surface::kTileHeight;
  const int32_t column = x % Surface::kTileWidth;
  const bool wholeRow = count == Surface::kTileWidth;
  TileSums* sums = nullptr;
  if (firstInTile) {
    // A tile's first row written whole stores its sums: the rest need no filling.
    sums = StartSums(tileColumn, tileRow, !wholeRow);
  } else {
    // The slot of the row of tiles being painted, found once for all its tiles. A tile that
    // held pixels before it was observed finds no sums: read back at the update.
    if (lastRow_ == nullptr || lastRow_->tileRow != tileRow) lastRow_ = FindObserved(tileRow);
    sums = HeldSums(lastRow_, tileColumn);
  }
  if (sums == nullptr) return;
  if (wholeRow) {
    // The pixels added, the background they replace left to the reduction.
    addWholeRow_[firstInTile ? 1 : 0](
        {sums->planes[0].data(), sums->planes[1].data(), sums->planes[2].data()}, planes);
    sums->backgroundRows = firstInTile ? Surface::kTileHeight - 1 : sums->backgroundRows - 1;
    return;
  }
  for (size_t channel = 0; channel < 3; ++channel) {
    AddRun(vectors_, sums->planes[channel].data(), column, count, planes[channel],
           background_ >> 8 * channel & 0xFF);
  }
}

void ReducedCopy::CellsFromSums(const TileSums& sums, uint32_t* cells) const {
  uint16_t owed[3];
  for (uint32_t channel = 0; channel < 3; ++channel) {
    owed[channel] = static_cast<uint16_t>(sums.backgroundRows * kBlock *
                                          static_cast<int32_t>(background_ >> 8 * channel & 0xFF));
  }
#if defined(__SSE2__)
  if (vectors_ != Vectors::None) {
    CellsFromSumsSse2(sums, owed, cells);
    return;
  }
#endif
  for (int32_t cell = 0; cell < kCellsPerTile; ++cell) {
    const size_t at = SumIndex(cell);
    uint32_t mean[3];
    for (size_t channel = 0; channel < 3; ++channel) {
      // The block's mean in quarters: sum / 64 * 4, rounded.
      const auto sum = static_cast<uint16_t>(sums.planes[channel][at] + owed[channel] + 8);
      mean[channel] = sum >> 4;
    }
    cells[cell] = Pack(mean[0], mean[1], mean[2]);
  }
}

#if defined(__SSE2__)
void ReducedCopy::CellsFromSumsSse2(const TileSums& sums, const uint16_t (&owed)[3],
                                    uint32_t* cells) {
  // A group at a time: each channel's sixteen means in quarters, sum / 64 * 4 rounded, put
  // together as cells at their group's places, then put in the cells' order.
  for (int32_t group = 0; group < kCellsPerTile; group += kGroupCells) {
    __m128i packed[4];
    for (int32_t half = 0; half < 2; ++half) {
      __m128i means[3];
      for (size_t channel = 0; channel < 3; ++channel) {
        const __m128i sum = _mm_add_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.planes[channel].data() + group) +
                            half),
            _mm_set1_epi16(static_cast<int16_t>(owed[channel] + 8)));
        means[channel] = _mm_srli_epi16(sum, 4);
      }
      const __m128i zero = _mm_setzero_si128();
      for (int32_t quarter = 0; quarter < 2; ++quarter) {
        auto widen = [&](const __m128i& m) {
          return quarter == 0 ? _mm_unpacklo_epi16(m, zero) : _mm_unpackhi_epi16(m, zero);
        };
        packed[2 * half + quarter] = _mm_or_si128(
            widen(means[0]), _mm_or_si128(_mm_slli_epi32(widen(means[1]), kChannelBits),
                                          _mm_slli_epi32(widen(means[2]), 2 * kChannelBits)));
      }
    }
    // packed holds the cells 0 1 4 5, 8 9 12 13, 2 3 6 7, 10 11 14 15.
    auto* to = reinterpret_cast<__m128i*>(cells + group);
    _mm_storeu_si128(to, _mm_unpacklo_epi64(packed[0], packed[2]));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi64(packed[0], packed[2]));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi64(packed[1], packed[3]));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi64(packed[1], packed[3]));
  }
}
#endif

void ReducedCopy::ReduceTile(const Surface& surface, int32_t tileColumn, int32_t tileRow,
                             Surface::TileScratch& scratch) {
  uint32_t* cells = At(kFirstLevel).Row(tileRow) + static_cast<size_t>(tileColumn) * kCellsPerTile;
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
    SumBlocks(vectors_, pixels, sums);
  }
  for (int32_t cell = 0; cell < kCellsPerTile; ++cell) {
    // The block's mean in quarters: sum / 64 * 4, rounded.
    cells[cell] =
        Pack((sums[cell][0] + 8) >> 4, (sums[cell][1] + 8) >> 4, (sums[cell][2] + 8) >> 4);
  }
}

void ReducedCopy::ReduceLevel(int level, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  const Level& below = At(level - 1);
  Level& above = At(level);
  // Every level's width is half the one below's; its last row may have no second row below,
  // which is then the background, as a new cell is.
  std::vector<uint32_t> backgroundRow;
  for (int32_t row = r0; row < r1; ++row) {
    const uint32_t* upper = below.Row(2 * row);
    const uint32_t* lower = nullptr;
    if (2 * row + 1 < below.height) {
      lower = below.Row(2 * row + 1);
    } else {
      backgroundRow.assign(static_cast<size_t>(2 * c1), backgroundCell_);
      lower = backgroundRow.data();
    }
    uint32_t* cells = above.Row(row);
    int32_t column = c0;
#if defined(__SSE2__)
    for (; vectors_ != Vectors::None && column + 4 <= c1; column += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + column),
                       MeansOfFour(upper + 2 * column, lower + 2 * column));
    }
#endif
    for (; column < c1; ++column) {
      cells[column] = MeanOfFour(upper[2 * column], upper[2 * column + 1], lower[2 * column],
                                 lower[2 * column + 1]);
    }
  }
}

Rect ReducedCopy::Update(Surface& surface, bool holdPaintingRow) {
  Follow(surface);
  // Slots are found again from the start: those reduced here let go of their places.
  lastRow_ = nullptr;
  const Level& first = At(kFirstLevel);
  const int32_t tilesAcross = first.width / kCellsPerTile;
  const int32_t tileRows = first.height;
  // The first and last tiles of a marked row that have the mark.
  auto markedColumns = [&](int32_t tileRow, int32_t& firstColumn, int32_t& lastColumn) {
    const uint8_t* marks = surface.MarkRow(tileRow);
    firstColumn = -1;
    for (int32_t column = 0; column < tilesAcross; ++column) {
      if ((marks[column] & Surface::kReducedMark) == 0) continue;
      if (firstColumn < 0) firstColumn = column;
      lastColumn = column;
    }
    return firstColumn >= 0;
  };
  auto rowMarked = [&](int32_t tileRow) {
    return surface.NextMarkedRow(tileRow, tileRow + 1, Surface::kReducedMark) == tileRow;
  };

  int32_t endRow = tileRows;
  if (holdPaintingRow) {
    while (endRow > 0 && !rowMarked(endRow - 1))
      --endRow;
    if (endRow > 0) --endRow;
  }
  // The changed cells of level 3, as columns c0 to c1 - 1 of rows r0 to r1 - 1.
  int32_t c0 = first.width, c1 = 0, r0 = tileRows, r1 = 0;
  int32_t firstColumn = 0, lastColumn = 0;
  Surface::TileScratch scratch;
  for (int32_t tileRow = surface.NextMarkedRow(0, endRow, Surface::kReducedMark); tileRow < endRow;
       tileRow = surface.NextMarkedRow(tileRow + 1, endRow, Surface::kReducedMark)) {
    if (!markedColumns(tileRow, firstColumn, lastColumn)) {
      // Marked beyond the extent's columns only, where nothing is painted: the row is passed
      // over from now on.
      surface.TakeMarks(0, tileRow * Surface::kTileHeight, surface.LimitWidth(),
                        tileRow * Surface::kTileHeight + 1, Surface::kReducedMark);
      continue;
    }
    const uint8_t* marks = surface.MarkRow(tileRow);
    ObservedRow* observed = FindObserved(tileRow);
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      if ((marks[column] & Surface::kReducedMark) == 0) continue;
      const TileSums* sums = HeldSums(observed, column);
      const bool readBack = (marks[column] & Surface::kReadBackMark) != 0;
      if (!readBack && IsReduced(observed, column)) {
        ++tilesSummed_;
      } else if (!readBack && sums != nullptr) {
        CellsFromSums(*sums,
                      At(kFirstLevel).Row(tileRow) + static_cast<size_t>(column) * kCellsPerTile);
        ++tilesSummed_;
      } else {
        ReduceTile(surface, column, tileRow, scratch);
        ++tilesReadBack_;
      }
      // Rows written to the tile later find no sums, and the tile is read back.
      if (observed != nullptr) LetGo(*observed, column);
    }
    surface.TakeMarks(firstColumn * Surface::kTileWidth, tileRow * Surface::kTileHeight,
                      (lastColumn + 1) * Surface::kTileWidth, tileRow * Surface::kTileHeight + 1,
                      Surface::kReducedMark | Surface::kReadBackMark);
    c0 = std::min(c0, firstColumn * kCellsPerTile);
    c1 = std::max(c1, (lastColumn + 1) * kCellsPerTile);
    r0 = std::min(r0, tileRow);
    r1 = tileRow + 1;
  }
  if (r1 <= r0) return Rect{};
  const Rect changed{c0 << kFirstLevel, r0 << kFirstLevel, (c1 - c0) << kFirstLevel,
                     (r1 - r0) << kFirstLevel};

  // Each level above from the four cells below each of its cells.
  for (int level = kFirstLevel + 1; level <= kLastLevel; ++level) {
    const Level& above = At(level);
    c0 /= 2;
    r0 /= 2;
    c1 = std::min(Half(c1), above.width);
    r1 = std::min(Half(r1), above.height);
    ReduceLevel(level, c0, c1, r0, r1);
  }
  return changed;
}

void ReducedCopy::Render(int level, const Rect& shown, uint32_t* out, size_t stride) const {
  const Level& cells = At(level);
  const uint32_t background = ToPixel(backgroundCell_);
  for (int32_t row = 0; row < shown.height; ++row) {
    uint32_t* outRow = out + static_cast<size_t>(row) * stride;
    const int32_t y = shown.y + row;
    const uint32_t* from = y >= 0 && y < cells.height ? cells.Row(y) : nullptr;
    for (int32_t column = 0; column < shown.width; ++column) {
      const int32_t x = shown.x + column;
      outRow[column] = from != nullptr && x >= 0 && x < cells.width ? ToPixel(from[x]) : background;
    }
  }
}

size_t ReducedCopy::Bytes() const {
  size_t bytes = 0;
  for (const Level& level : levels_) {
    for (const std::vector<uint32_t>& chunk : level.chunks)
      bytes += chunk.capacity() * sizeof(uint32_t);
  }
  for (const ObservedRow& row : observed_)
    bytes += row.tiles.capacity() * sizeof(TileSums) + row.held.capacity();
  return bytes;
}

uint32_t ReducedCopy::Cell(int level, int32_t column, int32_t row) const {
  const Level& cells = At(level);
  if (column < 0 || row < 0 || column >= cells.width || row >= cells.height) return backgroundCell_;
  return cells.Row(row)[column];
}

}  // namespace commands
