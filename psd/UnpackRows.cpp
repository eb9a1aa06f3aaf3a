#include "psd/UnpackRows.h"

#include <algorithm>
#include <cstring>

#include "psd/Limits.h"

namespace psd {

void UnpackRows(Document& doc, Target& target, uint8_t* buffer, int32_t width, int64_t rows) {
  if (width < 1 || rows < 1) return;
  doc.Skip(2 * rows);  // the row byte counts
  int64_t r = 0;
  int32_t c = 0;
  uint8_t* row = buffer;
  while (r < rows) {
    if (doc.EndedEarly() || doc.Failed()) return;
    const int32_t header = doc.ReadByte();
    // The rest of the row is the run's to write: bytes written past the run's end are written
    // again by the runs that follow it in the row.
    const int32_t room = width - c;
    if (header > 128) {
      const int32_t count = std::min(257 - header, room);
      const auto value = static_cast<uint8_t>(doc.ReadByte());
      if (room >= kPackBitsMaxRun) {
        std::memset(row + c, value, kPackBitsMaxRun);
      } else {
        std::memset(row + c, value, static_cast<size_t>(count));
      }
      c += count;
    } else if (header < 128) {
      const int32_t count = std::min(header + 1, room);
      doc.ReadBytesInto(row + c, count, room);
      c += count;
    }
    if (c >= width) {
      c = 0;
      ++r;
      row += width;
    }
    if (r % kRefreshRows == 0) target.PumpEvents();
  }
}

}  // namespace psd
