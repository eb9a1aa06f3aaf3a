#include "bench/WindowBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/Form1.h"
#include "commands/Shell.h"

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
};

Window& TheWindow(bool create = false) {
  static Window window;
  if (create && !window.application) {
    window.application = std::make_unique<QApplication>(window.argc, window.argv);
    window.form = std::make_unique<app::Form1>(window.shell);
    window.form->show();
    for (int i = 0; i < 20; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return window;
}

}  // namespace

void RegisterWindowBenchmarks(const std::string& key, const std::string& path, int64_t pixels) {
  // Offscreen unless the caller chose a platform: the benchmark opens no window on a desktop.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Window& window = TheWindow(true);
  const QString fileName = QFile::decodeName(QByteArray::fromStdString(path));

  benchmark::RegisterBenchmark(
      (key + "/window").c_str(),
      [&window, fileName, pixels](benchmark::State& state) {
        window.form->OpenFile(fileName);  // the window's image has been painted before
        for (auto _ : state) {
          const auto start = Clock::now();
          window.form->OpenFile(fileName);
          state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
          if (window.shell.messages != 0) {
            state.SkipWithError("the window showed a message");
            break;
          }
        }
        state.counters["pixels"] = static_cast<double>(pixels);
        state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
      })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("window/Refresh", [&window](benchmark::State& state) {
    for (auto _ : state)
      window.form->Target().Refresh();
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("window/PumpEvents", [&window](benchmark::State& state) {
    for (auto _ : state)
      window.form->Target().PumpEvents();
  })->Unit(benchmark::kNanosecond);
}

void CloseWindow() {
  Window& window = TheWindow();
  window.form.reset();
  window.application.reset();
}

}  // namespace bench
