#include "app/QtShell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <cstdlib>

namespace app {

namespace {

// A file below it can be neither read nor created.
constexpr const char* kNoSettingsPath = "/dev/null";

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt takes the pattern of a name filter from the brackets at the end of its description.
QString NameFilter(const commands::FilterEntry& entry) {
  const QString description = FromUtf8(entry.description);
  const QString bracketed = QLatin1Char('(') + FromUtf8(entry.pattern) + QLatin1Char(')');
  return description.endsWith(bracketed) ? description : description + QLatin1Char(' ') + bracketed;
}

}  // namespace

QtShell::QtShell() {
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(format, scope, QString::fromLatin1(kNoSettingsPath));
    }
  }
}

std::optional<std::string> QtShell::ShowOpenDialog(
    const std::string& title, const std::vector<commands::FilterEntry>& filters) {
  QStringList nameFilters;
  for (const commands::FilterEntry& entry : filters)
    nameFilters.push_back(NameFilter(entry));
  QFileDialog dialog(owner_, FromUtf8(title), QDir::currentPath());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(nameFilters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

void QtShell::ShowMessage(const std::string& title, const std::string& text,
                          commands::BoxIcon icon) {
  const QMessageBox::Icon qtIcon =
      icon == commands::BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::Information;
  QMessageBox box(qtIcon, FromUtf8(title), FromUtf8(text), QMessageBox::Ok, owner_);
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
