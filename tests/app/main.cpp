// The window's tests need one QApplication for the whole run (offscreen, set by CTest).
#include <gtest/gtest.h>

#include <QApplication>

#include "app/AppInfo.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A death test's child runs the program again and must not share the parent's display state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without a display, as when CTest lists the tests; CTest sets the same for every run.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  app::ApplyVersionRecord();
  return RUN_ALL_TESTS();
}
