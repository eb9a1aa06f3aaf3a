// The viewer: `zelbrin [FILE]` shows Form1, opens FILE when one is named, and serves the window
// until Exit or the closing of the window end the program. --help and --version print to
// standard output; a usage error prints to standard error and ends with status 2.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/AppInfo.h"
#include "app/Form1.h"
#include "app/QtShell.h"
#include "commands/StartArguments.h"
#include "platform/Program.h"

int main(int argc, char** argv) {
  using Action = commands::StartRequest::Action;
  const commands::StartRequest start =
      commands::ReadStartArguments(platform::Arguments(argc, argv));
  switch (start.action) {
    case Action::Help:
      std::fputs(commands::UsageText().c_str(), stdout);
      return 0;
    case Action::Version:
      std::fputs(commands::VersionText().c_str(), stdout);
      return 0;
    case Action::UsageError:
      std::fprintf(stderr, "zelbrin: %s\n%s", start.problem.c_str(), commands::UsageText().c_str());
      return 2;
    case Action::ShowWindow:
      break;
  }
  // Qt is handed the program name only: the command line is the viewer's.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  app::ApplyVersionRecord();
  app::QtShell shell;
  app::Form1 form(shell);
  shell.SetOwner(&form);
  form.show();
  // Once the window shows, as Open goes on once its dialog has returned the name.
  if (start.file) {
    QTimer::singleShot(0, &form, [&form, &start] { form.Viewer().OpenFile(*start.file); });
  }
  return QApplication::exec();
}
