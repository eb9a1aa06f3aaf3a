#include "psd/Document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "psd/DecodePsd.h"

namespace psd {

namespace {

// The one document open at a time, so that the way out of the program can close it.
Document* openDocument = nullptr;

std::string SystemReason(int error) {
  return std::strerror(error);
}

}  // namespace

bool Document::Open(const std::string& fileName) {
  Close();
  failReason_.clear();
  outOfMemory_ = false;
  endedEarly_ = false;
  atEnd_ = false;
  bufferFilePos_ = 0;
  fileSize_ = 0;
  regular_ = false;
  int fd;
  do {
    fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    MarkFailed(errno);
    return false;
  }
  fd_ = fd;
  struct stat info {};
  if (::fstat(fd_, &info) == 0) {
    if (info.st_size > 0) fileSize_ = info.st_size;
    regular_ = S_ISREG(info.st_mode);
  }
  if (buffer_ == nullptr) buffer_.reset(new (std::nothrow) uint8_t[kReadBufferBytes]);
  if (buffer_ == nullptr) {
    Close();
    outOfMemory_ = true;
    return false;
  }
  cursor_ = end_ = buffer_.get();
  openDocument = this;
  return true;
}

void Document::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (openDocument == this) openDocument = nullptr;
}

void CloseAllDocuments() {
  if (openDocument != nullptr) openDocument->Close();
}

void Document::MarkFailed(int error) {
  if (failReason_.empty()) failReason_ = SystemReason(error);
  atEnd_ = true;
}

bool Document::Refill() {
  if (atEnd_ || fd_ < 0) return false;
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.get(), kReadBufferBytes);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    if (got < 0) MarkFailed(errno);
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
  endedEarly_ = true;
  return 0;
}

void Document::ReadBytesSlow(uint8_t* out, int64_t count) {
  while (count > 0) {
    const int64_t buffered = end_ - cursor_;
    if (buffered > 0) {
      const int64_t take = std::min(buffered, count);
      std::memcpy(out, cursor_, static_cast<size_t>(take));
      cursor_ += take;
      out += take;
      count -= take;
      continue;
    }
    if (atEnd_ || fd_ < 0) break;
    if (count >= kReadBufferBytes) {
      // Large reads go straight into the caller's memory.
      ssize_t got;
      do {
        got = ::read(fd_, out, static_cast<size_t>(std::min<int64_t>(count, kMaxReadCallBytes)));
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        if (got < 0) MarkFailed(errno);
        atEnd_ = true;
        break;
      }
      bufferFilePos_ += got;
      cursor_ = end_ = buffer_.get();
      out += got;
      count -= got;
    } else if (!Refill()) {
      break;
    }
  }
  if (count > 0) {
    std::memset(out, 0, static_cast<size_t>(count));
    endedEarly_ = true;
  }
}

void Document::ReadAt(int64_t offset, uint8_t* out, int64_t count) {
  while (count > 0 && !Failed() && !endedEarly_) {
    ssize_t got;
    do {
      got = ::pread(fd_, out, static_cast<size_t>(std::min<int64_t>(count, kMaxReadCallBytes)),
                    offset);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      MarkFailed(errno);
    } else if (got == 0) {
      endedEarly_ = true;
    } else {
      out += got;
      offset += got;
      count -= got;
    }
  }
  if (count > 0) std::memset(out, 0, static_cast<size_t>(count));
}

void Document::Skip(int64_t count) {
  if (count <= 0) return;
  const int64_t buffered = end_ - cursor_;
  if (count <= buffered) {
    cursor_ += count;
    return;
  }
  count -= buffered;
  cursor_ = end_;
  if (atEnd_ || fd_ < 0) {
    endedEarly_ = true;
    return;
  }
  int64_t target = bufferFilePos_ + count;
  if (count > fileSize_ - bufferFilePos_) {
    target = std::max(fileSize_, bufferFilePos_);
    endedEarly_ = true;
  }
  if (::lseek(fd_, target, SEEK_SET) >= 0) {
    bufferFilePos_ = target;
    cursor_ = end_ = buffer_.get();
    return;
  }
  // Not seekable: read and drop.
  int64_t left = target - bufferFilePos_;
  while (left > 0 && Refill()) {
    const int64_t take = std::min<int64_t>(left, end_ - cursor_);
    cursor_ += take;
    left -= take;
  }
  if (left > 0) endedEarly_ = true;
}

void Document::SkipAtMost(int64_t count) {
  Skip(std::min(count, Remaining()));
}

void Document::MoveTo(int64_t offset) {
  const int64_t position = Position();
  if (offset >= position) {
    Skip(offset - position);
    return;
  }
  const int64_t bufferStart = bufferFilePos_ - (end_ - buffer_.get());
  if (offset >= bufferStart) {
    cursor_ = buffer_.get() + (offset - bufferStart);
    return;
  }
  if (fd_ < 0 || Failed() || offset < 0 || ::lseek(fd_, offset, SEEK_SET) < 0) return;
  bufferFilePos_ = offset;
  cursor_ = end_ = buffer_.get();
  atEnd_ = false;
}

}  // namespace psd
