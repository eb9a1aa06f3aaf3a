// What the tests need of the system they run on; posix/ and win32/ hold one implementation each.
#pragma once

#include <filesystem>
#include <string>

namespace psdtest {

// Names are UTF-8 text in the program and its tests; the file system library takes them as such
// only when told, since elsewhere a char string is in the system's code page.
inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The test program's process id, for names of files no other run uses.
int ProcessId();

// The files (descriptors, or handles of every kind) the test program has open. Wine counts no
// handles (0 always): a test of one file asks FileIsOpen.
int OpenHandles();

// Whether the test program holds the file of that (UTF-8) name open.
bool FileIsOpen(const std::string& path);

// The system's reasons, as the decoder shows them, for a name in a folder that does not exist and
// for a folder given as a document.
std::string MissingFolderReason();
std::string FolderReason();

}  // namespace psdtest
