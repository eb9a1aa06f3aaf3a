// The window's platform services as Qt provides them: Qt's own Open dialog, QMessageBox, the
// application's beep, and the immediate end of the process.
//
// Qt's Open dialog keeps its history, last folder and layout in the user's settings
// ($HOME/.config/QtProject.conf), writing them at every use and reading them back at the next.
// The viewer keeps no settings and writes no file, so this shell points Qt's settings of both
// scopes at a path that can never be a folder, and starts every dialog in the working folder
// instead of the one last visited: nothing is kept between uses. Native dialogs of a desktop's
// platform theme, which keep lists of recently used files of their own, are never used.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/Shell.h"

class QWidget;

namespace app {

class QtShell final : public commands::Shell {
 public:
  QtShell();

  // The window that owns the dialog and the boxes; none at first.
  void SetOwner(QWidget* owner) { owner_ = owner; }

  std::optional<std::string> ShowOpenDialog(
      const std::string& title, const std::vector<commands::FilterEntry>& filters) override;
  void ShowMessage(const std::string& title, const std::string& text,
                   commands::BoxIcon icon) override;
  void Beep() override;
  [[noreturn]] void EndProgram() override;

 private:
  QWidget* owner_ = nullptr;
};

}  // namespace app
