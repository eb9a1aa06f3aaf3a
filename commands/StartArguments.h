// What the viewer's command line asks for, the same for every toolkit: `zelbrin [FILE]` shows the
// window and opens FILE as Open does once its dialog returns that name; --help and --version
// show the usage or the version and end; anything else is a usage error. "--" ends the options,
// so that a file whose name begins with "-" can be named.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace commands {

struct StartRequest {
  enum class Action { ShowWindow, Help, Version, UsageError };
  Action action = Action::ShowWindow;
  // The file to open once the window shows (UTF-8), for ShowWindow.
  std::optional<std::string> file;
  // What is wrong, for UsageError: one line without its end.
  std::string problem;
};

// The request of the program's arguments after its name.
StartRequest ReadStartArguments(const std::vector<std::string>& arguments);

// The usage, lines ended by "\n".
std::string UsageText();
// "Zelbrin 1.0.2\n".
std::string VersionText();

}  // namespace commands
