#include "tests/support/System.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/SystemError.h"
#include "platform/win32/Utf16.h"

namespace psdtest {

int ProcessId() {
  return static_cast<int>(::GetCurrentProcessId());
}

int OpenHandles() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return static_cast<int>(count);
}

// A file that some handle holds open cannot be opened for no sharing at all; the decoder's handle
// is the only one a test holds.
bool FileIsOpen(const std::string& path) {
  const std::optional<std::wstring> name = platform::Utf16FromUtf8(path);
  if (!name) return false;
  const HANDLE file = ::CreateFileW(name->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The texts come from the system's message table, whose language and wording differ from one
// Windows (and Wine) to the next; what is checked is that the decoder shows the system's text for
// the failure that happened.
std::string MissingFolderReason() {
  return platform::ErrorText(ERROR_PATH_NOT_FOUND);
}

// A folder cannot be opened as a file.
std::string FolderReason() {
  return platform::ErrorText(ERROR_ACCESS_DENIED);
}

}  // namespace psdtest
