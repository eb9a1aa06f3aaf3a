// zelbrin-convert-bench: converting a PSD file to a PNG, as whole processes. Each of the
// benchmark's documents (a) to (e) is converted by `zelbrin-render IN.psd OUT.png` beside its
// decode alone (`zelbrin-render --no-output IN.psd`, so that the PNG's part is the difference) and
// beside the peers: Qt 5's QImageReader with its PSD plugin and QImageWriter (zelbrin-peer-qt5
// --convert), stb_image with stb_image_write (zelbrin-peer-stb; RGB documents only), and
// ImageMagick's `convert IN.psd[0] OUT.png` (the composite image). The programs alternate,
// document by document, round after round, so that all meet the same load on the machine; the
// figures are the median and the slowest wall time from start to exit, and the PNG's size.
// Then many documents in one call: `zelbrin-render --out-dir DIR --jobs N` on every file of the
// corpus and on 200 copies of (b), with one job and with one for each processor, in files per
// second. Last, in this process, the decode and the PNG's writing alone (to /dev/null), with one
// thread and with one for each processor.
//
//   zelbrin-convert-bench [--rounds N] [--no-many] [--no-peers]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchDocuments.h"
#include "platform/File.h"
#include "psd/DecodePsd.h"
#include "tools/PngWriter.h"
#include "tools/RenderTarget.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string kRender = ZELBRIN_RENDER;
const std::string kPeerQt = ZELBRIN_PEER;  // empty when Qt 5 was not found at build time
const std::string kPeerStb = ZELBRIN_PEER_STB;
const std::string kCorpus = ZELBRIN_CORPUS;

// Runs the program (found on PATH when it has no slash) with its output thrown away; the wall
// time in milliseconds, or nothing when it did not exit with a status of at most `worstStatus`.
std::optional<double> Run(const std::vector<std::string>& command, int worstStatus = 0) {
  std::vector<char*> argv;
  for (const std::string& a : command)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid;
  std::optional<double> ms;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) <= worstStatus) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}

struct Times {
  std::vector<double> ms;
  bool failed = false;
  double Median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
  double Slowest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  bool Known() const { return !failed && !ms.empty(); }
};

// One program of the comparison: its command for an input and an output.
struct Converter {
  std::string name;
  std::vector<std::string> (*command)(const std::string& in, const std::string& out);
};

const Converter kConverters[] = {
    {"Zelbrin",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{kRender, in, out};
     }},
    {"decode",
     [](const std::string& in, const std::string&) {
       return std::vector<std::string>{kRender, "--no-output", in};
     }},
    {"Qt 5",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{kPeerQt, "--convert", out, in};
     }},
    {"stb",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{kPeerStb, in, out};
     }},
    {"convert",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"convert", in + "[0]", out};
     }},
};
constexpr size_t kConverterCount = std::size(kConverters);

struct Case {
  std::string key;
  std::string path;
  Times times[kConverterCount];
  double bytes[kConverterCount] = {};
};

std::string Cell(const Times& t) {
  if (!t.Known()) return "fails";
  char text[64];
  std::snprintf(text, sizeof text, "%.0f (%.0f)", t.Median(), t.Slowest());
  return text;
}

// Files per second of one --out-dir call over the inputs, the median of the rounds.
double FilesPerSecond(const std::vector<std::string>& inputs, const std::string& jobs,
                      const fs::path& out, int rounds) {
  Times times;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> command = {kRender, "--jobs", jobs, "--out-dir", out.string()};
    command.insert(command.end(), inputs.begin(), inputs.end());
    // Some corpus documents end early or are refused: status 1 is theirs.
    if (const auto ms = Run(command, 1)) times.ms.push_back(*ms);
  }
  fs::remove_all(out);
  return times.Known() ? static_cast<double>(inputs.size()) / (times.Median() / 1000) : 0;
}

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The decode onto the viewer's surface and the PNG's writing, each timed in this process after a
// warm-up, medians of `rounds`: decode, PNG on one thread, PNG on `threads`.
std::array<double, 3> InProcess(const std::string& path, int threads, int rounds) {
  psd::Decoder decoder;
  tools::RenderTarget target(tools::RenderTarget::ViewerSurface(canvas::Rgb(0xAB, 0xAB, 0xAB)));
  std::array<Times, 3> times;
  for (int r = 0; r <= rounds; ++r) {
    target.surface.Clear();
    auto start = Clock::now();
    decoder.Decode(path, target);
    const double decode = Milliseconds(start);
    double png[2];
    for (int k = 0; k < 2; ++k) {
      platform::OutputFile nowhere;
      if (!nowhere.Create("/dev/null")) std::abort();
      start = Clock::now();
      if (!tools::WritePng(target.surface, nowhere, k == 0 ? 1 : threads).empty()) std::abort();
      png[k] = Milliseconds(start);
    }
    if (r == 0) continue;  // the warm-up
    times[0].ms.push_back(decode);
    times[1].ms.push_back(png[0]);
    times[2].ms.push_back(png[1]);
  }
  return {times[0].Median(), times[1].Median(), times[2].Median()};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  bool many = true;
  bool peers = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--no-many") == 0) {
      many = false;
    } else if (std::strcmp(argv[i], "--no-peers") == 0) {
      peers = false;
    } else {
      std::fprintf(stderr, "usage: zelbrin-convert-bench [--rounds N] [--no-many] [--no-peers]\n");
      return 2;
    }
  }
  const fs::path work =
      fs::temp_directory_path() / ("zelbrin-convert-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<Case> cases;
  const auto add = [&](const std::string& key, const bench::BenchDocument& doc) {
    Case c;
    c.key = key;
    c.path = bench::WriteDocument("convert", key, doc.bytes);
    cases.push_back(std::move(c));
  };
  add("(a) RGB raw", bench::RgbRaw(4096, 4096));
  add("(b) RGB PackBits", bench::RgbPackBits(4096, 4096));
  add("(c) gray PackBits", bench::GrayPackBits(8192, 8192));
  add("(d) indexed PackBits", bench::IndexedPackBits(4096, 4096));
  add("(e) RGB layers", bench::LayeredRgb(2048, 2048));

  for (int r = 0; r < rounds; ++r) {
    for (Case& c : cases) {
      for (size_t k = 0; k < kConverterCount; ++k) {
        if ((k >= 2 && !peers) || (k == 2 && kPeerQt.empty())) {
          c.times[k].failed = true;
          continue;
        }
        if (c.times[k].failed) continue;
        const fs::path out = work / ("out" + std::to_string(k) + ".png");
        fs::remove(out);
        const auto ms = Run(kConverters[k].command(c.path, out.string()));
        if (!ms) {
          c.times[k].failed = true;
          continue;
        }
        c.times[k].ms.push_back(*ms);
        if (fs::exists(out)) c.bytes[k] = static_cast<double>(fs::file_size(out));
      }
    }
    std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
  }

  std::printf("Converting to PNG, whole processes, ms: median (slowest) of %d rounds\n\n", rounds);
  std::printf(
      "| document | Zelbrin | decode alone | PNG / decode | Qt 5 | stb | convert | fastest peer "
      "/ Zelbrin | Zelbrin MiB | fastest peer's MiB |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Case& c : cases) {
    const double ours = c.times[0].Median();
    const double decode = c.times[1].Median();
    size_t fastest = 0;
    for (size_t k = 2; k < kConverterCount; ++k) {
      if (c.times[k].Known() && (fastest == 0 || c.times[k].Median() < c.times[fastest].Median())) {
        fastest = k;
      }
    }
    std::printf("| %s | %s | %s | %.2f | %s | %s | %s | %.1f (%s) | %.1f | %.1f |\n", c.key.c_str(),
                Cell(c.times[0]).c_str(), Cell(c.times[1]).c_str(), (ours - decode) / decode,
                Cell(c.times[2]).c_str(), Cell(c.times[3]).c_str(), Cell(c.times[4]).c_str(),
                fastest ? c.times[fastest].Median() / ours : 0,
                fastest ? kConverters[fastest].name.c_str() : "none", c.bytes[0] / (1 << 20),
                fastest ? c.bytes[fastest] / (1 << 20) : 0);
  }

  if (many) {
    std::vector<std::string> corpus;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
      if (entry.path().extension() == ".psd") corpus.push_back(entry.path().string());
    }
    std::sort(corpus.begin(), corpus.end());
    // 200 names of one document, so that the page cache holds its bytes once.
    std::vector<std::string> copies;
    const fs::path copiesDir = work / "copies";
    fs::create_directories(copiesDir);
    for (int i = 0; i < 200; ++i) {
      const fs::path link = copiesDir / ("b-" + std::to_string(i) + ".psd");
      fs::create_symlink(cases[1].path, link);
      copies.push_back(link.string());
    }
    const std::string all = std::to_string(processors);
    const int manyRounds = std::max(1, rounds / 2);
    std::printf("\nMany documents in one call (--out-dir), files per second, median of %d\n\n",
                manyRounds);
    std::printf("| documents | --jobs 1 | --jobs %d |\n|---|---:|---:|\n", processors);
    std::printf("| the corpus (%zu files) | %.0f | %.0f |\n", corpus.size(),
                FilesPerSecond(corpus, "1", work / "many", manyRounds),
                FilesPerSecond(corpus, all, work / "many", manyRounds));
    std::printf("| 200 copies of (b) | %.1f | %.1f |\n",
                FilesPerSecond(copies, "1", work / "many", manyRounds),
                FilesPerSecond(copies, all, work / "many", manyRounds));
  }
  std::printf("\nIn this process, ms: medians of %d after a warm-up\n\n", rounds);
  std::printf("| document | decode | PNG, 1 thread | PNG, %d threads | PNG / decode |\n",
              processors);
  std::printf("|---|---:|---:|---:|---:|\n");
  for (const Case& c : cases) {
    const auto t = InProcess(c.path, processors, rounds);
    std::printf("| %s | %.1f | %.1f | %.1f | %.2f |\n", c.key.c_str(), t[0], t[1], t[2],
                t[2] / t[0]);
  }
  for (const Case& c : cases)
    fs::remove(c.path);
  fs::remove_all(work);
  return 0;
}
