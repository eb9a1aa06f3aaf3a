// The window when memory runs out in the middle of a decode: the box with the message, the beep,
// Open enabled again, and a next Open that paints in full.
#include <gtest/gtest.h>

#include <QAction>

#include "app/Form1.h"
#include "tests/app/Helpers.h"
#include "tests/support/FakeShell.h"
#include "tests/support/RefusingPages.h"
#include "tests/support/TestTarget.h"

namespace {

using psdtest::FakeShell;

TEST(Form1OutOfMemory, TheBoxTheBeepAndANextOpenThatPaints) {
  FakeShell shell;
  psdtest::RefusingPages pages;
  app::Form1 form(shell);
  // The window's image as it is made, with its memory from pages.
  canvas::Surface& image = form.PersistentImage();
  image = canvas::Surface::Growing(image.Width(), image.Height(), image.Background(), pages);
  form.show();
  // Wide enough to need tiles beyond the few the window has already.
  const psdtest::TempFile file(apptest::RgbComposite(3000, 200));
  const std::string path = file.path();
  shell.answers = {path, path};

  pages.RefuseAfter(0);
  form.mnuOpen->trigger();
  pages.GiveAll();

  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].title, "Error");
  EXPECT_EQ(shell.boxes[0].icon, commands::BoxIcon::Critical);
  EXPECT_EQ(shell.boxes[0].text,
            "There was an error reading the file: " + path +
                "\nThe image is too large to be shown: it needs more memory than the computer can "
                "give.");
  EXPECT_EQ(shell.beeps, 1);
  EXPECT_TRUE(form.mnuOpen->isEnabled());

  form.mnuOpen->trigger();
  EXPECT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.beeps, 2);
  EXPECT_EQ(form.PersistentImage().Get(2999, 199), canvas::Rgb(255, 199, 2999 % 256));
}

}  // namespace
