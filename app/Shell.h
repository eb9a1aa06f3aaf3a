// The platform services the window asks for: the Open dialog, modal message boxes, the system
// beep and the end of the program. The real program gets them from Qt (QtShell); tests answer
// them without showing anything.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace app {

class Shell {
 public:
  virtual ~Shell() = default;
  // Shows a modal Open dialog; the chosen file, or nothing when the user cancelled.
  virtual std::optional<QString> ShowOpenDialog(QWidget* parent, const QString& title,
                                                const QStringList& filters) = 0;
  // Shows a modal box with the OK button and returns once it has been dismissed.
  virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                           QMessageBox::Icon icon) = 0;
  virtual void Beep() = 0;
  // Ends the program at once with status 0; the real one does not return.
  virtual void EndProgram() = 0;
};

// The services as Qt provides them.
class QtShell final : public Shell {
 public:
  std::optional<QString> ShowOpenDialog(QWidget* parent, const QString& title,
                                        const QStringList& filters) override;
  void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                   QMessageBox::Icon icon) override;
  void Beep() override;
  [[noreturn]] void EndProgram() override;
};

}  // namespace app
