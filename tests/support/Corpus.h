// The project's corpus of documents written by other programs: listing it never throws, so that a
// missing or unreadable folder is one failing test that names it, not a failed build or test run.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace psdtest {

inline const std::string kCorpusDir = ZELBRIN_CORPUS;

// The corpus's PSD files, sorted; empty when the folder cannot be read.
inline std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(kCorpusDir, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".psd") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace psdtest
