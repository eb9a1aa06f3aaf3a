/*
 * Splits the filter text into pairs for the shell's dialog and stores the chosen name only when
 * there is one.
 */
#include "commands/CommonDialog1.h"

namespace commands {

std::vector<FilterEntry> OpenDialog::FilterEntries() const {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t bar = Filter.find('|', start);
    parts.push_back(
        Filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    // The text after the last bar is already a part here, so an empty Filter gives one empty part
    // and no entries.
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<FilterEntry> entries;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    entries.push_back({parts[i], parts[i + 1]});
  return entries;
}

bool OpenDialog::ShowOpen() {
  std::optional<std::string> chosen = shell_.ShowOpenDialog(DialogTitle, FilterEntries());
  if (!chosen) return false;
  FileName = std::move(*chosen);
  return true;
}

}  // namespace commands
