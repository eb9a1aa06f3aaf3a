/*
 * Turns the arguments into one request in a single pass, and holds the texts for help and version.
 * A usage error returns from inside the loop, so it wins over a --help seen earlier; help and
 * version are only noted there and settled after the last argument.
 */
#include "commands/StartArguments.h"

#include "commands/VersionRecord.h"

namespace commands {

StartRequest ReadStartArguments(const std::vector<std::string>& arguments) {
  StartRequest request;
  bool help = false, version = false, optionsEnded = false;
  for (const std::string& argument : arguments) {
    // A lone "-" is too short to be an option and is taken as a file name.
    const bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (option && argument == "--") {
      optionsEnded = true;
    } else if (option && argument == "--help") {
      help = true;
    } else if (option && argument == "--version") {
      version = true;
    } else if (option) {
      request.action = StartRequest::Action::UsageError;
      request.problem = "unknown option: " + argument;
      return request;
    } else if (request.file) {
      request.action = StartRequest::Action::UsageError;
      // Built before the reset below, since it reads the first file's name.
      request.problem = "one file at most: " + *request.file + " and " + argument;
      request.file.reset();
      return request;
    } else {
      request.file = argument;
    }
  }
  // Help wins over version, whichever came first.
  if (help) {
    request.action = StartRequest::Action::Help;
  } else if (version) {
    request.action = StartRequest::Action::Version;
  }
  if (request.action != StartRequest::Action::ShowWindow) request.file.reset();
  return request;
}

std::string UsageText() {
  return "Usage: zelbrin [FILE]\n"
         "Shows a PSD image in a window, painted row by row; without FILE, File > Open asks for "
         "one.\n"
         "\n"
         "  --help     show this text and end\n"
         "  --version  show the version and end\n";
}

std::string VersionText() {
  return std::string(ZELBRIN_PRODUCT_NAME " " ZELBRIN_VERSION) + "\n";
}

}  // namespace commands
