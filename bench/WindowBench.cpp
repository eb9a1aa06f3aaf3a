#include "bench/WindowBench.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "app/Form1.h"
#include "commands/Shell.h"
#include "commands/Zoom.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// No dialog, no box on the screen: a box would wait for a click. Messages are counted, so that a
// decode that showed one is reported instead of timed.
class QuietShell final : public commands::Shell {
 public:
  std::optional<std::string> ShowOpenDialog(const std::string&,
                                            const std::vector<commands::FilterEntry>&) override {
    return std::nullopt;
  }
  void ShowMessage(const std::string&, const std::string&, commands::BoxIcon) override {
    ++messages;
  }
  void Beep() override {}
  void EndProgram() override {}
  int messages = 0;
};

struct Window {
  int argc = 1;
  char name[16] = "zelbrin-bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> application;
  QuietShell shell;
  std::unique_ptr<app::Form1> form;
  // The milliseconds of every run of each benchmark, for the summary.
  std::map<std::string, std::vector<double>> milliseconds;
  // The picture's and the reduced copy's memory after each document's decode at Fit.
  std::map<std::string, std::pair<size_t, size_t>> memory;
  // Fit in Window over Actual Size, each of a pair of opens one after the other.
  std::map<std::string, std::vector<double>> pairedRatios;
  std::string repaintShown;  // the file whose picture the repaints show
  std::vector<std::string> documents;
};

// The pairs of opens, Actual Size then Fit in Window, of each paired benchmark's run.
constexpr int kPairs = 15;

Window& TheWindow(bool create = false) {
  static Window window;
  if (create && !window.application) {
    // Offscreen unless the caller chose a platform: the benchmark opens no window on a desktop.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    window.application = std::make_unique<QApplication>(window.argc, window.argv);
    window.form = std::make_unique<app::Form1>(window.shell);
    window.form->show();
    for (int i = 0; i < 20; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return window;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Opens the file at the zoom (Actual Size or Fit in Window), timed from the clearing of the image
// to the final refresh.
void TimedOpen(benchmark::State& state, const std::string& name, const QString& fileName,
               int64_t pixels, bool fit) {
  Window& window = TheWindow();
  app::Form1& form = *window.form;
  form.mnuActualSize->trigger();
  if (fit) form.mnuFitInWindow->trigger();
  form.OpenFile(fileName);  // the window's image has been painted before
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    form.OpenFile(fileName);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    if (window.shell.messages != 0) {
      state.SkipWithError("the window showed a message");
      break;
    }
  }
  window.milliseconds[name].push_back(total * 1e3 / static_cast<double>(state.iterations()));
  if (fit) {
    window.memory[name] = {form.PersistentImage().TileBytes(), form.Viewer().Reduced().Bytes()};
  }
  form.mnuActualSize->trigger();
  state.counters["pixels"] = static_cast<double>(pixels);
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// Opens the file at Actual Size and then at Fit in Window, again and again, each timed as
// TimedOpen times it: the ratio of each pair is taken within a fraction of a second, so that a
// machine whose speed drifts over seconds (a shared one) still gives the ratio the zooms make.
void PairedOpens(benchmark::State& state, const std::string& name, const QString& fileName) {
  Window& window = TheWindow();
  app::Form1& form = *window.form;
  auto timedOpen = [&] {
    const auto start = Clock::now();
    form.OpenFile(fileName);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  form.mnuActualSize->trigger();
  form.OpenFile(fileName);  // the window's image has been painted before
  std::vector<double>& ratios = window.pairedRatios[name];
  for (auto _ : state) {
    form.mnuActualSize->trigger();
    const double actual = timedOpen();
    form.mnuFitInWindow->trigger();
    const double fit = timedOpen();
    state.SetIterationTime(actual + fit);
    ratios.push_back(fit / actual);
    if (window.shell.messages != 0) {
      state.SkipWithError("the window showed a message");
      break;
    }
  }
  form.mnuActualSize->trigger();
  state.counters["fit/actual"] = Median(ratios);
}

std::string ZoomName(commands::Zoom zoom) {
  return std::to_string(zoom.up) + "/" + std::to_string(zoom.down);
}

}  // namespace

void RegisterWindowBenchmarks(const std::string& key, const std::string& path, int64_t pixels) {
  TheWindow(true).documents.push_back(key);
  const QString fileName = QFile::decodeName(QByteArray::fromStdString(path));
  for (const bool fit : {false, true}) {
    const std::string name = key + (fit ? "/window_fit" : "/window");
    benchmark::RegisterBenchmark(name.c_str(),
                                 [name, fileName, pixels, fit](benchmark::State& state) {
                                   TimedOpen(state, name, fileName, pixels, fit);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  const std::string paired = key + "/window_paired";
  benchmark::RegisterBenchmark(
      paired.c_str(),
      [paired, fileName](benchmark::State& state) { PairedOpens(state, paired, fileName); })
      ->UseManualTime()
      ->Iterations(kPairs)
      ->Unit(benchmark::kMillisecond);
}

void RegisterWindowCalls(const std::string& repaintPath) {
  Window& window = TheWindow(true);
  window.repaintShown = repaintPath;
  benchmark::RegisterBenchmark("window/Refresh", [&window](benchmark::State& state) {
    for (auto _ : state)
      window.form->Target().Refresh();
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("window/PumpEvents", [&window](benchmark::State& state) {
    for (auto _ : state)
      window.form->Target().PumpEvents();
  })->Unit(benchmark::kNanosecond);

  for (const commands::Zoom zoom : commands::kZoomLadder) {
    const std::string name =
        "window/repaint_" + std::to_string(zoom.up) + "_" + std::to_string(zoom.down);
    benchmark::RegisterBenchmark(name.c_str(), [&window, zoom, name](benchmark::State& state) {
      app::Form1& form = *window.form;
      if (form.PersistentImage().Width() < 1000) {
        form.OpenFile(QFile::decodeName(QByteArray::fromStdString(window.repaintShown)));
      }
      // The zoom chosen, then the view scrolled to the middle of the picture.
      form.mnuActualSize->trigger();
      while (form.Viewer().CurrentZoom() < zoom)
        form.mnuZoomIn->trigger();
      while (form.Viewer().CurrentZoom() > zoom)
        form.mnuZoomOut->trigger();
      QScrollBar* across = form.ScrollArea()->horizontalScrollBar();
      QScrollBar* down = form.ScrollArea()->verticalScrollBar();
      across->setValue(across->maximum() / 2);
      down->setValue(down->maximum() / 2);
      QCoreApplication::processEvents();
      double total = 0;
      for (auto _ : state) {
        const auto start = Clock::now();
        form.Repaint(form.VisibleArea());
        total += std::chrono::duration<double>(Clock::now() - start).count();
      }
      window.milliseconds[ZoomName(zoom)].push_back(total * 1e3 /
                                                    static_cast<double>(state.iterations()));
      form.mnuActualSize->trigger();
    })->Unit(benchmark::kMillisecond);
  }
}

void PrintWindowSummary() {
  Window& window = TheWindow();
  std::printf("\nThe window (median ms)\n");
  std::printf("%-17s %12s %14s %8s %8s %16s  %s\n", "document", "Actual Size", "Fit in Window",
              "ratio", "paired", "view memory", "targets (paired)");
  for (const std::string& key : window.documents) {
    const double actual = Median(window.milliseconds[key + "/window"]);
    const double fit = Median(window.milliseconds[key + "/window_fit"]);
    if (actual <= 0 || fit <= 0) continue;
    const auto [picture, reduced] = window.memory[key + "/window_fit"];
    std::printf("%-17s %12.1f %14.1f %8.2f %8.2f %9.1f MiB 1/%-4.0f  ratio <= 1.2, memory <= 1/8\n",
                key.c_str(), actual, fit, fit / actual,
                Median(window.pairedRatios[key + "/window_paired"]),
                static_cast<double>(reduced) / (1 << 20),
                reduced > 0 ? static_cast<double>(picture) / static_cast<double>(reduced) : 0.0);
  }
  std::printf(
      "(ratio: of the medians above; paired: the median of Fit over Actual Size in pairs of opens\n"
      " one after the other, which a machine whose speed drifts over seconds leaves as it is)\n");
  double slowest = 0;
  std::string slowestZoom;
  std::printf("repaint of the whole client area:");
  for (const commands::Zoom zoom : commands::kZoomLadder) {
    const double ms = Median(window.milliseconds[ZoomName(zoom)]);
    std::printf(" %s %.2f", ZoomName(zoom).c_str(), ms);
    if (ms > slowest) {
      slowest = ms;
      slowestZoom = ZoomName(zoom);
    }
  }
  std::printf("\nslowest repaint %.2f ms at %s (target <= 5)\n", slowest, slowestZoom.c_str());
}

void CloseWindow() {
  Window& window = TheWindow();
  window.form.reset();
  window.application.reset();
}

}  // namespace bench
