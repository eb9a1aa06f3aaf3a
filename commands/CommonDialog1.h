// The window's Open dialog: a title, a filter list in the form
// "description|pattern|description|pattern", a modal Open, and the chosen file name. It is shown
// through the shell, so that every toolkit and the tests can answer it.
#pragma once

#include <string>
#include <vector>

#include "commands/Shell.h"

namespace commands {

class OpenDialog {
 public:
  explicit OpenDialog(Shell& shell) : shell_(shell) {}

  std::string DialogTitle;
  std::string Filter;
  std::string FileName;

  // Shows the dialog and waits until it is closed. True when a file was chosen; FileName then
  // holds it. A cancelled dialog leaves FileName as it was.
  bool ShowOpen();

  // The filter list as entries: "PSD Images (*.psd)|*.psd|All Files (*.*)|*.*" gives two. A
  // description without its pattern is dropped.
  std::vector<FilterEntry> FilterEntries() const;

 private:
  Shell& shell_;
};

}  // namespace commands
