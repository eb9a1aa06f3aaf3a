// Whole processes for the fresh-process benchmarks: a program started, waited for, and measured
// (wall time from start to exit, peak resident memory), through a launcher process forked while
// the benchmark is still small.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Process {
  bool ok = false;
  double ms = 0;
  double peakBytes = 0;
  std::string out;
};

// Forks the launcher: to be called first in main, before the benchmark has grown.
void StartLauncher();

// Runs the program with the arguments through the launcher; its standard output and error are
// kept in `out`.
Process Run(const std::string& program, const std::vector<std::string>& args);

// What the fresh-process benchmarks take on their command line: --rounds N, --no-large. False
// with the usage printed when the arguments are something else.
struct FreshOptions {
  int rounds = 9;
  bool large = true;
};
bool ParseFreshOptions(int argc, char** argv, const char* program, FreshOptions& options);

double Median(std::vector<double> values);
double Slowest(const std::vector<double>& values);

}  // namespace bench
