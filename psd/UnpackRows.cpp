#include "psd/UnpackRows.h"

#include <algorithm>
#include <cstring>

#include "psd/Limits.h"
#include "psd/WideVectors.h"

namespace psd {

namespace {

// 16 or 32 bytes as one value: GCC and Clang compile its operations to vector instructions.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Bytes32 = uint8_t __attribute__((vector_size(32)));

// One run, from its header at in, into out: a literal run's bytes or a repeat run's value, 128
// bytes written either way, so that the run's length takes no branch. In and out must both have a
// whole run's room (129 and 128 bytes). Returns the bytes the run produces; used is set to the
// bytes it takes. The branch on the run's kind stays: when it is predicted, the next header's
// address is known at once, which a select of the two kinds would delay by several steps.
template <typename Block>
ZELBRIN_INLINE int32_t WholeRun(const uint8_t* in, uint8_t* out, int64_t& used) {
  const int32_t header = in[0];
  if (header < 128) {
    for (size_t i = 0; i < kPackBitsMaxRun; i += sizeof(Block)) {
      Block bytes;
      std::memcpy(&bytes, in + 1 + i, sizeof(Block));
      std::memcpy(out + i, &bytes, sizeof(Block));
    }
    used = header + 2;
    return header + 1;
  }
  if (header > 128) {
    const Block value = Block{} + in[1];
    for (size_t i = 0; i < kPackBitsMaxRun; i += sizeof(Block)) {
      std::memcpy(out + i, &value, sizeof(Block));
    }
    used = 2;
    return 257 - header;
  }
  used = 1;
  return 0;
}

// Whole runs of the row from column c on, for as long as the row has room for a run and the
// document's buffer holds one; returns the column reached. No run here crosses the row's end.
// On a row whose runs pump the events, every run that leaves the row unfinished pumps them; a
// template parameter, since a test per run on the other rows costs the loop about 5%.
template <typename Block, bool pumpEachRun>
ZELBRIN_INLINE int32_t WholeRuns(Document& doc, Target& target, uint8_t* row, int32_t c,
                                 int32_t width) {
  const uint8_t* const start = doc.Buffered();
  const uint8_t* in = start;
  const uint8_t* const end = start + doc.BufferedCount();
  while (width - c >= kPackBitsMaxRun && end - in > kPackBitsMaxRun) {
    int64_t used;
    c += WholeRun<Block>(in, row + c, used);
    in += used;
    if (pumpEachRun && c < width) target.PumpEvents();
  }
  doc.Advance(in - start);
  return c;
}

// The unpacker, with runs written in blocks of Block. Inlined into each copy, so that each is
// compiled for its own vectors.
template <typename Block>
ZELBRIN_INLINE int64_t Unpack(Document& doc, Target& target, uint8_t* buffer, int32_t width,
                              int64_t rows) {
  if (width < 1 || rows < 1) return 0;
  doc.Skip(2 * rows);  // the row byte counts
  int64_t r = 0;
  int32_t c = 0;
  uint8_t* row = buffer;
  while (r < rows) {
    if (doc.EndedEarly() || doc.Failed()) return r * width + c;
    // Rows go a whole run at a time while they can.
    c = r % kRefreshRows != 0 ? WholeRuns<Block, false>(doc, target, row, c, width)
                              : WholeRuns<Block, true>(doc, target, row, c, width);
    if (c >= width) {
      c = 0;
      ++r;
      row += width;
      if (r % kRefreshRows == 0) target.PumpEvents();
      continue;
    }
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
  return rows * width;
}

#ifdef ZELBRIN_WIDE_VECTORS
// Where the processor has 32-byte vectors, runs are written with them.
ZELBRIN_WIDE_TARGET int64_t UnpackWide(Document& doc, Target& target, uint8_t* buffer,
                                       int32_t width, int64_t rows) {
  return Unpack<Bytes32>(doc, target, buffer, width, rows);
}
#endif

}  // namespace

int64_t UnpackRowsPortable(Document& doc, Target& target, uint8_t* buffer, int32_t width,
                           int64_t rows) {
  return Unpack<Bytes16>(doc, target, buffer, width, rows);
}

int64_t UnpackRows(Document& doc, Target& target, uint8_t* buffer, int32_t width, int64_t rows) {
#ifdef ZELBRIN_WIDE_VECTORS
  if (HasWideVectors()) return UnpackWide(doc, target, buffer, width, rows);
#endif
  return UnpackRowsPortable(doc, target, buffer, width, rows);
}

}  // namespace psd
