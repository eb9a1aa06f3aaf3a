// Area scaling for thumbnails: a picture shrunk so that each pixel of the result is the mean of
// the picture's pixels it covers, a pixel covered in part weighted by the part. The picture's rows
// are taken one at a time from the top, so a picture that is painted row by row can be scaled
// while it is painted, holding a few rows of sums and never the picture.
//
// The arithmetic is exact: a picture pixel spans outWidth x outHeight units and a result pixel
// width x height of them, so every weight is a whole number, and each result channel is the sum of
// weight x value over its pixels divided by width x height, rounded to the nearest (halves up).
//
// Most of the work is one addition a byte: a row that lies inside one result row is added to the
// column sums of that row as it is, byte by byte; a row across two result rows is added to both,
// weighted. The columns are reduced to the result's when a result row is complete.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas/ColorRef.h"

namespace tools {

struct ThumbnailSize {
  int32_t width = 0;
  int32_t height = 0;
};

// The size of the thumbnail of a width x height picture whose longer side is at most `longest`:
// the picture's own size when it is no larger, else the longer side is `longest` and the shorter
// follows the picture's proportions, rounded to the nearest and at least 1. All sides at least 1.
ThumbnailSize ThumbnailSizeFor(int32_t width, int32_t height, int32_t longest);

class ThumbnailScaler {
 public:
  // A picture of width x height pixels scaled to outWidth x outHeight, each side at least 1 and
  // no larger than the picture's. Allocates the rows of sums and the result (std::bad_alloc).
  ThumbnailScaler(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight);

  // The picture's next row, from the top: `width` pixels of red, green and blue bytes.
  void AddRow(const uint8_t* rgb);

  int32_t RowsTaken() const { return rowsTaken_; }
  int32_t OutWidth() const { return outWidth_; }
  int32_t OutHeight() const { return outHeight_; }
  // The result, row by row, outWidth x outHeight ColorRef values; complete once every row of the
  // picture has been taken.
  const std::vector<canvas::ColorRef>& Result() const { return result_; }

 private:
  // The picture columns one result column takes: first and last, their weights, and the weight
  // of those between (outWidth, a pixel taken whole).
  struct Span {
    int32_t first;
    int32_t last;
    uint32_t firstWeight;
    uint32_t lastWeight;
  };

  void FoldRecentRows();
  void FinishOutputRow();

  int32_t width_;
  int32_t height_;
  int32_t outWidth_;
  int32_t outHeight_;
  int32_t rowsTaken_ = 0;
  int32_t outRow_ = 0;
  std::vector<Span> spans_;
  // For each picture column and channel (3 x width), the sums of the result row being gathered:
  // of the rows wholly inside it (weight outHeight each, applied when the row is complete), and
  // of weight x value for the rows partly inside it; and the share of a row across two result
  // rows that goes to the next one.
  std::vector<uint32_t> whole_;
  // The last rows of those in 16 bits, at most kShortRows of them, half the work of adding them
  // to 32-bit sums.
  static constexpr int32_t kShortRows = 257;
  std::vector<uint16_t> recent_;
  int32_t recentRows_ = 0;
  std::vector<uint32_t> part_;
  std::vector<uint32_t> carried_;
  // The columns' totals for the result row.
  std::vector<uint32_t> totals_;
  std::vector<canvas::ColorRef> result_;
};

}  // namespace tools
