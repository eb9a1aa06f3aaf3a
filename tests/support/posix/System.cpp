/*
 * Finds the process's open files through /proc/self/fd, where Linux shows each descriptor as a
 * link, and gives the system's reasons as fixed English texts.
 */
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
    // Counts the iterator's own descriptor on the folder too.
    ++count;
  }
  return count;
}

bool FileIsOpen(const std::string& path) {
  std::error_code error;
  // The links hold resolved absolute paths, so the name is resolved before comparing; a missing
  // file counts as not open.
  const std::filesystem::path file = std::filesystem::canonical(path, error);
  if (error) return false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == file) return true;
  }
  return false;
}

std::string MissingFolderReason() {
  return "No such file or directory";
}

// A folder opens; reading it fails.
std::string FolderReason() {
  return "Is a directory";
}

}  // namespace psdtest
