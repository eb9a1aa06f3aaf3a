#include "tools/ThumbnailScaler.h"

#include <algorithm>

namespace tools {

ThumbnailSize ThumbnailSizeFor(int32_t width, int32_t height, int32_t longest) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  longest = std::max(longest, 1);
  if (width <= longest && height <= longest) return {width, height};
  // The shorter side in proportion, rounded to the nearest: long * short / long + 1/2.
  auto shorter = [longest](int32_t shortSide, int32_t longSide) {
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
  for (int32_t i = 0; i < outWidth; ++i) {
    const int64_t begin = int64_t{i} * width;
    const int64_t end = begin + width;
    Span& span = spans_[static_cast<size_t>(i)];
    span.first = static_cast<int32_t>(begin / unit);
    span.last = static_cast<int32_t>((end - 1) / unit);
    if (span.first == span.last) {
      span.firstWeight = static_cast<uint32_t>(width);
      span.lastWeight = 0;
    } else {
      span.firstWeight = static_cast<uint32_t>((span.first + 1) * unit - begin);
      span.lastWeight = static_cast<uint32_t>(end - span.last * unit);
    }
  }
  rowSums_.assign(3 * static_cast<size_t>(outWidth), 0);
  current_.assign(3 * static_cast<size_t>(outWidth), 0);
  next_.assign(3 * static_cast<size_t>(outWidth), 0);
  result_.assign(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight), 0);
}

void ThumbnailScaler::AddRow(const uint32_t* pixels) {
  if (rowsTaken_ >= height_) return;
  // The row reduced to the result's columns; the pixels between a span's ends are taken whole.
  const auto unit = static_cast<uint32_t>(outWidth_);
  uint32_t* sums = rowSums_.data();
  for (const Span& span : spans_) {
    const uint32_t first = pixels[span.first];
    uint32_t r = span.firstWeight * (first & 0xFF);
    uint32_t g = span.firstWeight * ((first >> 8) & 0xFF);
    uint32_t b = span.firstWeight * ((first >> 16) & 0xFF);
    if (span.last != span.first) {
      uint32_t innerR = 0, innerG = 0, innerB = 0;
      for (int32_t x = span.first + 1; x < span.last; ++x) {
        const uint32_t c = pixels[x];
        innerR += c & 0xFF;
        innerG += (c >> 8) & 0xFF;
        innerB += (c >> 16) & 0xFF;
      }
      const uint32_t last = pixels[span.last];
      r += unit * innerR + span.lastWeight * (last & 0xFF);
      g += unit * innerG + span.lastWeight * ((last >> 8) & 0xFF);
      b += unit * innerB + span.lastWeight * ((last >> 16) & 0xFF);
    }
    sums[0] = r;
    sums[1] = g;
    sums[2] = b;
    sums += 3;
  }

  // Picture row y spans [y * outHeight, (y + 1) * outHeight) in units, result row j
  // [j * height, (j + 1) * height): the row's share goes to the result row it starts in, the rest
  // to the one after.
  const int64_t top = int64_t{rowsTaken_} * outHeight_;
  const int64_t bottom = top + outHeight_;
  const int64_t rowEnd = int64_t{outRow_ + 1} * height_;
  const auto here = static_cast<uint64_t>(std::min(bottom, rowEnd) - top);
  const auto after = static_cast<uint64_t>(outHeight_) - here;
  const size_t count = rowSums_.size();
  for (size_t k = 0; k < count; ++k)
    current_[k] += here * rowSums_[k];
  if (after != 0) {
    for (size_t k = 0; k < count; ++k)
      next_[k] += after * rowSums_[k];
  }
  ++rowsTaken_;
  if (bottom >= rowEnd) FinishOutputRow();
}

void ThumbnailScaler::FinishOutputRow() {
  if (outRow_ >= outHeight_) return;
  const uint64_t area = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  canvas::ColorRef* out = result_.data() + static_cast<size_t>(outRow_) * outWidth_;
  for (int32_t i = 0; i < outWidth_; ++i) {
    const uint64_t* sums = current_.data() + 3 * static_cast<size_t>(i);
    auto mean = [area](uint64_t sum) { return static_cast<uint32_t>((sum + area / 2) / area); };
    out[i] = canvas::Rgb(mean(sums[0]), mean(sums[1]), mean(sums[2]));
  }
  current_.swap(next_);
  std::fill(next_.begin(), next_.end(), 0);
  ++outRow_;
}

}  // namespace tools
