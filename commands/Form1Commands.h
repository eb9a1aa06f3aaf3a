// The window's commands, written once for every toolkit: Open (its steps 1 to 10), Exit, About
// and the closing of the window. A window wires its menu items and its close event to these
// handlers and lends itself through the window seam; dialogs, boxes, the beep and the end of the
// program come through the shell.
//
// Takes: the shell and the window. Leaves: the last picture on the window's persistent image
// until the next Open clears it.
#pragma once

#include <string>

#include "commands/CommonDialog1.h"
#include "commands/Shell.h"
#include "commands/Window.h"
#include "commands/WindowTarget.h"
#include "psd/DecodePsd.h"

namespace commands {

class Form1Commands {
 public:
  Form1Commands(Shell& shell, Window& window)
      : CommonDialog1(shell), shell_(shell), window_(window), target_(shell, window) {}
  Form1Commands(const Form1Commands&) = delete;
  Form1Commands& operator=(const Form1Commands&) = delete;

  // The About box's four lines, joined by CR LF.
  static std::string AboutText();

  // The Click of mnuOpen: the dialog, then OpenFile with the chosen file. A cancelled dialog
  // changes nothing.
  void mnuOpen_Click();
  // Open's steps from disabling mnuOpen to enabling it again, for a file already chosen (UTF-8).
  void OpenFile(const std::string& fileName);
  void mnuExit_Click();
  void mnuAbout_Click();
  // The window is being closed: by its close box, its system menu or the keyboard.
  void Form1_Unload();

  // The window as the decoder sees it.
  psd::Target& Target() { return target_; }

  OpenDialog CommonDialog1;

 private:
  Shell& shell_;
  Window& window_;
  WindowTarget target_;
  // What one decode keeps for the next, for as long as the window decodes.
  psd::Decoder decoder_;
};

}  // namespace commands
