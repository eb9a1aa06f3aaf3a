/*
 * Keeps one buffer over a file handle: bufferFilePos_ follows the handle's offset, and the
 * position is that less the unread bytes. Refills, large direct reads and seeks therefore update
 * bufferFilePos_ together with the buffer pointers, while ReadAt touches neither. Failures end up
 * in the status, and atEnd_ stops further sequential reads.
 */
#include "psd/Document.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace psd {

bool Document::Open(const std::string& fileName) {
  Close();
  atEnd_ = false;
  bufferFilePos_ = 0;
  fileSize_ = 0;
  regular_ = false;
  if (!file_.Open(fileName)) {
    // A stream is held in memory whole (platform::InputFile::Open).
    if (file_.OutOfMemory()) {
      status_.Set(Stop::OutOfMemory);
    } else {
      MarkFailed(file_.LastError());
    }
    return false;
  }
  platform::InputFile::Info info;
  if (file_.Query(info)) {
    fileSize_ = info.size;
    regular_ = info.regular;
  }
  // A failed allocation becomes a status instead of an exception; a buffer from an earlier Open is
  // reused.
  if (buffer_ == nullptr) buffer_.reset(new (std::nothrow) uint8_t[kReadBufferBytes]);
  if (buffer_ == nullptr) {
    Close();
    status_.Set(Stop::OutOfMemory);
    return false;
  }
  cursor_ = end_ = buffer_.get();
  return true;
}

void Document::Close() {
  file_.Close();
}

void Document::MarkFailed(platform::SystemError error) {
  status_.Set(Stop::ReadFailed, platform::ErrorText(error));
  atEnd_ = true;
}

bool Document::Refill() {
  if (atEnd_ || !file_.IsOpen()) return false;
  const int64_t got = file_.Read(buffer_.get(), kReadBufferBytes);
  if (got <= 0) {
    if (got < 0) MarkFailed(file_.LastError());
    atEnd_ = true;
    return false;
  }
  cursor_ = buffer_.get();
  end_ = cursor_ + got;
  bufferFilePos_ += got;
  return true;
}

int16_t Document::ReadByteSlow() {
  if (Refill()) return *cursor_++;
  // After a read error Refill has already set ReadFailed, and the first cause stays.
  status_.Set(Stop::EndsEarly);
  return 0;
}

int64_t Document::ReadUpTo(uint8_t* out, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t buffered = end_ - cursor_;
    if (buffered > 0) {
      const int64_t take = std::min(buffered, count - done);
      std::memcpy(out + done, cursor_, static_cast<size_t>(take));
      cursor_ += take;
      done += take;
      continue;
    }
    if (atEnd_ || !file_.IsOpen()) break;
    if (count - done >= kReadBufferBytes) {
      // Large reads go straight into the caller's memory.
      const int64_t got = file_.Read(out + done, count - done);
      if (got <= 0) {
        if (got < 0) MarkFailed(file_.LastError());
        atEnd_ = true;
        break;
      }
      bufferFilePos_ += got;
      // Empties the buffer, since its bytes no longer adjoin bufferFilePos_; MoveTo would
      // otherwise step back into stale data.
      cursor_ = end_ = buffer_.get();
      done += got;
    } else if (!Refill()) {
      break;
    }
  }
  if (done < count) std::memset(out + done, 0, static_cast<size_t>(count - done));
  return done;
}

int64_t Document::ReadAt(int64_t offset, uint8_t* out, int64_t count) {
  int64_t done = 0;
  // Goes on after a short read until count is met, or 0 or an error comes back. Bytes of out past
  // the returned count are not zeroed here, unlike in ReadUpTo.
  while (done < count && file_.IsOpen()) {
    const int64_t got = file_.ReadAt(offset + done, out + done, count - done);
    if (got < 0) MarkFailed(file_.LastError());
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int64_t Document::SkipUpTo(int64_t count) {
  if (count <= 0) return 0;
  const int64_t buffered = end_ - cursor_;
  if (count <= buffered) {
    cursor_ += count;
    return count;
  }
  const int64_t start = Position();
  cursor_ = end_;
  if (atEnd_ || !file_.IsOpen()) return buffered;
  // Stops at the file's end but never behind the handle, even if fileSize_ is smaller. With
  // bufferFilePos_ 4096, 96 bytes buffered and count 1000, start is 4000 and target 5000; a
  // fileSize_ of 4500 makes it 4500, and 500 is returned.
  const int64_t target =
      std::min(bufferFilePos_ + (count - buffered), std::max(fileSize_, bufferFilePos_));
  if (regular_ && file_.Seek(target)) {
    bufferFilePos_ = target;
    cursor_ = end_ = buffer_.get();
    return target - start;
  }
  // Not seekable: read and drop.
  int64_t left = count - buffered;
  while (left > 0 && Refill()) {
    const int64_t take = std::min<int64_t>(left, end_ - cursor_);
    cursor_ += take;
    left -= take;
  }
  return count - left;
}

void Document::MoveTo(int64_t offset) {
  const int64_t position = Position();
  if (offset >= position) {
    Skip(offset - position);
    return;
  }
  // Bytes already consumed are still in the buffer, so a short step back needs no seek: with
  // bufferFilePos_ 4096 and 1096 bytes held, offset 3500 is buffer index 500.
  const int64_t bufferStart = bufferFilePos_ - (end_ - buffer_.get());
  if (offset >= bufferStart) {
    cursor_ = buffer_.get() + (offset - bufferStart);
    return;
  }
  if (!file_.IsOpen() || !status_.Ok() || offset < 0 || !file_.Seek(offset)) return;
  bufferFilePos_ = offset;
  cursor_ = end_ = buffer_.get();
  // The end may have been reached before the step back, and Refill refuses to read while this is
  // set.
  atEnd_ = false;
}

}  // namespace psd
