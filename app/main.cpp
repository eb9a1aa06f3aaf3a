// The viewer: shows Form1 and serves it until Exit or the closing of the window end the program.
#include <QApplication>

#include "app/AppInfo.h"
#include "app/Form1.h"
#include "app/QtShell.h"

int main(int, char** argv) {
  // The program reads no command line: Qt is handed the program name only.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  app::ApplyVersionRecord();
  app::QtShell shell;
  app::Form1 form(shell);
  shell.SetOwner(&form);
  form.show();
  return QApplication::exec();
}
