/*
 * Measures programs as whole processes through a forked launcher that talks to the benchmark over
 * two pipes. StartLauncher must come before Run: it forks the child, which loops in Serve while
 * the parent keeps one end of each pipe. Run sends a request, the program and its arguments
 * separated by zero bytes, then blocks for the reply: three doubles, then the captured output.
 * Strings travel behind a 64-bit length, and numbers in native byte order, since both ends are the
 * same program.
 */
#include "bench/FreshProcess.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Starts the program, waits for it, and takes its wall time and its peak resident memory (what
// `/usr/bin/time -v` reports as the maximum resident set size). Its output goes to a file.
Process Spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& a : command)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char outName[] = "/tmp/zelbrin-fresh-out-XXXXXX";
  const int outFd = ::mkstemp(outName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams share one open file and so one offset: output and errors append to each other
  // instead of overwriting.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  Process result;
  const auto start = Clock::now();
  pid_t pid;
  // argv[0] is taken as a path, with no search of PATH. When the spawn fails, the result keeps ok
  // false and its zeros.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Linux reports ru_maxrss in KiB: 2048 becomes 2097152 bytes.
    result.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  }
  posix_spawn_file_actions_destroy(&actions);
  // A new stream reads from the beginning; outFd shares its offset with the child, which has moved
  // it past the output.
  std::ifstream in(outName);
  result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ::close(outFd);
  ::unlink(outName);
  return result;
}

// A new process starts with the peak memory of the one that started it (Linux carries it over
// fork and exec), so the programs are started by a launcher forked before this program has
// grown: its own peak is a few MiB, below that of anything it starts. It takes commands from a
// pipe and sends back what Spawn measured.
class Launcher {
 public:
  void Start() {
    int requests[2], replies[2];
    if (::pipe(requests) != 0 || ::pipe(replies) != 0) std::abort();
    // Each side closes the ends it doesn't use. Serve sees end of file only when no write end of
    // the request pipe is left open, its own copy included.
    if (::fork() == 0) {
      ::close(requests[1]);
      ::close(replies[0]);
      Serve(requests[0], replies[1]);
      // Skips exit handlers and the flushing of stdio buffers inherited from the parent, which
      // could otherwise print the same text twice.
      std::_Exit(0);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    to_ = requests[1];
    from_ = replies[0];
  }

  Process Run(const std::string& program, const std::vector<std::string>& args) {
    std::string request = program;
    for (const std::string& a : args)
      request.append(1, '\0').append(a);
    Send(to_, request);
    Process p;
    double fields[3] = {};
    // A reply cut short yields a default Process, with ok false.
    if (!ReadAll(from_, fields, sizeof fields)) return p;
    p.ok = fields[0] != 0;
    p.ms = fields[1];
    p.peakBytes = fields[2];
    p.out = Receive(from_);
    return p;
  }

 private:
  static void Send(int fd, const std::string& text) {
    const uint64_t size = text.size();
    WriteAll(fd, &size, sizeof size);
    WriteAll(fd, text.data(), text.size());
  }
  static std::string Receive(int fd) {
    uint64_t size = 0;
    if (!ReadAll(fd, &size, sizeof size)) return {};
    std::string text(size, '\0');
    if (!ReadAll(fd, text.data(), size)) return {};
    return text;
  }
  static void WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // A pipe may take or give fewer bytes than asked, so both loops advance by what was moved.
    while (size > 0) {
      const ssize_t put = ::write(fd, bytes, size);
      if (put <= 0) return;
      bytes += put;
      size -= static_cast<size_t>(put);
    }
  }
  static bool ReadAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t got = ::read(fd, bytes, size);
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<size_t>(got);
    }
    return true;
  }
  static void Serve(int in, int out) {
    for (;;) {
      const std::string request = Receive(in);
      if (request.empty()) return;
      std::vector<std::string> command;
      // `<=` keeps an empty last argument: "p\0" has size 2, gives "p", then at = 2 gives "", and
      // at = 3 ends the loop.
      for (size_t at = 0; at <= request.size();) {
        const size_t end = std::min(request.find('\0', at), request.size());
        command.push_back(request.substr(at, end - at));
        at = end + 1;
      }
      const Process p = Spawn(command);
      const double fields[3] = {p.ok ? 1.0 : 0.0, p.ms, p.peakBytes};
      WriteAll(out, fields, sizeof fields);
      Send(out, p.out);
    }
  }

  int to_ = -1;
  int from_ = -1;
};

Launcher launcher;

}  // namespace

void StartLauncher() {
  launcher.Start();
}

Process Run(const std::string& program, const std::vector<std::string>& args) {
  return launcher.Run(program, args);
}

bool ParseFreshOptions(int argc, char** argv, const char* program, FreshOptions& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      // Text that isn't a number reads as 0 and becomes 1 round.
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--no-large") == 0) {
      options.large = false;
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--no-large]\n", program);
      return false;
    }
  }
  return true;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // For 1, 2, 4, 10 the middle pair gives (2 + 4) / 2 = 3.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Slowest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace bench
