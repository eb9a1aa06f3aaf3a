// PackBits rows.
//
// Takes: the document positioned at a row byte-count table of `rows` entries, followed by the
// packed rows; a buffer of width x rows bytes (several planes of equal size count as one tall
// plane). Leaves: every row of the buffer filled, and the document just after the last byte
// consumed. The table is passed over unread: rows are found by decoding.
//
// A run that crosses the end of a row is cut there: the rest of a repeat is dropped, the rest of a
// literal is left unread. Within the row being filled, a run may write bytes past its own end,
// which the runs after it write again: whole-run copies and fills cost less than exact ones. The
// events are pumped after every run that leaves the row index at a multiple of 32. When the
// document ends early the unpacker stops; the rows left are not filled. Returns the bytes of the
// buffer filled from its start: width x rows, or fewer when it stopped.
#pragma once

#include <cstdint>
#include <vector>

#include "psd/Document.h"
#include "psd/Target.h"

namespace psd {

int64_t UnpackRows(Document& doc, Target& target, uint8_t* buffer, int32_t width, int64_t rows);

// The same as processors without 32-byte vectors run it, whatever this one has, so that tests
// check both copies.
int64_t UnpackRowsPortable(Document& doc, Target& target, uint8_t* buffer, int32_t width,
                           int64_t rows);

// The rows of a picture painted a band at a time, in two steps.
//
// FindRows takes the document at the row byte-count table of `rows` rows of `width` samples,
// planes of `planeRows` rows one after the other, and finds where the runs of each band of
// `bandRows` rows of each plane begin, as UnpackRows would decode them, writing nothing. It pumps
// the events exactly as UnpackRows does, stops where UnpackRows stops when the document ends
// early, and leaves the document where UnpackRows leaves it. The table only speeds it up: rows
// that agree with their entries (they take exactly the entry's bytes) are checked several at a
// time, and from the first that does not, the runs are walked one after the other. `window` is
// kBandWindowBytes of scratch. `starts` receives the file offset where each band begins, band
// after band and plane after plane, and last the offset where the runs end (bands it did not
// reach begin there too). Returns the samples the runs fill, as UnpackRows does.
int64_t FindRows(Document& doc, Target& target, int32_t width, int64_t rows, int64_t planeRows,
                 int32_t bandRows, uint8_t* window, std::vector<int64_t>& starts);

// UnpackSpan then decodes `rows` rows from the file's bytes from `begin` to `end` (a band's runs,
// as FindRows found them) into `buffer`, exactly as UnpackRows decodes them there, without pumping
// the events. It reads with Document::ReadAt through `window` (windowBytes), leaving the
// document's position where it is. What lies past `end` reads as 0 and stops it, as the end of
// the file stops UnpackRows. Returns the bytes filled.
int64_t UnpackSpan(Document& doc, int64_t begin, int64_t end, uint8_t* window, int64_t windowBytes,
                   uint8_t* buffer, int32_t width, int64_t rows);

}  // namespace psd
