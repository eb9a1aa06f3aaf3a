// Files through file descriptors. Every call is repeated when a signal interrupts it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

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

std::string StandardInputName() {
  return "/dev/stdin";
}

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
  outOfMemory_ = false;
  struct stat status {};
  // A folder opens, and fails at the first read with the system's reason.
  if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return true;
  if (HoldWhole()) return true;
  Close();
  return false;
}

bool InputFile::HoldWhole() {
  held_ = true;
  for (;;) {
    int64_t room = 0;
    uint8_t* at = bytes_.Room(room);
    if (at == nullptr || bytes_.Size() == kMaxHeldInputBytes) {
      // At the bound, a stream that still has a byte to give is more than can be held.
      uint8_t probe;
      ssize_t more;
      do {
        more = ::read(Descriptor(handle_), &probe, 1);
      } while (more < 0 && errno == EINTR);
      if (more == 0) return true;
      if (more < 0) return Failed();
      outOfMemory_ = true;
      lastError_ = ENOMEM;
      return false;
    }
    room = std::min(room, kMaxHeldInputBytes - bytes_.Size());
    ssize_t got;
    do {
      got = ::read(Descriptor(handle_), at, TransferSize(room));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Failed();
    if (got == 0) return true;
    bytes_.Added(got);
  }
}

void InputFile::Close() {
  if (handle_ != kNoHandle) ::close(Descriptor(handle_));
  handle_ = kNoHandle;
  held_ = false;
  bytes_.Clear();
}

bool InputFile::Query(Info& info) {
  if (held_) {
    info.regular = true;
    info.size = bytes_.Size();
    return true;
  }
  struct stat status {};
  if (::fstat(Descriptor(handle_), &status) != 0) return Failed();
  info.regular = S_ISREG(status.st_mode);
  info.size = info.regular && status.st_size > 0 ? status.st_size : 0;
  return true;
}

int64_t InputFile::Read(void* out, int64_t count) {
  if (held_) {
    const int64_t got = bytes_.CopyAt(position_, out, count);
    position_ += got;
    return got;
  }
  ssize_t got;
  do {
    got = ::read(Descriptor(handle_), out, TransferSize(count));
  } while (got < 0 && errno == EINTR);
  if (got < 0) Failed();
  return got;
}

int64_t InputFile::ReadAt(int64_t offset, void* out, int64_t count) {
  if (held_) return bytes_.CopyAt(offset, out, count);
  ssize_t got;
  do {
    got = ::pread(Descriptor(handle_), out, TransferSize(count), offset);
  } while (got < 0 && errno == EINTR);
  if (got < 0) Failed();
  return got;
}

bool InputFile::Seek(int64_t offset) {
  if (held_) {
    if (offset < 0) {
      lastError_ = EINVAL;
      return false;
    }
    position_ = offset;
    return true;
  }
  if (::lseek(Descriptor(handle_), offset, SEEK_SET) < 0) return Failed();
  return true;
}

bool OutputFile::Failed() {
  lastError_ = static_cast<SystemError>(errno);
  return false;
}

namespace {

// Names of temporary files that no other writer of this process picks at the same time.
std::atomic<uint32_t> temporaryCount{0};

int OpenForWriting(const std::string& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool OutputFile::Create(const std::string& name) {
  Discard();
  name_ = name;
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    // A pipe or a device is written as it is; a folder refuses with the system's reason.
    const int fd = OpenForWriting(name, O_TRUNC);
    if (fd < 0) return Failed();
    handle_ = fd;
    return true;
  }
  // Beside the name, so that renaming stays inside one file system; the mode the name would have
  // had (0666 less the umask) from the start.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld-%u.part", static_cast<long>(::getpid()),
                  temporaryCount.fetch_add(1));
    const std::string temporary = name + suffix;
    const int fd = OpenForWriting(temporary, O_CREAT | O_EXCL);
    if (fd >= 0) {
      handle_ = fd;
      temporaryName_ = temporary;
      return true;
    }
    if (errno != EEXIST) return Failed();
  }
  return Failed();
}

bool OutputFile::CreateStandardOutput() {
  Discard();
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Failed();
  handle_ = fd;
  name_.clear();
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
  if (::close(fd) != 0 && errno != EINTR) {
    Failed();
    Discard();
    return false;
  }
  if (!temporaryName_.empty() && ::rename(temporaryName_.c_str(), name_.c_str()) != 0) {
    Failed();
    Discard();
    return false;
  }
  temporaryName_.clear();
  return true;
}

void OutputFile::Discard() {
  if (handle_ != kNoHandle) ::close(Descriptor(handle_));
  handle_ = kNoHandle;
  if (!temporaryName_.empty()) ::unlink(temporaryName_.c_str());
  temporaryName_.clear();
}

bool SameFile(const std::string& first, const std::string& second) {
  struct stat a {
  }, b{};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform
