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
// source's buffer holds one; returns the column reached. No run here crosses the row's end.
// On a row whose runs pump the events, every run that leaves the row unfinished pumps them; a
// template parameter, since a test per run on the other rows costs the loop about 5%.
template <typename Block, bool pumpEachRun, typename Source>
ZELBRIN_INLINE int32_t WholeRuns(Source& in, Target* target, uint8_t* row, int32_t c,
                                 int32_t width) {
  const uint8_t* const start = in.Buffered();
  const uint8_t* at = start;
  const uint8_t* const end = start + in.BufferedCount();
  while (width - c >= kPackBitsMaxRun && end - at > kPackBitsMaxRun) {
    int64_t used;
    c += WholeRun<Block>(at, row + c, used);
    at += used;
    if (pumpEachRun && c < width) target->PumpEvents();
  }
  in.Advance(at - start);
  return c;
}

// The unpacker, with runs written in blocks of Block, from the document or from a span of it, and
// pumping the events or not (a null target). Inlined into each copy, so that each is compiled
// for its own vectors.
template <typename Block, typename Source>
ZELBRIN_INLINE int64_t Unpack(Source& in, Target* target, uint8_t* buffer, int32_t width,
                              int64_t rows) {
  const bool pumps = target != nullptr;
  int64_t r = 0;
  int32_t c = 0;
  uint8_t* row = buffer;
  while (r < rows) {
    if (in.EndedEarly() || in.Failed()) return r * width + c;
    // Rows go a whole run at a time while they can.
    c = pumps && r % kRefreshRows == 0 ? WholeRuns<Block, true>(in, target, row, c, width)
                                       : WholeRuns<Block, false>(in, target, row, c, width);
    if (c >= width) {
      c = 0;
      ++r;
      row += width;
      if (pumps && r % kRefreshRows == 0) target->PumpEvents();
      continue;
    }
    const int32_t header = in.ReadByte();
    // The rest of the row is the run's to write: bytes written past the run's end are written
    // again by the runs that follow it in the row.
    const int32_t room = width - c;
    if (header > 128) {
      const int32_t count = std::min(257 - header, room);
      const auto value = static_cast<uint8_t>(in.ReadByte());
      if (room >= kPackBitsMaxRun) {
        std::memset(row + c, value, kPackBitsMaxRun);
      } else {
        std::memset(row + c, value, static_cast<size_t>(count));
      }
      c += count;
    } else if (header < 128) {
      const int32_t count = std::min(header + 1, room);
      in.ReadBytesInto(row + c, count, room);
      c += count;
    }
    if (c >= width) {
      c = 0;
      ++r;
      row += width;
    }
    if (pumps && r % kRefreshRows == 0) target->PumpEvents();
  }
  return rows * width;
}

template <typename Block>
ZELBRIN_INLINE int64_t UnpackTable(Document& doc, Target& target, uint8_t* buffer, int32_t width,
                                   int64_t rows) {
  if (width < 1 || rows < 1) return 0;
  doc.Skip(2 * rows);  // the row byte counts
  return Unpack<Block>(doc, &target, buffer, width, rows);
}

// The bytes of the file from one offset to another, read a window at a time at their offsets, for
// the unpacker: the same reads as the document's, and past the end 0 and a mark, as past the end
// of the file.
class SpanReader {
 public:
  SpanReader(Document& doc, int64_t begin, int64_t end, uint8_t* window, int64_t windowBytes)
      : doc_(doc), next_(begin), end_(end), window_(window), windowBytes_(windowBytes) {}

  int16_t ReadByte() {
    if (cursor_ != filled_) return *cursor_++;
    if (Refill()) return *cursor_++;
    ended_ = true;
    return 0;
  }
  void ReadBytes(uint8_t* out, int64_t count) {
    while (count > 0) {
      if (cursor_ == filled_ && !Refill()) {
        std::memset(out, 0, static_cast<size_t>(count));
        ended_ = true;
        return;
      }
      const int64_t take = std::min<int64_t>(count, filled_ - cursor_);
      std::memcpy(out, cursor_, static_cast<size_t>(take));
      cursor_ += take;
      out += take;
      count -= take;
    }
  }
  // As Document::ReadBytesInto.
  void ReadBytesInto(uint8_t* out, int32_t count, int32_t room) {
    if (room >= kPackBitsMaxRun && filled_ - cursor_ >= kPackBitsMaxRun) {
      std::memcpy(out, cursor_, kPackBitsMaxRun);
      cursor_ += count;
      return;
    }
    ReadBytes(out, count);
  }
  const uint8_t* Buffered() const { return cursor_; }
  int64_t BufferedCount() const { return filled_ - cursor_; }
  void Advance(int64_t count) { cursor_ += count; }
  bool EndedEarly() const { return ended_; }
  bool Failed() const { return doc_.Failed(); }

 private:
  // The next window, once the last is used up: as many of the span's bytes as it holds.
  bool Refill() {
    const int64_t count = std::min(windowBytes_, end_ - next_);
    if (count <= 0 || doc_.Failed() || doc_.EndedEarly()) return false;
    doc_.ReadAt(next_, window_, count);
    if (doc_.Failed() || doc_.EndedEarly()) return false;
    next_ += count;
    cursor_ = window_;
    filled_ = window_ + count;
    return true;
  }

  Document& doc_;
  int64_t next_;
  const int64_t end_;
  uint8_t* const window_;
  const int64_t windowBytes_;
  const uint8_t* cursor_ = nullptr;
  const uint8_t* filled_ = nullptr;
  bool ended_ = false;
};

template <typename Block>
ZELBRIN_INLINE int64_t UnpackFromSpan(Document& doc, int64_t begin, int64_t end, uint8_t* window,
                                      int64_t windowBytes, uint8_t* buffer, int32_t width,
                                      int64_t rows) {
  if (width < 1 || rows < 1) return 0;
  SpanReader in(doc, begin, end, window, windowBytes);
  return Unpack<Block>(in, nullptr, buffer, width, rows);
}

#ifdef ZELBRIN_WIDE_VECTORS
// Where the processor has 32-byte vectors, runs are written with them.
ZELBRIN_WIDE_TARGET int64_t UnpackWide(Document& doc, Target& target, uint8_t* buffer,
                                       int32_t width, int64_t rows) {
  return UnpackTable<Bytes32>(doc, target, buffer, width, rows);
}
ZELBRIN_WIDE_TARGET int64_t UnpackSpanWide(Document& doc, int64_t begin, int64_t end,
                                           uint8_t* window, int64_t windowBytes, uint8_t* buffer,
                                           int32_t width, int64_t rows) {
  return UnpackFromSpan<Bytes32>(doc, begin, end, window, windowBytes, buffer, width, rows);
}
#endif

// One run's header in a row with `room` samples left: the samples it gives the row, and in used
// the bytes it takes (a literal cut at the row's end takes only the bytes it gives).
ZELBRIN_INLINE int32_t RunSamples(int32_t header, int32_t room, int64_t& used) {
  if (header < 128) {
    const int32_t count = std::min(header + 1, room);
    used = 1 + count;
    return count;
  }
  used = header > 128 ? 2 : 1;
  return header > 128 ? std::min(257 - header, room) : 0;
}

// Which rows begin a band: those of every plane at a multiple of bandRows.
struct RowBands {
  int64_t planeRows;
  int32_t bandRows;
  bool Begins(int64_t r) const { return r % planeRows % bandRows == 0; }
  int64_t Count(int64_t rows) const {
    return (rows + planeRows - 1) / planeRows * ((planeRows + bandRows - 1) / bandRows);
  }
};

// The runs of the row from column c on, as far as the document's buffer holds the next run whole;
// returns the column reached.
template <bool pumpEachRun>
ZELBRIN_INLINE int32_t PassRuns(Document& doc, Target& target, int32_t c, int32_t width) {
  const uint8_t* const start = doc.Buffered();
  const uint8_t* at = start;
  const uint8_t* const end = start + doc.BufferedCount();
  while (c < width && end - at > kPackBitsMaxRun) {
    int64_t used;
    c += RunSamples(*at, width - c, used);
    at += used;
    if (pumpEachRun && c < width) target.PumpEvents();
  }
  doc.Advance(at - start);
  return c;
}

// Rows firstRow to rows - 1 walked one run after the other from the document's position, which is
// where row firstRow begins; the starts of the bands before it are recorded already. Returns the
// samples filled, counted from row 0.
int64_t WalkRows(Document& doc, Target& target, int32_t width, int64_t firstRow, int64_t rows,
                 const RowBands& bands, std::vector<int64_t>& starts) {
  int64_t r = firstRow;
  int32_t c = 0;
  if (bands.Begins(r)) starts.push_back(doc.Position());
  while (r < rows) {
    if (doc.EndedEarly() || doc.Failed()) return r * width + c;
    c = r % kRefreshRows != 0 ? PassRuns<false>(doc, target, c, width)
                              : PassRuns<true>(doc, target, c, width);
    if (c < width) {
      // A run the buffer does not hold whole: its header read, its data passed over.
      int64_t used;
      c += RunSamples(doc.ReadByte(), width - c, used);
      doc.Skip(used - 1);
      if (c < width) {
        if (r % kRefreshRows == 0) target.PumpEvents();
        continue;
      }
    }
    c = 0;
    ++r;
    if (r % kRefreshRows == 0) target.PumpEvents();
    if (r < rows && bands.Begins(r)) starts.push_back(doc.Position());
  }
  return rows * width;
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
        const int32_t header = *(active ? at[i] : data);
        const int32_t room = width - c[i];
        const int32_t literal = std::min(header + 1, room);
        const int32_t repeat = std::min(257 - header, room);
        const int32_t samples = header < 128 ? literal : (header > 128 ? repeat : 0);
        const int32_t used = header < 128 ? literal + 1 : (header > 128 ? 2 : 1);
        at[i] += active ? used : 0;
        c[i] += active ? samples : 0;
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
// pumps the events as the unpacker would on it, and the band it begins is recorded. Returns the
// first row that does not agree (rows when all do), next then where it begins.
int64_t CheckRows(Document& doc, Target& target, int32_t width, int64_t rows, const RowBands& bands,
                  int64_t tableStart, uint8_t* window, int64_t& next,
                  std::vector<int64_t>& starts) {
  constexpr int32_t kChunk = 2048;  // table entries read at a time
  uint8_t table[2 * kChunk];
  int32_t lengths[kChunk];
  int32_t runs[kChunk];
  for (int64_t r = 0; r < rows;) {
    const auto entries = static_cast<int32_t>(std::min<int64_t>(kChunk, rows - r));
    doc.ReadAt(tableStart + 2 * r, table, 2 * entries);
    if (doc.Failed() || doc.EndedEarly()) return r;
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
      doc.ReadAt(next, window, bytes);
      if (doc.Failed() || doc.EndedEarly()) return r + i;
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

int64_t UnpackRowsPortable(Document& doc, Target& target, uint8_t* buffer, int32_t width,
                           int64_t rows) {
  return UnpackTable<Bytes16>(doc, target, buffer, width, rows);
}

int64_t UnpackRows(Document& doc, Target& target, uint8_t* buffer, int32_t width, int64_t rows) {
#ifdef ZELBRIN_WIDE_VECTORS
  if (HasWideVectors()) return UnpackWide(doc, target, buffer, width, rows);
#endif
  return UnpackRowsPortable(doc, target, buffer, width, rows);
}

int64_t UnpackSpan(Document& doc, int64_t begin, int64_t end, uint8_t* window, int64_t windowBytes,
                   uint8_t* buffer, int32_t width, int64_t rows) {
#ifdef ZELBRIN_WIDE_VECTORS
  if (HasWideVectors())
    return UnpackSpanWide(doc, begin, end, window, windowBytes, buffer, width, rows);
#endif
  return UnpackFromSpan<Bytes16>(doc, begin, end, window, windowBytes, buffer, width, rows);
}

int64_t FindRows(Document& doc, Target& target, int32_t width, int64_t rows, int64_t planeRows,
                 int32_t bandRows, uint8_t* window, std::vector<int64_t>& starts) {
  starts.clear();
  if (width < 1 || rows < 1 || planeRows < 1 || bandRows < 1) return 0;
  const RowBands bands{planeRows, bandRows};
  starts.reserve(static_cast<size_t>(bands.Count(rows) + 1));
  const int64_t tableStart = doc.Position();
  int64_t next = tableStart + 2 * rows;
  int64_t r = 0;
  if (doc.CanReadAt() && next <= doc.Size()) {
    r = CheckRows(doc, target, width, rows, bands, tableStart, window, next, starts);
  }
  doc.MoveTo(next);
  const int64_t filled =
      r < rows ? WalkRows(doc, target, width, r, rows, bands, starts) : rows * width;
  while (static_cast<int64_t>(starts.size()) < bands.Count(rows) + 1)
    starts.push_back(doc.Position());
  return filled;
}

}  // namespace psd
