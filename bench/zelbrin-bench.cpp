// zelbrin-bench: how fast DecodePsd paints generated documents onto the viewer's surface, beside
// stb_image decoding the same bytes and beside two memory limits: a plain copy of the planes'
// bytes and their interleave into 32-bit pixels. Every figure is megapixels per second from the
// start of a decode to its return; a summary table with the ratios follows the runs.
//
//   zelbrin-bench [Google Benchmark flags, e.g. --benchmark_filter=b_]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/StbDecode.h"
#ifdef ZELBRIN_BENCH_WINDOW
#include "bench/WindowBench.h"
#endif
#include "psd/DecodePsd.h"
#include "psd/Limits.h"
#include "psd/Planes.h"
#include "psd/UnpackRows.h"
#include "tools/RenderTarget.h"

namespace {

using Clock = std::chrono::steady_clock;

// A generated document written to a file, which stays in the page cache while the benchmark runs.
struct Case {
  std::string key;  // a, b, ...
  bench::BenchDocument doc;
  std::string path;
  // The viewer's decoder and growing surface, kept from one decode to the next as the window keeps
  // its image.
  psd::Decoder decoder;
  std::unique_ptr<tools::RenderTarget> target;
  bool warm = false;
};

std::vector<std::unique_ptr<Case>>& Cases() {
  static std::vector<std::unique_ptr<Case>> cases;
  return cases;
}

Case& AddCase(const std::string& key, bench::BenchDocument doc) {
  auto c = std::make_unique<Case>();
  c->key = key;
  c->doc = std::move(doc);
  c->path = bench::WriteDocument("bench", key, c->doc.bytes);
  c->target = std::make_unique<tools::RenderTarget>(
      tools::RenderTarget::ViewerSurface(canvas::Rgb(0xAB, 0xAB, 0xAB)));
  Cases().push_back(std::move(c));
  return *Cases().back();
}

void SetPixels(benchmark::State& state, int64_t pixels) {
  state.counters["pixels"] = static_cast<double>(pixels);
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void Decode(benchmark::State& state, Case* c, psd::PlaneReading reading) {
  tools::RenderTarget& target = *c->target;
  if (!c->warm) {
    // The window's image has been painted before: the first decode maps its pages, untimed.
    c->decoder.Decode(c->path, target);
    c->warm = true;
  }
  for (auto _ : state) {
    target.surface.Clear();  // the window clears its image before each decode
    const auto start = Clock::now();
    c->decoder.Decode(c->path, target, psd::DecodeOptions{reading});
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (target.message) {
      state.SkipWithError(target.message->text.c_str());
      break;
    }
  }
  SetPixels(state, c->doc.pixels);
}

void Ours(benchmark::State& state, Case* c) {
  Decode(state, c, psd::PlaneReading::Bands);
}

// The same with every plane read whole before the picture is painted: what the bands cost or save.
void WholePlanes(benchmark::State& state, Case* c) {
  Decode(state, c, psd::PlaneReading::WholePlanes);
}

void Stb(benchmark::State& state, Case* c) {
  uint32_t checksum = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int64_t pixels = bench::StbDecodeRgba(c->doc.bytes.data(), c->doc.bytes.size(), checksum);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (pixels != c->doc.pixels) {
      state.SkipWithError("stb_image refused the document");
      break;
    }
  }
  benchmark::DoNotOptimize(checksum);
  SetPixels(state, c->doc.pixels);
}

// The planes' bytes copied into a buffer that stays mapped: what reading them costs at best.
void CopyLimit(benchmark::State& state, Case* c) {
  std::vector<uint8_t> out;
  for (const auto& p : c->doc.planes)
    out.insert(out.end(), p.begin(), p.end());
  for (auto _ : state) {
    const auto start = Clock::now();
    uint8_t* to = out.data();
    for (const auto& p : c->doc.planes) {
      std::memcpy(to, p.data(), p.size());
      to += p.size();
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  SetPixels(state, c->doc.pixels);
}

// Red, green and blue planes interleaved into 32-bit pixels of a flat buffer that stays mapped:
// what painting them costs at best.
void InterleaveLimit(benchmark::State& state, Case* c) {
  const size_t n = static_cast<size_t>(c->doc.pixels);
  std::vector<uint32_t> out(n, 0);
  const uint8_t* red = c->doc.planes[0].data();
  const uint8_t* green = c->doc.planes[1].data();
  const uint8_t* blue = c->doc.planes[2].data();
  for (auto _ : state) {
    const auto start = Clock::now();
    uint32_t* to = out.data();
    for (size_t i = 0; i < n; ++i) {
      to[i] = red[i] | uint32_t{green[i]} << 8 | uint32_t{blue[i]} << 16 | 0xFF000000u;
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  SetPixels(state, c->doc.pixels);
}

// The first pass of painting a flat PackBits document in bands on its own: where each band's rows
// begin, found from the row byte-count table and the run headers (FindRows), over every row of the
// composite. With the table's first entry one byte off, the check stops at the first row and
// every row is walked one run after the other: what finding the rows costs without the table.
void FindRowsOf(benchmark::State& state, Case* c, bool tableAgrees) {
  psdtest::Bytes bytes = c->doc.bytes;
  // The table follows the header, the three sections' lengths and the compression field.
  auto length = [&](size_t at) {
    return size_t{bytes[at]} << 24 | size_t{bytes[at + 1]} << 16 | size_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
  };
  size_t table = 26;
  table += 4 + length(table);  // colour-mode data
  table += 4 + length(table);  // image resources
  table += 4 + length(table) + 2;
  if (!tableAgrees) ++bytes[table + 1];
  const std::string path =
      bench::WriteDocument("bench", c->key + (tableAgrees ? "-table" : "-walk"), bytes);
  const int64_t rows = int64_t{c->doc.height} * static_cast<int64_t>(c->doc.planes.size());
  const int32_t bandRows =
      psd::BandRows(c->doc.width, static_cast<int>(c->doc.planes.size()), c->doc.height);
  std::vector<uint8_t> window(psd::kBandWindowBytes);
  std::vector<int64_t> starts;
  tools::RenderTarget target(canvas::Surface::Fixed(1, 1, 0));
  psd::TargetCalls calls(target);
  for (auto _ : state) {
    psd::Status status;
    psd::Document doc(status);
    doc.Open(path);
    doc.Skip(static_cast<int64_t>(table));
    const auto start = Clock::now();
    const psd::FoundRows found = psd::FindRows(doc, calls, c->doc.width, rows, c->doc.height,
                                               bandRows, window.data(), starts);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (found.filled != rows * c->doc.width) {
      state.SkipWithError("the rows were not found");
      break;
    }
  }
  std::remove(path.c_str());
  SetPixels(state, c->doc.pixels);
}

void FindRowsByTable(benchmark::State& state, Case* c) {
  FindRowsOf(state, c, true);
}

void FindRowsOneWalk(benchmark::State& state, Case* c) {
  FindRowsOf(state, c, false);
}

void Register(const std::string& name, void (*fn)(benchmark::State&, Case*), Case& c) {
  benchmark::RegisterBenchmark(name.c_str(), fn, &c)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// Keeps the median (or the only) megapixels per second of every benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      const auto it = run.counters.find("MP/s");
      if (it != run.counters.end()) rates[run.run_name.function_name] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

void PrintSummary(const std::map<std::string, double>& rates) {
  auto rate = [&](const std::string& name) {
    const auto it = rates.find(name);
    return it == rates.end() ? 0.0 : it->second;
  };
  std::printf("\nSummary (median MP/s; ratios from this run)\n");
  std::printf("%-22s %10s %10s %9s %12s %12s  %s\n", "document", "ours", "stb_image", "ours/stb",
              "interleave", "ours/limit", "target");
  struct Row {
    std::string key;
    std::string target;
  };
  const Row rows[] = {{"a", "ours/stb >= 5"},
                      {"b", "ours/stb >= 3.5"},
                      {"c", ">= 350 MP/s"},
                      {"d", ""},
                      {"e", ">= 200 MP/s"}};
  for (const Row& row : rows) {
    const Case* found = nullptr;
    for (const auto& c : Cases())
      if (c->key == row.key) found = c.get();
    if (found == nullptr) continue;
    const double ours = rate(row.key + "/ours");
    if (ours == 0) continue;
    const double stb = rate(row.key + "/stb_image");
    const double limit = rate("ab/interleave_limit");
    char stbText[32] = "-", ratioText[32] = "-", limitText[32] = "-", limitRatio[32] = "-";
    if (stb > 0) {
      std::snprintf(stbText, sizeof stbText, "%.0f", stb);
      std::snprintf(ratioText, sizeof ratioText, "%.2f", ours / stb);
    }
    if (limit > 0 && (row.key == "a" || row.key == "b")) {
      std::snprintf(limitText, sizeof limitText, "%.0f", limit);
      std::snprintf(limitRatio, sizeof limitRatio, "%.2f", ours / limit);
    }
    std::printf("%-22s %10.0f %10s %9s %12s %12s  %s\n", found->doc.name.c_str(), ours, stbText,
                ratioText, limitText, limitRatio, row.target.c_str());
  }
  if (rate("b/window") > 0 && rate("b/ours") > 0) {
    std::printf("%-22s %10.0f   window time / renderer time %.2f  (target <= 1.5)\n",
                "b: through the window", rate("b/window"), rate("b/ours") / rate("b/window"));
  }
  if (rate("ab/copy_limit") > 0) {
    std::printf("%-22s %10.0f\n", "planes copy limit", rate("ab/copy_limit"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Five repetitions, medians only, unless the command line says otherwise.
  std::vector<char*> args = {argv[0]};
  char repetitions[] = "--benchmark_repetitions=5";
  char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  args.push_back(repetitions);
  args.push_back(aggregatesOnly);
  for (int i = 1; i < argc; ++i)
    args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  std::printf("Generating documents...\n");
  Case& a = AddCase("a", bench::RgbRaw(4096, 4096));
  Case& b = AddCase("b", bench::RgbPackBits(4096, 4096));
  Case& c = AddCase("c", bench::GrayPackBits(8192, 8192));
  Case& d = AddCase("d", bench::IndexedPackBits(4096, 4096));
  Case& e = AddCase("e", bench::LayeredRgb(2048, 2048));
  for (const Case* k : {&b, &c, &d, &e}) {
    std::printf("  %-20s %8.1f MiB, compression ratio %.2f\n", k->doc.name.c_str(),
                static_cast<double>(k->doc.bytes.size()) / (1 << 20), k->doc.compressionRatio);
  }
  std::printf("  %-20s %.1f M layer pixels\n", e.doc.name.c_str(),
              static_cast<double>(e.doc.pixels) / 1e6);

  Register("a/ours", Ours, a);
  Register("a/stb_image", Stb, a);
  Register("b/ours", Ours, b);
  Register("b/whole_planes", WholePlanes, b);
  Register("b/find_rows", FindRowsByTable, b);
  Register("b/find_rows_one_walk", FindRowsOneWalk, b);
  Register("b/stb_image", Stb, b);
  Register("ab/copy_limit", CopyLimit, a);
  Register("ab/interleave_limit", InterleaveLimit, a);
  Register("c/ours", Ours, c);
  Register("c/whole_planes", WholePlanes, c);
  Register("d/ours", Ours, d);
  Register("e/ours", Ours, e);
  Register("e/whole_planes", WholePlanes, e);
#ifdef ZELBRIN_BENCH_WINDOW
  // Poster-sized documents for the window's zooms, written straight to files: the photo-like
  // picture of (b), and flat bands, which the decoder paints at nearly the speed of a copy, so
  // that what the reduced copy adds per pixel weighs the most there.
  const std::string large = bench::DocumentPath("bench", "large");
  const std::string flat = bench::DocumentPath("bench", "flat");
  const bool haveLarge = bench::WriteLargePhotoPackBits(large, 16000, 12000);
  const bool haveFlat = bench::WriteLargeRgbPackBits(flat, 16000, 12000);
  bench::RegisterWindowBenchmarks("b", b.path, b.doc.pixels);
  if (haveLarge) bench::RegisterWindowBenchmarks("16000x12000", large, int64_t{16000} * 12000);
  if (haveFlat) bench::RegisterWindowBenchmarks("16000x12000-flat", flat, int64_t{16000} * 12000);
  bench::RegisterWindowCalls(haveLarge ? large : b.path);
#endif

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter.rates);
#ifdef ZELBRIN_BENCH_WINDOW
  bench::PrintWindowSummary();
  bench::CloseWindow();
  std::remove(large.c_str());
  std::remove(flat.c_str());
#endif
  for (const auto& k : Cases())
    std::remove(k->path.c_str());
  benchmark::Shutdown();
  return 0;
}
