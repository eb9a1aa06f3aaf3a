// Files through file descriptors. Every call is repeated when a signal interrupts it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/File.h"

namespace platform {

namespace {

int Descriptor(intptr_t handle) {
  return static_cast<int>(handle);
}

size_t TransferSize(int64_t count) {
  return static_cast<size_t>(std::clamp<int64_t>(count, 0, kMaxTransferBytes));
}

}  // namespace

bool InputFile::Failed() {
  lastError_ = static_cast<SystemError>(errno);
  return false;
}

bool InputFile::Open(const std::string& name) {
  Close();
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed();
  handle_ = fd;
  position_ = 0;
  return true;
}

void InputFile::Close() {
  if (handle_ != kNoHandle) ::close(Descriptor(handle_));
  handle_ = kNoHandle;
}

bool InputFile::Query(Info& info) {
  struct stat status {};
  if (::fstat(Descriptor(handle_), &status) != 0) return Failed();
  info.regular = S_ISREG(status.st_mode);
  info.size = info.regular && status.st_size > 0 ? status.st_size : 0;
  return true;
}

int64_t InputFile::Read(void* out, int64_t count) {
  ssize_t got;
  do {
    got = ::read(Descriptor(handle_), out, TransferSize(count));
  } while (got < 0 && errno == EINTR);
  if (got < 0) Failed();
  return got;
}

int64_t InputFile::ReadAt(int64_t offset, void* out, int64_t count) {
  ssize_t got;
  do {
    got = ::pread(Descriptor(handle_), out, TransferSize(count), offset);
  } while (got < 0 && errno == EINTR);
  if (got < 0) Failed();
  return got;
}

bool InputFile::Seek(int64_t offset) {
  if (::lseek(Descriptor(handle_), offset, SEEK_SET) < 0) return Failed();
  return true;
}

bool OutputFile::Failed() {
  lastError_ = static_cast<SystemError>(errno);
  return false;
}

bool OutputFile::Create(const std::string& name) {
  Close();
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed();
  handle_ = fd;
  return true;
}

bool OutputFile::Write(const void* data, int64_t count) {
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t put = ::write(Descriptor(handle_), bytes, TransferSize(count));
    if (put < 0) {
      if (errno == EINTR) continue;
      return Failed();
    }
    bytes += put;
    count -= put;
  }
  return true;
}

bool OutputFile::Close() {
  if (handle_ == kNoHandle) return true;
  const int fd = Descriptor(handle_);
  handle_ = kNoHandle;
  // The descriptor is gone whatever close says; EINTR is not worth a second call.
  if (::close(fd) != 0 && errno != EINTR) return Failed();
  return true;
}

bool SameFile(const std::string& first, const std::string& second) {
  struct stat a {
  }, b{};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform
