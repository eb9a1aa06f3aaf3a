// The window's Open dialog: a title, a filter list in the form
// "description|pattern|description|pattern", a modal Open, and the chosen file name. It is shown
// through the shell, so tests can answer it.
#pragma once

#include <QString>
#include <QStringList>

#include "app/Shell.h"

namespace app {

class OpenDialog {
 public:
  OpenDialog(Shell& shell, QWidget* owner) : shell_(shell), owner_(owner) {}

  QString DialogTitle;
  QString Filter;
  QString FileName;

  // Shows the dialog and waits until it is closed. True when a file was chosen; FileName then
  // holds it. A cancelled dialog leaves FileName as it was.
  bool ShowOpen();

  // The filter list as dialog entries: "PSD Images (*.psd)|*.psd" gives "PSD Images (*.psd)";
  // a description that does not end with its pattern in brackets gets it appended.
  QStringList FilterEntries() const;

 private:
  Shell& shell_;
  QWidget* owner_;
};

}  // namespace app
