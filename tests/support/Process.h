// Runs a program with arguments and collects its exit status, standard output and standard error.
#pragma once

#include <string>
#include <vector>

namespace psdtest {

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The arguments are UTF-8 text, handed over as the system passes arguments (on Win32 through the
// UTF-16 command line, quoted as the C runtime reads it).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace psdtest
