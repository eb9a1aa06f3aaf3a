/*
 * Turns a rectangle of shown pixels into picture pixels and fills the caller's buffer by one of
 * three paths: cells from the reduced copy, the nearest picture pixel when enlarging, or a
 * weighted mean read from the surface. Free functions convert rectangles between shown and picture
 * coordinates, rounding outward, and collect the area of marked tiles for a repaint. Render
 * chooses the path; Enlarge and Reduce both start from PictureUnder and index their rows from its
 * left edge. Their scratch vectors are members reused between calls, so one object can serve only
 * one Render at a time.
 */
#include "commands/ScaledImage.h"

#include <algorithm>

namespace commands {

namespace {

using canvas::ColorRef;
using canvas::Surface;

constexpr uint32_t kOpaque = 0xFF000000u;

// A pixel's three channels in lanes of 21 bits of one word, so that weighted sums of up to 8224
// pixels add up all three at once.
constexpr int kLaneBits = 21;
constexpr uint64_t kLaneMask = (uint64_t{1} << kLaneBits) - 1;

// Red stays at bit 0, green moves from bit 8 to 21 and blue from bit 16 to 42. The top byte is
// dropped, so it can't disturb the sums.
inline uint64_t Spread(uint32_t pixel) {
  return uint64_t{pixel & 0xFF} | uint64_t{pixel & 0xFF00} << (kLaneBits - 8) |
         uint64_t{pixel & 0xFF0000} << (2 * kLaneBits - 16);
}

// The lanes divided by the whole weight, rounded, as a ColorRef.
inline uint32_t Mean(uint64_t sums, uint64_t whole) {
  uint32_t mean = 0;
  for (int channel = 0; channel < 3; ++channel) {
    const uint64_t sum = sums >> (channel * kLaneBits) & kLaneMask;
    mean |= static_cast<uint32_t>((sum + whole / 2) / whole) << (8 * channel);
  }
  return mean;
}

// Plain division truncates toward zero, which would shift everything left of or above the
// picture's corner by one. Here -5 over 4 gives -((5 + 3) / 4) = -2. b must be positive.
int32_t FloorDiv(int64_t a, int64_t b) {
  return static_cast<int32_t>(a >= 0 ? a / b : -((-a + b - 1) / b));
}

// The counterpart for exclusive ends: 5 over 4 gives 2, and -5 over 4 gives -1. b must be
// positive.
int32_t CeilDiv(int64_t a, int64_t b) {
  return static_cast<int32_t>(a >= 0 ? (a + b - 1) / b : -(-a / b));
}

}  // namespace

bool ShownFromReducedCopy(Zoom zoom) {
  return zoom.up == 1 && ReducedCopy::LevelFor(zoom.down) != 0;
}

// The start is rounded down and the end up, so pixels cut by an edge are included. At up 2, down
// 3, shown column 1 spans 1.5 to 3 and gives picture columns 1 and 2. The products are taken in 64
// bits so that they can't overflow.
Rect PictureUnder(const Rect& shown, Zoom zoom) {
  const int32_t x0 = FloorDiv(int64_t{shown.x} * zoom.down, zoom.up);
  const int32_t y0 = FloorDiv(int64_t{shown.y} * zoom.down, zoom.up);
  const int32_t x1 = CeilDiv(int64_t{shown.Right()} * zoom.down, zoom.up);
  const int32_t y1 = CeilDiv(int64_t{shown.Bottom()} * zoom.down, zoom.up);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The inverse, also rounded outward: at 1/4, picture columns 5 to 8 touch shown columns 1 and 2,
// since 5 / 4 rounds down to 1 and 9 / 4 up to 3.
Rect ShownOver(const Rect& picture, Zoom zoom) {
  const int32_t x0 = FloorDiv(int64_t{picture.x} * zoom.up, zoom.down);
  const int32_t y0 = FloorDiv(int64_t{picture.y} * zoom.up, zoom.down);
  const int32_t x1 = CeilDiv(int64_t{picture.Right()} * zoom.up, zoom.down);
  const int32_t y1 = CeilDiv(int64_t{picture.Bottom()} * zoom.up, zoom.down);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect TakeMarkedArea(Surface& surface, const Rect& wanted) {
  const Rect picture =
      Intersection(wanted, Rect{0, 0, surface.LimitWidth(), surface.LimitHeight()});
  if (picture.IsEmpty()) return Rect{};
  // The bounds start inside out, so the first marked tile sets all four through min and max.
  int32_t x0 = picture.Right(), y0 = picture.Bottom(), x1 = picture.x, y1 = picture.y;
  // The walk begins at the corner of the tile holding the rectangle's corner; truncating division
  // is enough because the intersection left no negative coordinates.
  for (int32_t y = picture.y / Surface::kTileHeight * Surface::kTileHeight; y < picture.Bottom();
       y += Surface::kTileHeight) {
    for (int32_t x = picture.x / Surface::kTileWidth * Surface::kTileWidth; x < picture.Right();
         x += Surface::kTileWidth) {
      if (!surface.Marked(x, y)) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x + Surface::kTileWidth);
      y1 = std::max(y1, y + Surface::kTileHeight);
    }
  }
  // The marks are taken only after the loop has read them; the other order would lose the area to
  // repaint.
  surface.TakeMarks(picture.x, picture.y, picture.Right(), picture.Bottom());
  // Whole tiles were gathered, so the bounds may stick out of the rectangle asked for and are cut
  // back to it.
  return Intersection(Rect{x0, y0, x1 - x0, y1 - y0}, picture);
}

void ScaledImage::ReadRow(const Surface& surface, int32_t y, int32_t x0, int32_t count) {
  row_.resize(static_cast<size_t>(count));
  ColorRef* out = row_.data();
  if (y < 0 || y >= surface.LimitHeight()) {
    std::fill_n(out, count, surface.Background());
    return;
  }
  const int32_t start = std::max(x0, 0);
  const int32_t end = std::min(x0 + count, surface.LimitWidth());
  // A run across both edges, x0 = -3 and count = 10 on a surface 5 wide, gets 3 background pixels,
  // 5 copied ones and 2 more of background.
  std::fill_n(out, std::max(0, std::min(start, x0 + count) - x0), surface.Background());
  if (start < end) surface.CopyRow(y, start, end - start, out + (start - x0));
  // For a run that begins right of the surface, end lies before start; taking the larger makes the
  // background fill begin at the run's own first pixel.
  const int32_t after = std::max(end, start);
  std::fill(out + (after - x0), out + count, surface.Background());
}

template <typename Handle>
void ScaledImage::ForEachSegment(const Surface& surface, int32_t y, int32_t x0, int32_t count,
                                 const Handle& handle) {
  const uint32_t background = surface.Background() | kOpaque;
  // The first element stands for the whole row, as all are equal; the row is rebuilt only when the
  // background colour changes.
  if (background_.empty() || background_[0] != background) {
    background_.assign(Surface::kTileWidth, background);
  }
  const bool rowInside = y >= 0 && y < surface.LimitHeight();
  for (int32_t x = x0; x < x0 + count;) {
    // No segment is longer than a tile's width, which is also the length of background_, so that
    // row can stand in for any segment.
    int32_t length = std::min(x0 + count - x, Surface::kTileWidth);
    const uint32_t* pixels = nullptr;
    if (rowInside && x >= 0 && x < surface.LimitWidth()) {
      length = std::min(length, Surface::kTileWidth - x % Surface::kTileWidth);
      pixels = surface.TileRows(x, y, 1, scratch_);
    } else if (x < 0) {
      // Stopping at column 0 makes the next segment start on a tile's edge instead of running over
      // painted pixels.
      length = std::min(length, -x);
    }
    handle(pixels != nullptr ? pixels : background_.data(), x - x0, length);
    x += length;
  }
}

void ScaledImage::Render(const Surface& surface, const ReducedCopy& reduced, Zoom zoom,
                         const Rect& shown, uint32_t* out, size_t stride) {
  if (shown.IsEmpty()) return;
  // This test comes first because the zooms held by the reduced copy are reductions too and would
  // otherwise be computed from the surface.
  if (ShownFromReducedCopy(zoom)) {
    reduced.Render(ReducedCopy::LevelFor(zoom.down), shown, out, stride);
  } else if (zoom.Reduces()) {
    Reduce(surface, zoom, shown, out, stride);
  } else {
    Enlarge(surface, zoom, shown, out, stride);
  }
}

void ScaledImage::Enlarge(const Surface& surface, Zoom zoom, const Rect& shown, uint32_t* out,
                          size_t stride) {
  const Rect picture = PictureUnder(shown, zoom);
  firstColumn_.resize(static_cast<size_t>(shown.width));
  for (int32_t column = 0; column < shown.width; ++column) {
    // Stored relative to picture.x, since row_ starts at that column.
    firstColumn_[static_cast<size_t>(column)] =
        FloorDiv(int64_t{shown.x + column} * zoom.down, zoom.up) - picture.x;
  }
  // One less than the first row needed, so the first pass always reads. After that, shown rows
  // falling on the same picture row reuse row_.
  int32_t rowRead = picture.y - 1;
  for (int32_t row = 0; row < shown.height; ++row) {
    const int32_t y = FloorDiv(int64_t{shown.y + row} * zoom.down, zoom.up);
    if (y != rowRead) {
      ReadRow(surface, y, picture.x, picture.width);
      rowRead = y;
    }
    uint32_t* outRow = out + static_cast<size_t>(row) * stride;
    for (int32_t column = 0; column < shown.width; ++column)
      outRow[column] =
          row_[static_cast<size_t>(firstColumn_[static_cast<size_t>(column)])] | kOpaque;
  }
}

void ScaledImage::ReduceByBlocks(const Surface& surface, int32_t divisor, const Rect& shown,
                                 uint32_t* out, size_t stride) {
  // A block of divisor x divisor pixels lies in one tile (divisor divides the tile's sides): its
  // rows are one TileRows away, added up column by column, byte by byte, then divisor columns at
  // a time.
  constexpr int32_t kRowBytes = Surface::kTileWidth * 4;
  const uint32_t background = surface.Background() | kOpaque;
  const uint32_t whole = static_cast<uint32_t>(divisor * divisor);
  // 16 bits are enough: a divisor of at most 8, the tile's height, gives column sums up to 8 * 255
  // = 2040.
  uint16_t columns[kRowBytes];
  for (int32_t row = 0; row < shown.height; ++row) {
    uint32_t* outRow = out + static_cast<size_t>(row) * stride;
    const int32_t y = (shown.y + row) * divisor;
    const int32_t x0 = shown.x * divisor;
    const int32_t x1 = shown.Right() * divisor;
    for (int32_t x = x0; x < x1;) {
      // The run ends at the tile's right edge or at x1. Both are multiples of divisor, so no block
      // is split.
      const int32_t end = std::min(x1, (x / Surface::kTileWidth + 1) * Surface::kTileWidth);
      const int32_t blocks = (end - x) / divisor;
      uint32_t* outBlocks = outRow + (x - x0) / divisor;
      const uint32_t* pixels = y < surface.LimitHeight() && x < surface.LimitWidth()
                                   ? surface.TileRows(x, y, divisor, scratch_)
                                   : nullptr;
      if (pixels == nullptr) {
        // A block wholly of background has the background as its mean, so nothing needs adding up.
        std::fill_n(outBlocks, blocks, background);
        x = end;
        continue;
      }
      const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
      const int32_t count = (end - x) * 4;
      std::fill_n(columns, count, 0);
      for (int32_t r = 0; r < divisor; ++r) {
        const uint8_t* rowBytes = bytes + static_cast<size_t>(r) * kRowBytes;
        for (int32_t i = 0; i < count; ++i)
          columns[i] = static_cast<uint16_t>(columns[i] + rowBytes[i]);
      }
      for (int32_t block = 0; block < blocks; ++block) {
        const uint16_t* sums = columns + block * divisor * 4;
        uint32_t red = 0, green = 0, blue = 0;
        for (int32_t c = 0; c < divisor; ++c) {
          red += sums[4 * c];
          green += sums[4 * c + 1];
          blue += sums[4 * c + 2];
        }
        outBlocks[block] = kOpaque | (blue + whole / 2) / whole << 16 |
                           (green + whole / 2) / whole << 8 | (red + whole / 2) / whole;
      }
      x = end;
    }
  }
}

void ScaledImage::Reduce(const Surface& surface, Zoom zoom, const Rect& shown, uint32_t* out,
                         size_t stride) {
  // The block path needs every block to lie in one tile and wholly inside or outside the extent,
  // hence the divisibility of both tile sides and both limits. Shown coordinates must not be
  // negative, because its tile arithmetic truncates toward zero.
  if (zoom.up == 1 && Surface::kTileHeight % zoom.down == 0 &&
      Surface::kTileWidth % zoom.down == 0 && surface.LimitWidth() % zoom.down == 0 &&
      surface.LimitHeight() % zoom.down == 0 && shown.x >= 0 && shown.y >= 0) {
    ReduceByBlocks(surface, zoom.down, shown, out, stride);
    return;
  }
  // In units of 1 / up picture pixel, shown pixel X covers [X * down, (X + 1) * down) and picture
  // pixel x covers [x * up, (x + 1) * up): the weights are the overlaps, down in all each way.
  const int32_t up = zoom.up, down = zoom.down;
  // At up 2, down 3, shown pixel 0 covers [0, 3): picture pixel 0 overlaps it by 2 and pixel 1 by
  // 1, together 3.
  auto overlap = [&](int32_t shownIndex, int32_t pictureIndex) {
    const int64_t begin = std::max(int64_t{shownIndex} * down, int64_t{pictureIndex} * up);
    const int64_t end =
        std::min(int64_t{shownIndex} * down + down, int64_t{pictureIndex} * up + up);
    return static_cast<uint64_t>(std::max<int64_t>(0, end - begin));
  };
  const Rect picture = PictureUnder(shown, zoom);
  const auto columns = static_cast<size_t>(shown.width);
  firstColumn_.resize(columns);
  columnCount_.resize(columns);
  weights_.clear();
  for (int32_t column = 0; column < shown.width; ++column) {
    const int32_t X = shown.x + column;
    const int32_t first = FloorDiv(int64_t{X} * down, up);
    // The last unit covered is X * down + down - 1; using the exclusive end would add a pixel of
    // weight 0 whenever the edge falls exactly between two pixels.
    const int32_t last = FloorDiv(int64_t{X} * down + down - 1, up);
    firstColumn_[static_cast<size_t>(column)] = first - picture.x;
    columnCount_[static_cast<size_t>(column)] = last - first + 1;
    // The weights of all shown columns lie end to end, with columnCount_ telling how many belong
    // to each.
    for (int32_t x = first; x <= last; ++x)
      weights_.push_back(static_cast<int32_t>(overlap(X, x)));
  }
  // The weights add up to down each way, so to down * down in all. The lanes of Spread hold that
  // for down up to 90 (8100 pixels' worth).
  const uint64_t whole = static_cast<uint64_t>(down) * static_cast<uint64_t>(down);
  columnSums_.resize(static_cast<size_t>(picture.width));
  for (int32_t row = 0; row < shown.height; ++row) {
    const int32_t Y = shown.y + row;
    // The picture rows under the shown row, added up column by column with their weights.
    std::fill(columnSums_.begin(), columnSums_.end(), 0);
    const int32_t firstRow = FloorDiv(int64_t{Y} * down, up);
    const int32_t lastRow = FloorDiv(int64_t{Y} * down + down - 1, up);
    for (int32_t y = firstRow; y <= lastRow; ++y) {
      const uint64_t rowWeight = overlap(Y, y);
      ForEachSegment(surface, y, picture.x, picture.width,
                     [&](const uint32_t* pixels, int32_t offset, int32_t count) {
                       uint64_t* sums = columnSums_.data() + offset;
                       // At up 1 every row weighs 1, so the multiplication is spared.
                       if (rowWeight == 1) {
                         for (int32_t i = 0; i < count; ++i)
                           sums[i] += Spread(pixels[i]);
                       } else {
                         for (int32_t i = 0; i < count; ++i)
                           sums[i] += rowWeight * Spread(pixels[i]);
                       }
                     });
    }
    // Then the columns under each shown pixel.
    uint32_t* outRow = out + static_cast<size_t>(row) * stride;
    if (up == 1) {
      // Whole pixels: down columns of weight 1 each.
      for (size_t column = 0; column < columns; ++column) {
        const uint64_t* sums = columnSums_.data() + firstColumn_[column];
        uint64_t sum = 0;
        for (int32_t k = 0; k < down; ++k)
          sum += sums[k];
        outRow[column] = kOpaque | Mean(sum, whole);
      }
      continue;
    }
    // Rewound for each shown row, then advanced across all columns without a reset, which relies
    // on the order in which weights_ was filled.
    const int32_t* weight = weights_.data();
    for (size_t column = 0; column < columns; ++column) {
      const uint64_t* sums = columnSums_.data() + firstColumn_[column];
      uint64_t sum = 0;
      for (int32_t k = 0; k < columnCount_[column]; ++k, ++weight)
        sum += static_cast<uint64_t>(*weight) * sums[k];
      outRow[column] = kOpaque | Mean(sum, whole);
    }
  }
}

}  // namespace commands
