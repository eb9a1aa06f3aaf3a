// The open document and the big-endian field readers.
//
// Takes: a file name (UTF-8 on every platform) and the decode's status. Leaves: a read position
// that moves forward, and back only where a layer's channel lengths say so (MoveTo); and in the
// status why reading stopped: the file ended before a field read or skipped with the readers
// below (EndsEarly), the system failed to read it (ReadFailed, with the system's reason), or the
// document's buffer could not be had (OutOfMemory).
//
// Field reads past the end of the file yield 0. The document is read through a buffer of its own,
// so a one-byte read costs a pointer step. The Up-to reads below mark nothing: for a reader of
// its own bounds (BoundedReader).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/File.h"
#include "psd/Limits.h"
#include "psd/Status.h"

namespace psd {

class Document {
 public:
  explicit Document(Status& status) : status_(status) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() { Close(); }

  // Opens the file read-only, positioned at its first byte. False when it cannot be opened, with
  // the reason in the status (ReadFailed, or OutOfMemory for its buffer).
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
    if (ReadUpTo(out, count) < count) status_.Set(Stop::EndsEarly);
  }
  // Moves the position forward by count bytes, marking the end when that passes it.
  void Skip(int64_t count) {
    if (SkipUpTo(count) < count) status_.Set(Stop::EndsEarly);
  }
  // Moves forward by count bytes or to the end of the file, whichever comes first, without
  // marking: for blocks that writers are known to leave out.
  void SkipAtMost(int64_t count) { SkipUpTo(std::min(count, Remaining())); }
  // Moves to the file offset `offset`, forward as Skip does or back. A file that cannot seek goes
  // back only as far as its buffer reaches; reading then goes on from where it stood.
  void MoveTo(int64_t offset);

  // Copies up to count bytes to out, as many as the file holds from the position on (the rest
  // of out reads as 0); returns how many.
  int64_t ReadUpTo(uint8_t* out, int64_t count);
  // Moves forward by up to count bytes, as far as the file goes; returns how far.
  int64_t SkipUpTo(int64_t count);
  // The bytes buffered from the position on, for a reader that takes them in bulk and then moves
  // the position past those it used with Advance (count at most BufferedCount()). FillBuffer
  // reads more when none are left; false at the end of the file.
  const uint8_t* Buffered() const { return cursor_; }
  int64_t BufferedCount() const { return end_ - cursor_; }
  void Advance(int64_t count) { cursor_ += count; }
  bool FillBuffer() { return cursor_ != end_ || Refill(); }

  // True for a regular file, whose bytes can be read at any offset.
  bool CanReadAt() const { return regular_; }
  // Copies up to count bytes from the file offset `offset` to out, leaving the position where it
  // is: for pictures read a band of rows at a time. Returns how many the file holds there; a read
  // error also marks the status.
  int64_t ReadAt(int64_t offset, uint8_t* out, int64_t count);

  int64_t Position() const { return bufferFilePos_ - (end_ - cursor_); }
  // The size of the file as it was when opened (0 for what is not a regular file).
  int64_t Size() const { return fileSize_; }
  // Bytes between the position and the end of the file as it was when opened.
  int64_t Remaining() const { return fileSize_ > Position() ? fileSize_ - Position() : 0; }

  Status& status() const { return status_; }

 private:
  int16_t ReadByteSlow();
  // Refills the buffer; false at the end of the file or on a read error.
  bool Refill();
  void MarkFailed(platform::SystemError error);

  Status& status_;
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
};

}  // namespace psd
