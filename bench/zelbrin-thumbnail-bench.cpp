// zelbrin-thumbnail-bench: what a thumbnailer costs, run for every file of a folder. Each
// document's 256-pixel thumbnail is made by a new process, `zelbrin-render --thumbnail 256 FILE
// OUT.png`, beside the same thumbnail made by the peer, Qt 5's QImageReader with its PSD plugin
// and QImage::scaled, smooth (`zelbrin-peer-qt5 --thumbnail`), and beside the whole-process decode
// of the same document (`zelbrin-render --no-output FILE`). The three alternate, round after
// round, in turns that change order, so that all meet the same load on the machine; the figures
// are the median and the slowest wall time from start to exit, and the peak resident memory of
// each, against that of a process that only starts (`zelbrin-render --help`). The documents are
// the fresh-process benchmark's (b) to (e), (e) also at 4096 x 4096, and a 30000 x 30000 RGB
// PackBits composite, without the peer.
//
//   zelbrin-thumbnail-bench [--rounds N] [--no-large]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/FreshProcess.h"

namespace {

using bench::Median;
using bench::Process;
using bench::Run;
using bench::Slowest;

const std::string kRender = ZELBRIN_RENDER;
const std::string kPeer = ZELBRIN_PEER;  // empty when Qt 5 was not found at build time

constexpr double kMiB = 1024.0 * 1024.0;
constexpr const char* kSize = "256";

// The memory a thumbnail may take beyond the program's start: 32 MiB for a 4096 x 4096
// document, 64 MiB for a 30000 x 30000 one.
constexpr double kBeyondStartMiB = 32;
constexpr double kLargeMiB = 64;

struct Runs {
  std::vector<double> ms;
  double peakBytes = 0;
  std::string failure;

  void Add(const Process& p) {
    if (!p.ok) {
      failure = p.out;
      return;
    }
    ms.push_back(p.ms);
    peakBytes = std::max(peakBytes, p.peakBytes);
  }
};

struct Case {
  std::string key;
  std::string name;
  std::string path;
  bool peer = true;
  Runs thumbnail, decode, peerThumbnail;
};

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("zelbrin-thumbnail-bench-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

void RunRounds(Case& c, int rounds, bool havePeer) {
  const std::string out = TempPath(c.key + ".png");
  const std::string peerOut = TempPath(c.key + "-peer.png");
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 3; ++turn) {
      switch ((turn + round) % 3) {
        case 0:
          c.thumbnail.Add(Run(kRender, {"--thumbnail", kSize, c.path, out}));
          break;
        case 1:
          c.decode.Add(Run(kRender, {"--no-output", c.path}));
          break;
        default:
          if (havePeer && c.peer) {
            c.peerThumbnail.Add(Run(kPeer, {"--thumbnail", kSize, c.path, peerOut}));
          }
          break;
      }
    }
  }
  std::remove(out.c_str());
  std::remove(peerOut.c_str());
}

std::string Figure(const Runs& runs) {
  if (!runs.failure.empty()) return "failed";
  if (runs.ms.empty()) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.1f (%.1f)", Median(runs.ms), Slowest(runs.ms));
  return text;
}

std::string Mebibytes(const Runs& runs) {
  if (runs.ms.empty()) return "-";
  char text[24];
  std::snprintf(text, sizeof text, "%.1f", runs.peakBytes / kMiB);
  return text;
}

const char* Mark(bool met) {
  return met ? "met" : "NOT MET";
}

void PrintTable(const std::vector<Case*>& cases, double startBytes, int rounds) {
  std::printf(
      "\nThumbnails of %s pixels, whole processes, %d runs each, interleaved: milliseconds, "
      "median (slowest); peak resident MiB\n",
      kSize, rounds);
  std::printf("%-24s %16s %16s %16s %7s %8s %8s %8s %8s  %s\n", "document", "thumbnail",
              "decode today", "peer thumbnail", "t/dec", "MiB", "beyond", "decode", "peer",
              "targets");
  for (const Case* c : cases) {
    const double beyond = (c->thumbnail.peakBytes - startBytes) / kMiB;
    const double ratio =
        Median(c->decode.ms) > 0 ? Median(c->thumbnail.ms) / Median(c->decode.ms) : 0;
    // The targets are set for an RGB PackBits composite, 4096 x 4096 and 30000 x 30000.
    std::string targets;
    if (c->key == "b" || c->key == "large") {
      const double limit = c->key == "large" ? kLargeMiB : kBeyondStartMiB;
      char text[160];
      std::snprintf(text, sizeof text, "time <= decode today: %s; beyond start <= %.0f MiB: %s",
                    Mark(ratio > 0 && ratio <= 1), limit, Mark(beyond <= limit));
      targets = text;
    }
    std::printf("%-24s %16s %16s %16s %7.2f %8s %8.1f %8s %8s  %s\n", c->name.c_str(),
                Figure(c->thumbnail).c_str(), Figure(c->decode).c_str(),
                Figure(c->peerThumbnail).c_str(), ratio, Mebibytes(c->thumbnail).c_str(), beyond,
                Mebibytes(c->decode).c_str(), Mebibytes(c->peerThumbnail).c_str(), targets.c_str());
    for (const Runs* runs : {&c->thumbnail, &c->decode, &c->peerThumbnail}) {
      if (!runs->failure.empty()) std::printf("  failed: %s", runs->failure.c_str());
    }
  }
  std::printf("A process that only starts (zelbrin-render --help): %.1f MiB\n", startBytes / kMiB);
}

}  // namespace

int main(int argc, char** argv) {
  bench::StartLauncher();
  bench::FreshOptions options;
  if (!bench::ParseFreshOptions(argc, argv, "zelbrin-thumbnail-bench", options)) return 2;
  const int rounds = options.rounds;
  const bool large = options.large;
  const bool havePeer = !kPeer.empty() && ::access(kPeer.c_str(), X_OK) == 0;
  if (!havePeer) {
    std::printf(
        "The peer zelbrin-peer-qt5 is missing (Qt 5's development files, qtbase5-dev, and "
        "kimageformat-plugins are installed by ./build.sh); the figures are Zelbrin's alone.\n");
  }

  std::printf("Generating documents...\n");
  std::vector<Case> storage;
  auto add = [&](const std::string& key, bench::BenchDocument doc) {
    Case c;
    c.key = key;
    c.name = doc.name;
    c.path = bench::WriteDocument("thumbnail", key, doc.bytes);
    storage.push_back(std::move(c));
  };
  add("b", bench::RgbPackBits(4096, 4096));
  add("c", bench::GrayPackBits(8192, 8192));
  add("d", bench::IndexedPackBits(4096, 4096));
  add("e", bench::LayeredRgb(2048, 2048));
  // The same layers on 4096 x 4096: more than one band of layered picture (tools::Thumbnail.h).
  add("e4096", bench::LayeredRgb(4096, 4096));
  storage.back().name = "e: RGB layers 4096";
  if (large) {
    Case c;
    c.key = "large";
    c.name = "30000: RGB PackBits";
    c.path = TempPath("large.psd");
    c.peer = false;
    std::printf("Generating a 30000 x 30000 RGB PackBits document...\n");
    if (bench::WriteLargeRgbPackBits(c.path, 30000)) {
      storage.push_back(std::move(c));
    } else {
      std::printf("  cannot write %s\n", c.path.c_str());
    }
  }
  std::vector<Case*> cases;
  for (Case& c : storage)
    cases.push_back(&c);

  std::vector<double> startBytes;
  std::printf("Running %d rounds of fresh processes...\n", rounds);
  for (Case* c : cases) {
    // The large document takes seconds a decode: fewer rounds.
    RunRounds(*c, c->key == "large" ? std::min(rounds, 3) : rounds, havePeer);
    const Process start = Run(kRender, {"--help"});
    if (start.ok) startBytes.push_back(start.peakBytes);
  }
  PrintTable(cases, Median(startBytes), rounds);
  for (const Case* c : cases)
    std::remove(c->path.c_str());
  return 0;
}
