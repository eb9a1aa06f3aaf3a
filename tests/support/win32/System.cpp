#include "tests/support/System.h"

#include <windows.h>

#include "platform/SystemError.h"

namespace psdtest {

int ProcessId() {
  return static_cast<int>(::GetCurrentProcessId());
}

int OpenHandles() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return static_cast<int>(count);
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
