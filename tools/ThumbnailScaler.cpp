/*
 * Shrinks a picture by averaging areas in whole-number arithmetic. The constructor works out once
 * which picture columns each result column covers; AddRow then gathers rows into per-column sums.
 * When a row reaches the lower edge of the current result row, FinishOutputRow turns the sums into
 * colours and starts the next result row with the share carried over.
 */
#include "tools/ThumbnailScaler.h"

#include <algorithm>

namespace tools {

ThumbnailSize ThumbnailSizeFor(int32_t width, int32_t height, int32_t longest) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  longest = std::max(longest, 1);
  // A picture that fits is never enlarged, which keeps to the scaler's rule that no result side is
  // larger than the picture's.
  if (width <= longest && height <= longest) return {width, height};
  // The shorter side in proportion, rounded to the nearest: long * short / long + 1/2.
  auto shorter = [longest](int32_t shortSide, int32_t longSide) {
    // Doubling both sides of the division keeps the half whole: 1000 x 335 at longest 100 gives
    // (67000 + 1000) / 2000 = 34. In 64 bits, since 2 x 32768 x 32768 overflows int32_t.
    const int64_t scaled = (2 * int64_t{shortSide} * longest + longSide) / (2 * int64_t{longSide});
    return static_cast<int32_t>(std::max<int64_t>(scaled, 1));
  };
  if (width >= height) return {longest, shorter(height, width)};
  return {shorter(width, height), longest};
}

ThumbnailScaler::ThumbnailScaler(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight)
    : width_(width), height_(height), outWidth_(outWidth), outHeight_(outHeight) {
  // Picture column x spans [x * outWidth, (x + 1) * outWidth) in units, result column i
  // [i * width, (i + 1) * width).
  spans_.resize(static_cast<size_t>(outWidth));
  const int64_t unit = outWidth;
  // Width 5 to outWidth 2: result column 0 spans units 0 to 5, so it takes columns 0, 1 and 2 with
  // weights 2, 2 and 1. The weights of a result column add up to the width.
  for (int32_t i = 0; i < outWidth; ++i) {
    const int64_t begin = int64_t{i} * width;
    const int64_t end = begin + width;
    Span& span = spans_[static_cast<size_t>(i)];
    span.first = static_cast<int32_t>(begin / unit);
    // The end is exclusive: without the - 1, the last result column would reach one column past
    // the picture.
    span.last = static_cast<int32_t>((end - 1) / unit);
    if (span.first == span.last) {
      span.firstWeight = static_cast<uint32_t>(width);
      span.lastWeight = 0;
    } else {
      span.firstWeight = static_cast<uint32_t>((span.first + 1) * unit - begin);
      span.lastWeight = static_cast<uint32_t>(end - span.last * unit);
    }
  }
  const size_t samples = 3 * static_cast<size_t>(width);
  whole_.assign(samples, 0);
  part_.assign(samples, 0);
  carried_.assign(samples, 0);
  recent_.assign(samples, 0);
  totals_.assign(samples, 0);
  result_.assign(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight), 0);
}

void ThumbnailScaler::AddRow(const uint8_t* rgb) {
  if (rowsTaken_ >= height_) return;
  // Picture row y spans [y * outHeight, (y + 1) * outHeight) in units, result row j
  // [j * height, (j + 1) * height).
  const int64_t top = int64_t{rowsTaken_} * outHeight_;
  const int64_t bottom = top + outHeight_;
  const int64_t rowEnd = int64_t{outRow_ + 1} * height_;
  const size_t samples = whole_.size();
  // Height 5 to outHeight 2: rows 0 and 1 end at units 2 and 4, inside the first result row, which
  // ends at 5; row 2 spans 4 to 6 and is split 1 and 1.
  if (bottom <= rowEnd) {
    // 257 rows of 255 fit in 16 bits.
    if (recentRows_ == kShortRows) FoldRecentRows();
    uint16_t* recent = recent_.data();
    for (size_t k = 0; k < samples; ++k)
      recent[k] = static_cast<uint16_t>(recent[k] + rgb[k]);
    ++recentRows_;
  } else {
    // As outHeight is at most height, a row crosses at most one edge, so two shares are enough.
    const auto here = static_cast<uint32_t>(rowEnd - top);
    const auto after = static_cast<uint32_t>(bottom - rowEnd);
    for (size_t k = 0; k < samples; ++k) {
      part_[k] += here * rgb[k];
      carried_[k] += after * rgb[k];
    }
  }
  ++rowsTaken_;
  if (bottom >= rowEnd) FinishOutputRow();
}

void ThumbnailScaler::FoldRecentRows() {
  for (size_t k = 0; k < whole_.size(); ++k)
    whole_[k] += recent_[k];
  std::fill(recent_.begin(), recent_.end(), 0);
  recentRows_ = 0;
}

void ThumbnailScaler::FinishOutputRow() {
  if (outRow_ >= outHeight_) return;
  // The 16-bit sums still hold rows of this result row, so they must be added before the totals
  // are taken.
  FoldRecentRows();
  // A column's total for the result row, outHeight x whole + part, is at most 255 x height.
  const auto rowUnit = static_cast<uint32_t>(outHeight_);
  for (size_t k = 0; k < totals_.size(); ++k)
    totals_[k] = rowUnit * whole_[k] + part_[k];
  const auto columnUnit = static_cast<uint64_t>(outWidth_);
  const uint64_t area = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  auto mean = [area](uint64_t sum) { return static_cast<uint32_t>((sum + area / 2) / area); };
  canvas::ColorRef* out = result_.data() + static_cast<size_t>(outRow_) * outWidth_;
  for (int32_t i = 0; i < outWidth_; ++i) {
    const Span& span = spans_[static_cast<size_t>(i)];
    const uint32_t* first = totals_.data() + 3 * static_cast<size_t>(span.first);
    uint64_t sums[3] = {uint64_t{span.firstWeight} * first[0],
                        uint64_t{span.firstWeight} * first[1],
                        uint64_t{span.firstWeight} * first[2]};
    if (span.last != span.first) {
      uint64_t inner[3] = {0, 0, 0};
      for (const uint32_t* at = first + 3; at < totals_.data() + 3 * static_cast<size_t>(span.last);
           at += 3) {
        inner[0] += at[0];
        inner[1] += at[1];
        inner[2] += at[2];
      }
      const uint32_t* last = totals_.data() + 3 * static_cast<size_t>(span.last);
      for (int c = 0; c < 3; ++c)
        sums[c] += columnUnit * inner[c] + uint64_t{span.lastWeight} * last[c];
    }
    out[i] = canvas::Rgb(mean(sums[0]), mean(sums[1]), mean(sums[2]));
  }
  std::fill(whole_.begin(), whole_.end(), 0);
  // The carried share opens the next result row; the old partial sums, now in carried_, are then
  // cleared.
  part_.swap(carried_);
  std::fill(carried_.begin(), carried_.end(), 0);
  ++outRow_;
}

}  // namespace tools
