// The one walk that paints a picture onto the surface: its rows and the columns of them that land
// on the surface, handed out a run a tile, with the refresh cadence and the stop for a tile that
// could not be had. The composite's and the layers' painters write their pixels through it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "canvas/Surface.h"
#include "psd/DecodeState.h"
#include "psd/Limits.h"
#include "psd/PaintPicture.h"
#include "psd/WideVectors.h"

namespace psd {

// Walks every row of the picture and the columns of it that land on the surface, calling
// writeRun(sample index, run, x, y, count) for the pixels x to x + count - 1 of each run, with the
// refresh cadence counted on the picture's own rows. A row is handed out in runs, one per tile it
// crosses, so that the tile is found once per run. The walk ends after a row for which the surface
// could not have a tile.
//
// Access says whether the run's pixels are read back (a blend), or only written by index colour
// or from three planes (a PixelRun for the first, an IndexRun and an RgbRun for the others).
enum class Access { ReadWrite, WriteIndexes, WriteRgb };

template <Access access>
ZELBRIN_INLINE auto TakeRun(canvas::Surface& surface, int32_t x, int32_t y, int32_t end) {
  if constexpr (access == Access::WriteIndexes) {
    return surface.WriteIndexRunAt(x, y, end);
  } else if constexpr (access == Access::WriteRgb) {
    return surface.WriteRgbRunAt(x, y, end);
  } else {
    return surface.RunAt(x, y, end);
  }
}

template <Access access, typename WriteRun>
ZELBRIN_INLINE bool PaintRuns(DecodeState& state, const Picture& picture, WriteRun writeRun) {
  canvas::Surface& surface = state.Dc.surface();
  const int64_t originX = picture.originX;
  const int64_t originY = int64_t{picture.originY} + picture.firstRow;
  const int64_t firstColumn = std::max<int64_t>(0, -originX);
  const int64_t endColumn = std::min<int64_t>(picture.width, surface.LimitWidth() - originX);
  for (int32_t r = 0; r < picture.height; ++r) {
    const int64_t y = originY + r;
    if (y >= 0 && y < surface.LimitHeight() && firstColumn < endColumn) {
      const int64_t rowStart = int64_t{r} * picture.width;
      const auto endX = static_cast<int32_t>(originX + endColumn);
      for (auto x = static_cast<int32_t>(originX + firstColumn); x < endX;) {
        const auto run = TakeRun<access>(surface, x, static_cast<int32_t>(y), endX);
        writeRun(rowStart + (x - originX), run, x, static_cast<int32_t>(y), run.End() - x);
        x = run.End();
      }
    }
    // A tile that could not be had ends the picture with its row.
    if (surface.OutOfMemory()) return state.Stop(Stop::OutOfMemory);
    if ((int64_t{picture.firstRow} + r) % kRefreshRows == 0) {
      state.Target.Refresh();
      state.Target.PumpEvents();
    }
  }
  return true;
}

// The same, calling write(sample index, run, x, y) for each pixel: each pixel's write is a
// pointer step.
template <Access access, typename WritePixel>
ZELBRIN_INLINE bool PaintRows(DecodeState& state, const Picture& picture, WritePixel write) {
  return PaintRuns<access>(
      state, picture,
      [&](int64_t first, const canvas::PixelRun& run, int32_t x, int32_t y, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
          write(first + k, run, x + k, y);
        }
      });
}

}  // namespace psd
