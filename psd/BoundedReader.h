// The bytes of a stretch of the file, read in order up to a bound: what a plane's runs or
// samples are read from. Past the bound, or past the end of the file, bytes read as 0 and the
// reader is exhausted; what that means is its caller's to say (a composite image that ends early,
// a layer's plane that reads 0 where the file ends inside a channel it holds whole). A read error
// marks the decode's status as well.
//
// Two ways of reading: positioned reads (Document::ReadAt) of a window at a time, from a begin
// offset to a bound that MoveTo may set again (a band's runs), the window filled as far as the
// end of the whole stretch (a plane's runs), leaving the document's position where it is; or the
// document's own buffered reads from its position on, to the end of the file, which the document's
// position follows (for files that cannot be read at any offset).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "psd/Document.h"
#include "psd/Limits.h"

namespace psd {

class BoundedReader {
 public:
  // Positioned reads of the bytes from begin to end, windowBytes at a time into window.
  BoundedReader(Document& doc, int64_t begin, int64_t end, uint8_t* window, int64_t windowBytes)
      : doc_(doc),
        window_(window),
        windowBytes_(windowBytes),
        windowStart_(begin),
        stretchEnd_(end),
        end_(end) {
    cursor_ = limit_ = window_;
  }
  // The document's own reads from its position on.
  explicit BoundedReader(Document& doc) : doc_(doc) { Retake(); }
  ~BoundedReader() { Sync(); }
  BoundedReader(const BoundedReader&) = delete;
  BoundedReader& operator=(const BoundedReader&) = delete;

  int16_t ReadByte() {
    if (cursor_ != limit_) return *cursor_++;
    return ReadByteSlow();
  }
  void ReadBytes(uint8_t* out, int64_t count);
  // The same for a caller that has room bytes of its own at out (room >= count) and does not mind
  // what lands past count: with room for a whole PackBits run and enough bytes buffered, a run of
  // kPackBitsMaxRun bytes is copied, a fixed-size copy that costs less than an exact one.
  void ReadBytesInto(uint8_t* out, int32_t count, int32_t room) {
    if (room >= kPackBitsMaxRun && limit_ - cursor_ >= kPackBitsMaxRun) {
      std::memcpy(out, cursor_, kPackBitsMaxRun);
      cursor_ += count;
      return;
    }
    ReadBytes(out, count);
  }
  void Skip(int64_t count);

  // The bytes buffered from the position on, for a walker that takes them in bulk and then moves
  // past those it used with Advance (count at most BufferedCount()).
  const uint8_t* Buffered() const { return cursor_; }
  int64_t BufferedCount() const { return limit_ - cursor_; }
  void Advance(int64_t count) { cursor_ += count; }

  int64_t Position() const;
  // Positioned reads: goes on from `offset`, up to the new bound `end` (at most the stretch's
  // end), keeping what the window holds of them.
  void MoveTo(int64_t offset, int64_t end);
  bool Exhausted() const { return exhausted_; }

 private:
  bool Positioned() const { return window_ != nullptr; }
  int16_t ReadByteSlow();
  // Makes more bytes available from the position on; false at the bound or the end of the file.
  bool Refill();
  // Sequential reads: hands the bytes taken over to the document, and takes its buffer again.
  void Sync();
  void Retake();

  Document& doc_;
  uint8_t* const window_ = nullptr;
  const int64_t windowBytes_ = 0;
  // Positioned: the file offset of window_[0], and how many bytes the window holds from there.
  int64_t windowStart_ = 0;
  int64_t windowCount_ = 0;
  // How far windows are read, and the bound of what is read from them.
  int64_t stretchEnd_ = 0;
  int64_t end_ = 0;
  // Sequential: where the document's buffer stood when last taken.
  const uint8_t* start_ = nullptr;
  const uint8_t* cursor_ = nullptr;
  const uint8_t* limit_ = nullptr;
  bool exhausted_ = false;
};

}  // namespace psd
