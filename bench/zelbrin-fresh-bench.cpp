// zelbrin-fresh-bench: the first picture of a newly started program. Each of the benchmark's
// documents (a) to (e) is opened by a new process, as every zelbrin-render call and the first file
// of a newly started viewer are: `zelbrin-render --no-output`, which decodes onto the viewer's
// growing surface and writes nothing, beside the peer, Qt 5's QImageReader with its PSD plugin
// (zelbrin-peer-qt5), doing the same. The runs of the two alternate, round after round, so that
// both meet the same load on the machine; the figures are the median and the slowest wall time
// from start to exit, and the peak resident memory of each process. Beside them, both again in
// one process after a warm-up, and a 30000 x 30000 RGB PackBits document opened by
// zelbrin-render without --size.
//
//   zelbrin-fresh-bench [--rounds N] [--no-large]
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/FreshProcess.h"
#include "psd/DecodePsd.h"
#include "psd/Planes.h"
#include "tools/RenderTarget.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRender = ZELBRIN_RENDER;
const std::string kPeer = ZELBRIN_PEER;  // empty when Qt 5 was not found at build time

constexpr double kMiB = 1024.0 * 1024.0;

using bench::Median;
using bench::Process;
using bench::Run;
using bench::Slowest;

struct Case {
  std::string key;
  bench::BenchDocument doc;
  std::string path;
  // Filled by the in-process runs.
  double surfaceBytes = 0;
  double oursInProcess = 0;  // median, milliseconds
  double peerInProcess = 0;
  // The fresh processes.
  std::vector<double> oursMs, peerMs;
  double oursPeakBytes = 0, peerPeakBytes = 0;
  std::string peerFailure;
};

// Ours in this process: one decode to map the surface's pages, then `runs` decodes onto the same
// surface, cleared before each as the window clears its image.
void OursInProcess(Case& c, int runs) {
  tools::RenderTarget target(tools::RenderTarget::ViewerSurface(canvas::Rgb(0xAB, 0xAB, 0xAB)));
  psd::Decoder decoder;
  decoder.Decode(c.path, target);
  c.surfaceBytes = static_cast<double>(target.surface.TileBytes());
  std::vector<double> ms;
  for (int k = 0; k < runs; ++k) {
    target.surface.Clear();
    const auto start = Clock::now();
    decoder.Decode(c.path, target);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  c.oursInProcess = Median(ms);
}

void PeerInProcess(Case& c, int runs) {
  const Process p = Run(kPeer, {"--repeat", std::to_string(runs), c.path});
  if (!p.ok) {
    c.peerFailure = p.out;
    return;
  }
  std::vector<double> ms;
  for (const char* line = p.out.c_str(); *line != '\0';) {
    char* end = nullptr;
    const double value = std::strtod(line, &end);
    if (end == line) break;
    ms.push_back(value);
    line = end;
  }
  c.peerInProcess = Median(ms);
}

// The largest layer's band: what a layer's planes hold beside the surface while it is painted.
double LargestLayerBand(int32_t documentWidth) {
  // The layers of bench::LayeredRgb are 3/8 to 8/8 of the document's width: the widest is the
  // document's width, four planes.
  return static_cast<double>(psd::BandBytes(documentWidth, 4));
}

const char* Mark(bool met) {
  return met ? "met" : "NOT MET";
}

void PrintTables(const std::vector<Case*>& cases, int rounds) {
  std::printf("\nWhole processes, %d runs each, interleaved (milliseconds, start to exit)\n",
              rounds);
  std::printf("%-22s %8s %8s %8s %8s %8s %9s  %s\n", "document", "ours", "slowest", "peer",
              "slowest", "peer/ours", "slow/med", "targets");
  for (const Case* c : cases) {
    const double ours = Median(c->oursMs);
    const double oursSlowest = Slowest(c->oursMs);
    const double peer = Median(c->peerMs);
    const double ratio = ours > 0 && peer > 0 ? peer / ours : 0;
    const double spread = ours > 0 ? oursSlowest / ours : 0;
    double wanted = 1.0;
    std::string what = "peer/ours >= 1";
    if (c->key == "a" || c->key == "b") {
      wanted = 1.5;
      what = "peer/ours >= 1.5";
    } else if (c->key == "e") {
      wanted = 1 / 1.5;
      what = "peer/ours >= 0.67 (peer reads the composite)";
    }
    char peerText[16] = "-", peerSlowText[16] = "-", ratioText[16] = "-";
    if (peer > 0) {
      std::snprintf(peerText, sizeof peerText, "%.1f", peer);
      std::snprintf(peerSlowText, sizeof peerSlowText, "%.1f", Slowest(c->peerMs));
      std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    }
    std::printf("%-22s %8.1f %8.1f %8s %8s %8s %9.2f  %s: %s; slowest <= 1.5 x median: %s\n",
                c->doc.name.c_str(), ours, oursSlowest, peerText, peerSlowText, ratioText, spread,
                what.c_str(), peer > 0 ? Mark(ratio >= wanted) : "no peer", Mark(spread <= 1.5));
  }

  std::printf("\nPeak resident memory of a whole process (MiB)\n");
  std::printf("%-22s %8s %8s %9s %9s  %s\n", "document", "ours", "peer", "surface", "ours-surf",
              "target");
  for (const Case* c : cases) {
    const double extra = (c->oursPeakBytes - c->surfaceBytes) / kMiB;
    std::string target;
    if (c->key == "b") {
      target = std::string("ours <= surface + 16: ") + Mark(extra <= 16);
    } else if (c->key == "e") {
      const double band = LargestLayerBand(c->doc.width) / kMiB;
      char text[96];
      std::snprintf(text, sizeof text, "ours <= surface + 16 + largest layer's band (%.2f): %s",
                    band, Mark(extra <= 16 + band));
      target = text;
    }
    char peerText[16] = "-";
    if (c->peerPeakBytes > 0)
      std::snprintf(peerText, sizeof peerText, "%.1f", c->peerPeakBytes / kMiB);
    std::printf("%-22s %8.1f %8s %9.1f %9.1f  %s\n", c->doc.name.c_str(), c->oursPeakBytes / kMiB,
                peerText, c->surfaceBytes / kMiB, extra, target.c_str());
  }

  std::printf("\nIn one process after a warm-up, median of %d decodes (milliseconds)\n", rounds);
  std::printf("%-22s %8s %8s %9s  %s\n", "document", "ours", "peer", "peer/ours", "target");
  for (const Case* c : cases) {
    const double ratio =
        c->oursInProcess > 0 && c->peerInProcess > 0 ? c->peerInProcess / c->oursInProcess : 0;
    std::string target;
    if (c->key == "a" || c->key == "b") {
      target = std::string("peer/ours >= 3: ") + (ratio > 0 ? Mark(ratio >= 3) : "no peer");
    }
    char peerText[16] = "-", ratioText[16] = "-";
    if (c->peerInProcess > 0) {
      std::snprintf(peerText, sizeof peerText, "%.1f", c->peerInProcess);
      std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    }
    std::printf("%-22s %8.1f %8s %9s  %s\n", c->doc.name.c_str(), c->oursInProcess, peerText,
                ratioText, target.c_str());
  }
}

// How fresh memory comes on this machine at the end of the run, which the whole-process figures
// follow: 16 huge pages touched one at a time (one that takes more than 1 ms has waited on the
// host for memory it had taken back, see platform/posix/Pages.cpp), and 2048 small pages.
void FreshMemory() {
  constexpr size_t kHuge = size_t{2} << 20;
  constexpr int kHugePages = 16;
  auto threadMs = [] {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  };
  auto map = [](size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  };
  uint8_t* raw = map((kHugePages + 1) * kHuge);
  uint8_t* small = map(kHuge * 4);
  if (raw == nullptr || small == nullptr) return;
  auto* huge =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kHuge - 1) / kHuge * kHuge);
  ::madvise(huge, kHugePages * kHuge, MADV_HUGEPAGE);
  std::vector<double> hugeMs;
  for (int k = 0; k < kHugePages; ++k) {
    const double start = threadMs();
    if (::madvise(huge + k * kHuge, kHuge, MADV_POPULATE_WRITE) != 0) break;
    hugeMs.push_back(threadMs() - start);
  }
  ::madvise(small, kHuge * 4, MADV_NOHUGEPAGE);
  const double start = threadMs();
  const bool smallTouched = ::madvise(small, kHuge * 4, MADV_POPULATE_WRITE) == 0;
  const double smallUs = (threadMs() - start) * 1e3 / (4 * kHuge / 4096);
  ::munmap(raw, (kHugePages + 1) * kHuge);
  ::munmap(small, kHuge * 4);
  if (hugeMs.empty() || !smallTouched) return;
  const auto fast = std::count_if(hugeMs.begin(), hugeMs.end(), [](double ms) { return ms <= 1; });
  std::printf(
      "\nFresh memory at the end of the run: %ld of %zu huge pages came in 1 ms or less (median "
      "%.2f ms a huge page); small pages %.2f us each, %.2f ms for 2 MiB\n",
      static_cast<long>(fast), hugeMs.size(), Median(hugeMs), smallUs, smallUs * 512 / 1e3);
}

void LargeDocument() {
  const int32_t side = 30000;
  const std::string path = bench::DocumentPath("fresh", "large");
  std::printf("\nGenerating a %d x %d RGB PackBits document...\n", side, side);
  if (!bench::WriteLargeRgbPackBits(path, side)) {
    std::printf("  cannot write %s\n", path.c_str());
    return;
  }
  const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
  const Process p = Run(kRender, {"--no-output", path});
  std::remove(path.c_str());
  const double planes = 3.0 * side * side;
  std::printf("  file %.1f MiB; whole planes would be %.2f GiB\n", fileBytes / kMiB,
              planes / (kMiB * 1024));
  std::printf("  zelbrin-render --no-output, no --size: %s in %.0f ms, peak memory %.2f GiB\n",
              p.ok ? "opened" : "FAILED", p.ms, p.peakBytes / (kMiB * 1024));
  if (!p.ok) std::printf("  %s", p.out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bench::StartLauncher();
  bench::FreshOptions options;
  if (!bench::ParseFreshOptions(argc, argv, "zelbrin-fresh-bench", options)) return 2;
  const int rounds = options.rounds;
  const bool large = options.large;
  const bool havePeer = !kPeer.empty() && ::access(kPeer.c_str(), X_OK) == 0;
  if (kPeer.empty()) {
    std::printf(
        "The peer zelbrin-peer-qt5 was not built: Qt 5's development files (qtbase5-dev) were "
        "not found when the project was configured. ./build.sh installs them with "
        "kimageformat-plugins; the figures below are Zelbrin's alone.\n");
  } else if (!havePeer) {
    std::printf(
        "The peer %s is missing: build the bench target again. The figures below are "
        "Zelbrin's alone.\n",
        kPeer.c_str());
  }
  std::printf("Generating documents...\n");
  std::vector<Case> storage(5);
  storage[0].key = "a";
  storage[0].doc = bench::RgbRaw(4096, 4096);
  storage[1].key = "b";
  storage[1].doc = bench::RgbPackBits(4096, 4096);
  storage[2].key = "c";
  storage[2].doc = bench::GrayPackBits(8192, 8192);
  storage[3].key = "d";
  storage[3].doc = bench::IndexedPackBits(4096, 4096);
  storage[4].key = "e";
  storage[4].doc = bench::LayeredRgb(2048, 2048);
  std::vector<Case*> cases;
  for (Case& c : storage) {
    c.path = bench::WriteDocument("fresh", c.key, c.doc.bytes);
    c.doc.bytes.clear();
    c.doc.bytes.shrink_to_fit();
    c.doc.planes.clear();
    cases.push_back(&c);
  }

  for (Case* c : cases) {
    OursInProcess(*c, rounds);
    if (havePeer) PeerInProcess(*c, rounds);
    if (!c->peerFailure.empty()) {
      std::printf("The peer cannot read (%s): %s(is kimageformat-plugins installed?)\n",
                  c->key.c_str(), c->peerFailure.c_str());
    }
  }

  std::printf("Running %d rounds of fresh processes...\n", rounds);
  for (int round = 0; round < rounds; ++round) {
    for (Case* c : cases) {
      const bool peerFirst = round % 2 == 1;
      for (int turn = 0; turn < 2; ++turn) {
        const bool peerTurn = (turn == 0) == peerFirst;
        if (peerTurn) {
          if (!havePeer || !c->peerFailure.empty()) continue;
          const Process p = Run(kPeer, {c->path});
          if (!p.ok) continue;
          c->peerMs.push_back(p.ms);
          c->peerPeakBytes = std::max(c->peerPeakBytes, p.peakBytes);
        } else {
          const Process p = Run(kRender, {"--no-output", c->path});
          if (!p.ok) {
            std::printf("zelbrin-render failed on (%s): %s", c->key.c_str(), p.out.c_str());
            continue;
          }
          c->oursMs.push_back(p.ms);
          c->oursPeakBytes = std::max(c->oursPeakBytes, p.peakBytes);
        }
      }
    }
  }
  PrintTables(cases, rounds);
  FreshMemory();
  for (const Case* c : cases)
    std::remove(c->path.c_str());
  if (large) LargeDocument();
  return 0;
}
