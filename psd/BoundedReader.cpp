/*
 * Serves bytes between cursor_ and limit_, which point into the caller's window for positioned
 * reads or into the document's own buffer for sequential ones. When the two meet, Refill loads
 * more. In sequential mode the document's cursor lags behind until Sync, so calls that move the
 * document run between Sync and Retake; otherwise bytes already taken would be read again.
 */
#include "psd/BoundedReader.h"

namespace psd {

void BoundedReader::Sync() {
  if (Positioned()) return;
  doc_.Advance(cursor_ - start_);
  start_ = cursor_;
}

void BoundedReader::Retake() {
  start_ = cursor_ = doc_.Buffered();
  limit_ = cursor_ + doc_.BufferedCount();
}

int64_t BoundedReader::Position() const {
  if (Positioned()) return windowStart_ + (cursor_ - window_);
  return doc_.Position() + (cursor_ - start_);
}

bool BoundedReader::Refill() {
  if (!Positioned()) {
    Sync();
    const bool more = doc_.FillBuffer();
    Retake();
    return more;
  }
  const int64_t next = Position();
  if (next >= end_) return false;
  // Loads past end_ as far as the stretch allows, so that a later MoveTo can find its bytes here.
  // With next 100, end_ 150 and 256 bytes loaded, limit_ stands at 50; MoveTo(150, 220) then
  // serves 50 to 120 without a read.
  const int64_t count = std::min(windowBytes_, stretchEnd_ - next);
  windowStart_ = next;
  windowCount_ = doc_.ReadAt(next, window_, count);
  cursor_ = window_;
  limit_ = window_ + std::min(windowCount_, end_ - next);
  return windowCount_ > 0;
}

int16_t BoundedReader::ReadByteSlow() {
  if (Refill()) return *cursor_++;
  exhausted_ = true;
  return 0;
}

void BoundedReader::ReadBytes(uint8_t* out, int64_t count) {
  while (count > 0) {
    if (cursor_ == limit_) {
      if (!Positioned() && count >= kReadBufferBytes) {
        // Large reads go straight into the caller's memory.
        Sync();
        const int64_t got = doc_.ReadUpTo(out, count);
        Retake();
        if (got < count) exhausted_ = true;
        return;
      }
      if (!Refill()) {
        std::memset(out, 0, static_cast<size_t>(count));
        exhausted_ = true;
        return;
      }
    }
    const int64_t take = std::min<int64_t>(count, limit_ - cursor_);
    std::memcpy(out, cursor_, static_cast<size_t>(take));
    cursor_ += take;
    out += take;
    count -= take;
  }
}

void BoundedReader::Skip(int64_t count) {
  if (count <= limit_ - cursor_) {
    cursor_ += count;
    return;
  }
  if (!Positioned()) {
    Sync();
    const int64_t skipped = doc_.SkipUpTo(count);
    Retake();
    if (skipped < count) exhausted_ = true;
    return;
  }
  // Position() depends on windowStart_ and cursor_, so it is taken before they change. Landing
  // exactly on end_ does not exhaust the reader.
  const int64_t target = Position() + count;
  windowStart_ = std::min(target, end_);
  windowCount_ = 0;
  cursor_ = limit_ = window_;
  if (target > end_) exhausted_ = true;
}

void BoundedReader::MoveTo(int64_t offset, int64_t end) {
  end = std::min(end, stretchEnd_);
  end_ = end;
  exhausted_ = false;
  if (offset >= windowStart_ && offset <= windowStart_ + windowCount_) {
    cursor_ = window_ + (offset - windowStart_);
    // The lower clamp keeps limit_ from falling behind cursor_ when end lies before offset.
    limit_ = window_ + std::clamp<int64_t>(end - windowStart_, offset - windowStart_, windowCount_);
    return;
  }
  windowStart_ = offset;
  windowCount_ = 0;
  cursor_ = limit_ = window_;
}

}  // namespace psd
