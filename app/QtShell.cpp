#include <QApplication>
#include <QFileDialog>
#include <cstdlib>

#include "app/Shell.h"

namespace app {

std::optional<QString> QtShell::ShowOpenDialog(QWidget* parent, const QString& title,
                                               const QStringList& filters) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

void QtShell::ShowMessage(QWidget* parent, const QString& title, const QString& text,
                          QMessageBox::Icon icon) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.exec();
}

void QtShell::Beep() {
  QApplication::beep();
}

void QtShell::EndProgram() {
  // At once: no destructors, no event loop, nothing flushed; the files are already closed.
  std::_Exit(0);
}

}  // namespace app
