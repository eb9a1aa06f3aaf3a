// PackBits rows: the run rule, and the one walker over runs that unpacks rows or finds where they
// begin.
//
// A run that crosses the end of a row is cut there: the rest of a repeat is dropped, the rest of a
// literal is left unread. Within the row being filled, a run may write bytes past its own end,
// which the runs after it write again: whole-run copies and fills cost less than exact ones. When
// the target is given, its events are pumped after every run that leaves the row index at a
// multiple of 32.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "psd/BoundedReader.h"
#include "psd/Document.h"
#include "psd/TargetCalls.h"

namespace psd {

// What one run does, from its header, in a row with `room` samples left: the samples it gives the
// row, and the bytes it takes from the file, its header included (a literal cut at the row's end
// takes only the bytes it gives).
enum class RunKind : uint8_t { Literal, Repeat, Nothing };
struct Run {
  RunKind kind;
  int32_t samples;
  int32_t used;
};

constexpr Run StateRun(int32_t header, int32_t room) {
  const int32_t literal = std::min(header + 1, room);
  const int32_t repeat = std::min(257 - header, room);
  if (header < 128) return {RunKind::Literal, literal, literal + 1};
  if (header > 128) return {RunKind::Repeat, repeat, 2};
  return {RunKind::Nothing, 0, 1};
}

// Which copy of the walker runs: the widest vectors the processor has, or those of any processor
// of the architecture (the two differ only where the processor has 32-byte vectors).
enum class Vectors { Widest, Portable };

// Unpacks `rows` rows of `width` samples from `in` (the runs, after the row byte-count table) into
// buffer, width x rows bytes (several planes of equal size count as one tall plane), pumping the
// target's events when it is given. Stops when `in` is exhausted; the rows left are not filled.
// Returns the bytes of the buffer filled from its start: width x rows, or fewer when it stopped.
int64_t UnpackRows(BoundedReader& in, TargetCalls* target, uint8_t* buffer, int32_t width,
                   int64_t rows, Vectors vectors = Vectors::Widest);

// The rows of a picture painted a band at a time are found first: FindRows takes the document at
// the row byte-count table of `rows` rows of `width` samples, planes of `planeRows` rows one after
// the other, and finds where the runs of each band of `bandRows` rows of each plane begin, as
// UnpackRows would decode them, writing nothing. It pumps the events exactly as UnpackRows does,
// stops where UnpackRows stops when the file ends, and leaves the document where UnpackRows
// leaves its reader. The table only speeds it up: rows that agree with their entries (they take
// exactly the entry's bytes) are checked several at a time, and from the first that does not, the
// runs are walked one after the other. `window` is kBandWindowBytes of scratch. `starts` receives
// the file offset where each band begins, band after band and plane after plane, and last the
// offset where the runs end (bands it did not reach begin there too).
struct FoundRows {
  int64_t filled = 0;      // the samples the runs fill, as UnpackRows returns them
  bool exhausted = false;  // the file ended before the runs did
};
FoundRows FindRows(Document& doc, TargetCalls& target, int32_t width, int64_t rows,
                   int64_t planeRows, int32_t bandRows, uint8_t* window,
                   std::vector<int64_t>& starts);

}  // namespace psd
