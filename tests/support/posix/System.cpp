#include "tests/support/System.h"

#include <unistd.h>

#include <filesystem>

namespace psdtest {

int ProcessId() {
  return static_cast<int>(::getpid());
}

int OpenHandles() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

std::string MissingFolderReason() {
  return "No such file or directory";
}

// A folder opens; reading it fails.
std::string FolderReason() {
  return "Is a directory";
}

}  // namespace psdtest
