// Files through Win32 handles. Reads are all positioned (ReadFile with an OVERLAPPED offset on a
// synchronous handle), so the file keeps its own position: a positioned read moves the system's
// file pointer, which would otherwise lose the place of the sequential reads.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/File.h"
#include "platform/win32/Utf16.h"

namespace platform {

namespace {

HANDLE Handle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

DWORD TransferSize(int64_t count) {
  return static_cast<DWORD>(std::clamp<int64_t>(count, 0, kMaxTransferBytes));
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

// CreateFileW on a UTF-8 name; INVALID_HANDLE_VALUE with the last error set on a failure, also
// for a name that is not valid UTF-8.
HANDLE CreateNamed(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags) {
  const std::optional<std::wstring> wide = Utf16FromUtf8(name);
  if (!wide) {
    ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(wide->c_str(), access, share, nullptr, disposition, flags, nullptr);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The standard input's name; '<' and '>' are not allowed in Win32 file names.
constexpr const char* kStandardInputName = "<standard input>";

// A handle of this process's own to one of its standard streams, closed apart from the stream.
HANDLE DuplicateStandard(DWORD which) {
  const HANDLE stream = ::GetStdHandle(which);
  HANDLE own = INVALID_HANDLE_VALUE;
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  if (!::DuplicateHandle(::GetCurrentProcess(), stream, ::GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return own;
}

}  // namespace

std::string StandardInputName() {
  return kStandardInputName;
}

bool InputFile::Failed() {
  lastError_ = ::GetLastError();
  return false;
}

bool InputFile::Open(const std::string& name) {
  Close();
  const HANDLE handle = name == kStandardInputName
                            ? DuplicateStandard(STD_INPUT_HANDLE)
                            : CreateNamed(name, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  handle_ = reinterpret_cast<intptr_t>(handle);
  position_ = 0;
  outOfMemory_ = false;
  if (::GetFileType(handle) == FILE_TYPE_DISK || HoldWhole()) return true;
  Close();
  return false;
}

bool InputFile::HoldWhole() {
  held_ = true;
  // Read as a stream: a pipe or a device has no offsets.
  const auto readSome = [this](void* out, DWORD count, DWORD& got) {
    got = 0;
    if (::ReadFile(Handle(handle_), out, count, &got, nullptr)) return true;
    const DWORD error = ::GetLastError();
    // The end of a pipe whose writer has gone.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return true;
    lastError_ = error;
    return false;
  };
  for (;;) {
    int64_t room = 0;
    uint8_t* at = bytes_.Room(room);
    DWORD got = 0;
    if (at == nullptr || bytes_.Size() == kMaxHeldInputBytes) {
      // At the bound, a stream that still has a byte to give is more than can be held.
      uint8_t probe;
      if (!readSome(&probe, 1, got)) return false;
      if (got == 0) return true;
      outOfMemory_ = true;
      lastError_ = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    room = std::min(room, kMaxHeldInputBytes - bytes_.Size());
    if (!readSome(at, TransferSize(room), got)) return false;
    if (got == 0) return true;
    bytes_.Added(got);
  }
}

void InputFile::Close() {
  if (handle_ != kNoHandle) ::CloseHandle(Handle(handle_));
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
  ::SetLastError(ERROR_SUCCESS);
  const DWORD type = ::GetFileType(Handle(handle_));
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS) return Failed();
  info.regular = type == FILE_TYPE_DISK;
  info.size = 0;
  if (info.regular) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Handle(handle_), &size)) return Failed();
    info.size = size.QuadPart;
  }
  return true;
}

int64_t InputFile::ReadAt(int64_t offset, void* out, int64_t count) {
  if (held_) return bytes_.CopyAt(offset, out, count);
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (!::ReadFile(Handle(handle_), out, TransferSize(count), &got, &at)) {
    const DWORD error = ::GetLastError();
    // The end of a file, or of a pipe whose writer has gone.
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    lastError_ = error;
    return -1;
  }
  return got;
}

int64_t InputFile::Read(void* out, int64_t count) {
  const int64_t got = ReadAt(position_, out, count);
  if (got > 0) position_ += got;
  return got;
}

bool InputFile::Seek(int64_t offset) {
  if (held_) {
    if (offset < 0) {
      lastError_ = ERROR_NEGATIVE_SEEK;
      return false;
    }
    position_ = offset;
    return true;
  }
  if (::GetFileType(Handle(handle_)) != FILE_TYPE_DISK) {
    lastError_ = ERROR_SEEK_ON_DEVICE;
    return false;
  }
  position_ = offset;
  return true;
}

bool OutputFile::Failed() {
  lastError_ = ::GetLastError();
  return false;
}

namespace {

// Names of temporary files that no other writer of this process picks at the same time.
std::atomic<uint32_t> temporaryCount{0};

// True when the name is something other than a disk file or folder: a device, a pipe.
bool NamesAStream(const std::string& name) {
  const HANDLE handle = CreateNamed(name, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool stream = ::GetFileType(handle) != FILE_TYPE_DISK;
  ::CloseHandle(handle);
  return stream;
}

}  // namespace

bool OutputFile::Create(const std::string& name) {
  Discard();
  name_ = name;
  if (NamesAStream(name)) {
    const HANDLE handle = CreateNamed(name, GENERIC_WRITE, kShareAll, OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE) return Failed();
    handle_ = reinterpret_cast<intptr_t>(handle);
    return true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lu-%u.part",
                  static_cast<unsigned long>(::GetCurrentProcessId()), temporaryCount.fetch_add(1));
    const std::string temporary = name + suffix;
    const HANDLE handle =
        CreateNamed(temporary, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(handle);
      temporaryName_ = temporary;
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return Failed();
  }
  return Failed();
}

bool OutputFile::CreateStandardOutput() {
  Discard();
  const HANDLE handle = DuplicateStandard(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  handle_ = reinterpret_cast<intptr_t>(handle);
  name_.clear();
  return true;
}

bool OutputFile::Write(const void* data, int64_t count) {
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    DWORD put = 0;
    if (!::WriteFile(Handle(handle_), bytes, TransferSize(count), &put, nullptr)) return Failed();
    bytes += put;
    count -= put;
  }
  return true;
}

bool OutputFile::Close() {
  if (handle_ == kNoHandle) return true;
  const HANDLE handle = Handle(handle_);
  handle_ = kNoHandle;
  if (!::CloseHandle(handle)) {
    Failed();
    Discard();
    return false;
  }
  if (!temporaryName_.empty()) {
    const std::optional<std::wstring> from = Utf16FromUtf8(temporaryName_);
    const std::optional<std::wstring> to = Utf16FromUtf8(name_);
    if (!from || !to || !::MoveFileExW(from->c_str(), to->c_str(), MOVEFILE_REPLACE_EXISTING)) {
      Failed();
      Discard();
      return false;
    }
  }
  temporaryName_.clear();
  return true;
}

void OutputFile::Discard() {
  if (handle_ != kNoHandle) ::CloseHandle(Handle(handle_));
  handle_ = kNoHandle;
  if (!temporaryName_.empty()) {
    if (const std::optional<std::wstring> wide = Utf16FromUtf8(temporaryName_)) {
      ::DeleteFileW(wide->c_str());
    }
  }
  temporaryName_.clear();
}

namespace {

// The volume and file index of a name, opened for no access at all (which also opens folders).
bool Identify(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = CreateNamed(name, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  return known;
}

}  // namespace

bool SameFile(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return Identify(first, a) && Identify(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace platform
