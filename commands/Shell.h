// The platform services the window's commands ask for: the Open dialog, modal message boxes, the
// system beep and the end of the program. Each window provides them from its toolkit; tests answer
// them without showing anything. Every text is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace commands {

// One entry of the Open dialog's filter list: what the list shows, and the files it lists.
struct FilterEntry {
  std::string description;  // "PSD Images (*.psd)"
  std::string pattern;      // "*.psd"
  bool operator==(const FilterEntry&) const = default;
};

enum class BoxIcon { Information, Critical };

class Shell {
 public:
  virtual ~Shell() = default;
  // Shows a modal Open dialog; the chosen file, or nothing when the user cancelled.
  virtual std::optional<std::string> ShowOpenDialog(const std::string& title,
                                                    const std::vector<FilterEntry>& filters) = 0;
  // Shows a modal box with the OK button and returns once it has been dismissed.
  virtual void ShowMessage(const std::string& title, const std::string& text, BoxIcon icon) = 0;
  virtual void Beep() = 0;
  // Ends the program at once with status 0; the real one does not return.
  virtual void EndProgram() = 0;
};

}  // namespace commands
