// Prints the window's background colour as RRGGBB on the display in use, for the end-to-end test
// to render its reference picture with.
#include <QApplication>
#include <cstdio>

#include "app/Form1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QColor colour = app::Form1::WorkspaceColour();
  std::printf("%02X%02X%02X\n", colour.red(), colour.green(), colour.blue());
  return 0;
}
