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

#include "psd/Document.h"
#include "psd/Target.h"

namespace psd {

int64_t UnpackRows(Document& doc, Target& target, uint8_t* buffer, int32_t width, int64_t rows);

// The same as processors without 32-byte vectors run it, whatever this one has, so that tests
// check both copies.
int64_t UnpackRowsPortable(Document& doc, Target& target, uint8_t* buffer, int32_t width,
                           int64_t rows);

}  // namespace psd
