// The window's platform services as Qt provides them: QFileDialog, QMessageBox, the application's
// beep, and the immediate end of the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/Shell.h"

class QWidget;

namespace app {

class QtShell final : public commands::Shell {
 public:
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
