/*
 * Hands the arguments on without the program name, and makes SIGPIPE and SIGXFSZ harmless so that
 * writes return errors.
 */
#include "platform/Program.h"

#include <csignal>

namespace platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8StandardStreams() {}

void ReportFailedWritesAsErrors() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
