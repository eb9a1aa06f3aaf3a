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

// Which rows begin a band: those of every plane at a multiple of bandRows.
struct RowBands {
  int64_t planeRows;
  int32_t bandRows;
  bool Begins(int64_t r) const { return r % planeRows % bandRows == 0; }
  int64_t Count(int64_t rows) const {
    return (rows + planeRows - 1) / planeRows * ((planeRows + bandRows - 1) / bandRows);
  }
};

// What the walker does with the runs: write their samples into the rows of a buffer.
template <typename Block>
struct WriteRows {
  uint8_t* buffer;
  int32_t width;
  uint8_t* row = nullptr;

  void BeginRow(const BoundedReader&, int64_t r) { row = buffer + r * width; }
  // A whole run is written as kPackBitsMaxRun bytes, so it needs that much room; there the run is
  // never cut, whatever the room.
  static bool FitsWhole(int32_t room) { return room >= kPackBitsMaxRun; }
  static int32_t WholeRoom(int32_t /*room*/) { return kPackBitsMaxRun; }
  // A run whose header and data the buffer holds at `at`: a literal run's bytes or a repeat run's
  // value, 128 bytes written either way, so that the run's length takes no branch. The branch on
  // the run's kind stays: when it is predicted, the next header's address is known at once, which
  // a select of the two kinds would delay by several steps.
  ZELBRIN_INLINE void Whole(const uint8_t* at, const Run& run, int32_t c) const {
    uint8_t* out = row + c;
    if (run.kind == RunKind::Literal) {
      for (size_t i = 0; i < kPackBitsMaxRun; i += sizeof(Block)) {
        Block bytes;
        std::memcpy(&bytes, at + 1 + i, sizeof(Block));
        std::memcpy(out + i, &bytes, sizeof(Block));
      }
    } else if (run.kind == RunKind::Repeat) {
      const Block value = Block{} + at[1];
      for (size_t i = 0; i < kPackBitsMaxRun; i += sizeof(Block))
        std::memcpy(out + i, &value, sizeof(Block));
    }
  }
  // A run whose header has been read from `in`: its data read from there. The rest of the row is
  // the run's to write: bytes written past the run's end are written again by the runs after it.
  ZELBRIN_INLINE void Read(BoundedReader& in, const Run& run, int32_t c, int32_t room) const {
    if (run.kind == RunKind::Repeat) {
      const auto value = static_cast<uint8_t>(in.ReadByte());
      std::memset(row + c, value, room >= kPackBitsMaxRun ? kPackBitsMaxRun : run.samples);
    } else if (run.kind == RunKind::Literal) {
      in.ReadBytesInto(row + c, run.samples, room);
    }
  }
};

// Or pass over them, noting where each band's rows begin.
struct FindBands {
  const RowBands& bands;
  std::vector<int64_t>& starts;

  void BeginRow(const BoundedReader& in, int64_t r) const {
    if (bands.Begins(r)) starts.push_back(in.Position());
  }
  static bool FitsWhole(int32_t room) { return room > 0; }
  static int32_t WholeRoom(int32_t room) { return room; }
  ZELBRIN_INLINE void Whole(const uint8_t*, const Run&, int32_t) const {}
  ZELBRIN_INLINE void Read(BoundedReader& in, const Run& run, int32_t, int32_t) const {
    in.Skip(run.used - 1);
  }
};

// The pump policy: the target's events after every run that leaves the row index at a multiple of
// kRefreshRows, or none.
struct Pumps {
  static constexpr bool kPumps = true;
  TargetCalls& target;
  void Pump() const { target.PumpEvents(); }
};
struct NoPumps {
  static constexpr bool kPumps = false;
  void Pump() const {}
};

// Whole runs of the row from column c on, for as long as the sink takes a whole run there and the
// reader's buffer holds one; returns the column reached. On a row whose runs pump the events,
// every run that leaves the row unfinished pumps them; a template parameter, since a test per run
// on the other rows costs the loop about 5%.
template <bool pumpEachRun, typename Sink, typename PumpPolicy>
ZELBRIN_INLINE int32_t WholeRuns(BoundedReader& in, Sink& sink, const PumpPolicy& pumps, int32_t c,
                                 int32_t width) {
  const uint8_t* const start = in.Buffered();
  const uint8_t* at = start;
  const uint8_t* const end = start + in.BufferedCount();
  while (sink.FitsWhole(width - c) && end - at > kPackBitsMaxRun) {
    const Run run = StateRun(*at, sink.WholeRoom(width - c));
    sink.Whole(at, run, c);
    at += run.used;
    c += run.samples;
    if (pumpEachRun && c < width) pumps.Pump();
  }
  in.Advance(at - start);
  return c;
}

// The walker: rows firstRow to rows - 1 from the reader's position, which is where row firstRow
// begins, each run stated by StateRun and handed to the sink, the events pumped by the policy.
// Returns the samples filled, counted from row 0.
template <typename Sink, typename PumpPolicy>
ZELBRIN_INLINE int64_t WalkRuns(BoundedReader& in, Sink& sink, const PumpPolicy& pumps,
                                int32_t width, int64_t firstRow, int64_t rows) {
  int64_t r = firstRow;
  int32_t c = 0;
  if (r < rows) sink.BeginRow(in, r);
  while (r < rows) {
    if (in.Exhausted()) return r * width + c;
    // Rows go a whole run at a time while they can.
    const bool pumpEachRun = PumpPolicy::kPumps && r % kRefreshRows == 0;
    c = pumpEachRun ? WholeRuns<true>(in, sink, pumps, c, width)
                    : WholeRuns<false>(in, sink, pumps, c, width);
    if (c < width) {
      const int32_t room = width - c;
      const Run run = StateRun(in.ReadByte(), room);
      sink.Read(in, run, c, room);
      c += run.samples;
      if (c < width) {
        if (pumpEachRun) pumps.Pump();
        continue;
      }
    }
    c = 0;
    ++r;
    if (PumpPolicy::kPumps && r % kRefreshRows == 0) pumps.Pump();
    if (r < rows) sink.BeginRow(in, r);
  }
  return rows * width;
}

template <typename Block>
ZELBRIN_INLINE int64_t Unpack(BoundedReader& in, TargetCalls* target, uint8_t* buffer,
                              int32_t width, int64_t rows) {
  if (width < 1 || rows < 1) return 0;
  WriteRows<Block> sink{buffer, width};
  if (target == nullptr) return WalkRuns(in, sink, NoPumps{}, width, 0, rows);
  return WalkRuns(in, sink, Pumps{*target}, width, 0, rows);
}

#ifdef ZELBRIN_WIDE_VECTORS
// Where the processor has 32-byte vectors, runs are written with them.
ZELBRIN_WIDE_TARGET int64_t UnpackWide(BoundedReader& in, TargetCalls* target, uint8_t* buffer,
                                       int32_t width, int64_t rows) {
  return Unpack<Bytes32>(in, target, buffer, width, rows);
}
#endif

int64_t UnpackPortable(BoundedReader& in, TargetCalls* target, uint8_t* buffer, int32_t width,
                       int64_t rows) {
  return Unpack<Bytes16>(in, target, buffer, width, rows);
}

// Rows walked four at a time, each from where the row byte-count table says it begins: the four
// walks do not wait on one another, so the processor overlaps them, where each run of a single
// walk waits on the header before it. On the bench's RGB PackBits document (zelbrin-bench
// b/find_rows against b/find_rows_one_walk) the rows are found in 3.4 ms this way against 5.0 ms
// one run after another, the reading of the file's bytes included, which is about half of either.
// More lanes than four run out of registers and are slower. A walk stops at the end of its row or
// of its table entry, whichever comes first: the row agrees with the table when both come
// together. Takes the rows' bytes one after the other in `data`, their table entries in
// `lengths`; sets the runs of each row and returns how many rows from the first agree.
constexpr int kLanes = 4;

int32_t CheckLanes(const uint8_t* data, const int32_t* lengths, int32_t count, int32_t width,
                   int32_t* runs) {
  const uint8_t* next = data;
  for (int32_t first = 0; first < count; first += kLanes) {
    const uint8_t* at[kLanes];
    const uint8_t* end[kLanes];
    int32_t c[kLanes];
    int32_t laneRuns[kLanes];
    for (int i = 0; i < kLanes; ++i) {
      at[i] = end[i] = next;
      c[i] = width;  // a lane without a row has nothing to walk
      laneRuns[i] = 0;
      if (first + i < count) {
        end[i] = next + lengths[first + i];
        c[i] = 0;
        next = end[i];
      }
    }
    for (bool any = true; any;) {
      any = false;
      for (int i = 0; i < kLanes; ++i) {
        const bool active = c[i] < width && at[i] < end[i];
        const Run run = StateRun(*(active ? at[i] : data), width - c[i]);
        at[i] += active ? run.used : 0;
        c[i] += active ? run.samples : 0;
        laneRuns[i] += active ? 1 : 0;
        any |= active;
      }
    }
    for (int i = 0; i < kLanes && first + i < count; ++i) {
      runs[first + i] = laneRuns[i];
      if (c[i] != width || at[i] != end[i]) return first + i;
    }
  }
  return count;
}

// The rows checked against the table, in order, as far as they agree with it: each agreeing row
// pumps the events as the walker would on it, and the band it begins is recorded. Returns the
// first row that does not agree (rows when all do), next then where it begins.
int64_t CheckRows(Document& doc, TargetCalls& target, int32_t width, int64_t rows,
                  const RowBands& bands, int64_t tableStart, uint8_t* window, int64_t& next,
                  std::vector<int64_t>& starts) {
  constexpr int32_t kChunk = 2048;  // table entries read at a time
  uint8_t table[2 * kChunk];
  int32_t lengths[kChunk];
  int32_t runs[kChunk];
  for (int64_t r = 0; r < rows;) {
    const auto entries = static_cast<int32_t>(std::min<int64_t>(kChunk, rows - r));
    if (doc.ReadAt(tableStart + 2 * r, table, 2 * entries) < 2 * entries) return r;
    for (int32_t i = 0; i < entries; ++i)
      lengths[i] = table[2 * i] * 256 + table[2 * i + 1];
    for (int32_t i = 0; i < entries;) {
      // As many rows as the window holds and the file holds.
      int32_t count = 0;
      int64_t bytes = 0;
      while (i + count < entries && bytes + lengths[i + count] <= kBandWindowBytes &&
             next + bytes + lengths[i + count] <= doc.Size()) {
        bytes += lengths[i + count++];
      }
      if (count == 0) return r + i;  // a row the file cannot hold: the runs say where it ends
      if (doc.ReadAt(next, window, bytes) < bytes) return r + i;
      const int32_t agreeing = CheckLanes(window, lengths + i, count, width, runs + i);
      for (int32_t k = i; k < i + agreeing; ++k) {
        const int64_t row = r + k;
        if (bands.Begins(row)) starts.push_back(next);
        next += lengths[k];
        if (row % kRefreshRows == 0) {
          for (int32_t n = 1; n < runs[k]; ++n)
            target.PumpEvents();
        }
        if ((row + 1) % kRefreshRows == 0) target.PumpEvents();
      }
      if (agreeing < count) return r + i + agreeing;
      i += count;
    }
    r += entries;
  }
  return rows;
}

}  // namespace

int64_t UnpackRows(BoundedReader& in, TargetCalls* target, uint8_t* buffer, int32_t width,
                   int64_t rows, Vectors vectors) {
#ifdef ZELBRIN_WIDE_VECTORS
  if (vectors == Vectors::Widest && HasWideVectors())
    return UnpackWide(in, target, buffer, width, rows);
#else
  (void)vectors;
#endif
  return UnpackPortable(in, target, buffer, width, rows);
}

FoundRows FindRows(Document& doc, TargetCalls& target, int32_t width, int64_t rows,
                   int64_t planeRows, int32_t bandRows, uint8_t* window,
                   std::vector<int64_t>& starts) {
  starts.clear();
  if (width < 1 || rows < 1 || planeRows < 1 || bandRows < 1) return {};
  const RowBands bands{planeRows, bandRows};
  starts.reserve(static_cast<size_t>(bands.Count(rows) + 1));
  const int64_t tableStart = doc.Position();
  int64_t next = tableStart + 2 * rows;
  int64_t r = 0;
  if (doc.CanReadAt() && next <= doc.Size()) {
    r = CheckRows(doc, target, width, rows, bands, tableStart, window, next, starts);
  }
  FoundRows found{rows * width, false};
  {
    // From the first row that does not agree, one run after the other through the document.
    BoundedReader in(doc);
    in.Skip(next - doc.Position());
    if (r < rows) {
      FindBands sink{bands, starts};
      found.filled = WalkRuns(in, sink, Pumps{target}, width, r, rows);
    }
    found.exhausted = in.Exhausted();
  }
  while (static_cast<int64_t>(starts.size()) < bands.Count(rows) + 1)
    starts.push_back(doc.Position());
  return found;
}

}  // namespace psd
