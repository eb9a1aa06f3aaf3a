// Files through Win32 handles. Reads are all positioned (ReadFile with an OVERLAPPED offset on a
// synchronous handle), so the file keeps its own position: a positioned read moves the system's
// file pointer, which would otherwise lose the place of the sequential reads.
#include <windows.h>

#include <algorithm>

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

}  // namespace

bool InputFile::Failed() {
  lastError_ = ::GetLastError();
  return false;
}

bool InputFile::Open(const std::string& name) {
  Close();
  const HANDLE handle = CreateNamed(name, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  handle_ = reinterpret_cast<intptr_t>(handle);
  position_ = 0;
  return true;
}

void InputFile::Close() {
  if (handle_ != kNoHandle) ::CloseHandle(Handle(handle_));
  handle_ = kNoHandle;
}

bool InputFile::Query(Info& info) {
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

bool OutputFile::Create(const std::string& name) {
  Close();
  const HANDLE handle =
      CreateNamed(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  handle_ = reinterpret_cast<intptr_t>(handle);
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
  if (!::CloseHandle(handle)) return Failed();
  return true;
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
