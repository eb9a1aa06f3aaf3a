// The open document and the big-endian field readers.
//
// Takes: a file name (UTF-8 on every platform). Leaves: a read position that moves forward, and
// back only where a layer's channel lengths say so (MoveTo), and the marks that the driver turns
// into messages: the file ended before a read or skip was satisfied (EndedEarly), the system failed
// to read it (Failed, with the system's reason), or the document's buffer could not be had
// (OutOfMemory).
//
// Reads past the end of the file yield 0. The document is read through a buffer of its own, so a
// one-byte read costs a pointer step.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/File.h"
#include "psd/Limits.h"

namespace psd {

class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() { Close(); }

  // Opens the file read-only, positioned at its first byte. False when it cannot be opened;
  // FailReason() then says why, or OutOfMemory() that its buffer could not be had.
  bool Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // Unsigned byte, 0 to 255.
  int16_t ReadByte() {
    if (cursor_ != end_) return *cursor_++;
    return ReadByteSlow();
  }
  // Two bytes, most significant first: 0 to 65535.
  int32_t ReadWord() {
    const int32_t high = ReadByte();
    return high * 256 + ReadByte();
  }
  // Four bytes, most significant first, with the top bit of the first byte cleared:
  // 0 to 2^31 - 1.
  int32_t ReadLong() {
    const int32_t b1 = ReadByte() & 0x7F;
    const int32_t b2 = ReadByte();
    const int32_t b3 = ReadByte();
    return (b1 << 24) | (b2 << 16) | (b3 << 8) | ReadByte();
  }

  // Copies the next count bytes to out; what lies past the end reads as 0.
  void ReadBytes(uint8_t* out, int64_t count) {
    if (static_cast<uint64_t>(count) <= static_cast<uint64_t>(end_ - cursor_)) {
      std::memcpy(out, cursor_, static_cast<size_t>(count));
      cursor_ += count;
      return;
    }
    ReadBytesSlow(out, count);
  }
  // The same for a caller that has room bytes of its own at out (room >= count) and does not mind
  // what lands past count: with room for a whole PackBits run and enough bytes buffered, a run of
  // kPackBitsMaxRun bytes is copied, a fixed-size copy that costs less than an exact one.
  void ReadBytesInto(uint8_t* out, int32_t count, int32_t room) {
    if (room >= kPackBitsMaxRun && end_ - cursor_ >= kPackBitsMaxRun) {
      std::memcpy(out, cursor_, kPackBitsMaxRun);
      cursor_ += count;
      return;
    }
    ReadBytes(out, count);
  }
  // The bytes buffered from the position on, for a reader that takes them in bulk and then moves
  // the position past those it used with Advance (count at most BufferedCount()).
  const uint8_t* Buffered() const { return cursor_; }
  int64_t BufferedCount() const { return end_ - cursor_; }
  void Advance(int64_t count) { cursor_ += count; }

  // True for a regular file, whose bytes can be read at any offset.
  bool CanReadAt() const { return regular_; }
  // Copies count bytes from the file offset `offset` to out, leaving the position where it is:
  // for planes that lie one after the other in the file and are read a band of rows at a time.
  // Marks the document as ended early when the file holds fewer bytes (the rest reads as 0), or
  // as failed on a read error.
  void ReadAt(int64_t offset, uint8_t* out, int64_t count);
  // Moves the position forward by count bytes, marking the document when that passes the end.
  void Skip(int64_t count);
  // Moves forward by count bytes or to the end of the file, whichever comes first, without
  // marking the document: for blocks that writers are known to leave out.
  void SkipAtMost(int64_t count);
  // Moves to the file offset `offset`, forward as Skip does (marking the document when that passes
  // the end) or back. A file that cannot seek goes back only as far as its buffer reaches; reading
  // then goes on from where it stood.
  void MoveTo(int64_t offset);
  // Takes back the mark of reads that passed the end of the file, for a caller that has found them
  // to lie inside a block the file holds whole.
  void ClearEndedEarly() { endedEarly_ = false; }

  int64_t Position() const { return bufferFilePos_ - (end_ - cursor_); }
  // The size of the file as it was when opened (0 for what is not a regular file).
  int64_t Size() const { return fileSize_; }
  // Bytes between the position and the end of the file as it was when opened.
  int64_t Remaining() const { return fileSize_ > Position() ? fileSize_ - Position() : 0; }

  bool EndedEarly() const { return endedEarly_; }
  void MarkEndedEarly() { endedEarly_ = true; }
  bool Failed() const { return !failReason_.empty(); }
  bool OutOfMemory() const { return outOfMemory_; }
  const std::string& FailReason() const { return failReason_; }

 private:
  int16_t ReadByteSlow();
  void ReadBytesSlow(uint8_t* out, int64_t count);
  // Refills the buffer; false at the end of the file or on a read error.
  bool Refill();
  void MarkFailed(platform::SystemError error);

  platform::InputFile file_;
  int64_t fileSize_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
  // File offset of the byte just after the buffered bytes; the buffer holds the bytes from
  // bufferFilePos_ - (end_ - buffer_) on.
  int64_t bufferFilePos_ = 0;
  bool atEnd_ = false;
  bool regular_ = false;
  bool endedEarly_ = false;
  bool outOfMemory_ = false;
  std::string failReason_;
};

}  // namespace psd
