// Prints how long the window takes to decode a document against the renderer's in-memory
// target, for large pictures raw and PackBits. The window is shown, so every refresh repaints.
//
//   zelbrin_window_bench [repeats]     (QT_QPA_PLATFORM picks the display; offscreen without one)
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/Form1.h"
#include "psd/Module1.h"
#include "tests/app/FakeShell.h"
#include "tests/support/TestTarget.h"
#include "tools/RenderTarget.h"

namespace {

psdtest::Bytes Document(uint32_t width, uint32_t height, uint16_t compression) {
  psdtest::Document doc;
  doc.rows = height;
  doc.columns = width;
  doc.compression = compression;
  doc.planes = {
      psdtest::MakePlane(width, height, [](size_t x, size_t y) { return (x / 7 + y) & 0xFF; }),
      psdtest::MakePlane(width, height, [](size_t x, size_t) { return (x / 3) & 0xFF; }),
      psdtest::MakePlane(width, height, [](size_t, size_t y) { return (y / 5) & 0xFF; })};
  return doc.Build();
}

template <typename Work>
double BestSeconds(int repeats, Work work) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

  apptest::FakeShell shell;
  app::Form1 form(shell);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "the window was not exposed\n");

  std::printf("%-26s %10s %10s %7s\n", "document", "renderer", "window", "ratio");
  struct Case {
    const char* name;
    uint32_t width, height;
    uint16_t compression;
  };
  for (const Case c :
       {Case{"4000x3000 RGB raw", 4000, 3000, 0}, Case{"4000x3000 RGB PackBits", 4000, 3000, 1},
        Case{"449x343 RGB raw", 449, 343, 0}}) {
    const psdtest::TempFile file(Document(c.width, c.height, c.compression));
    const double rendered = BestSeconds(repeats, [&] {
      tools::RenderTarget target(
          tools::RenderTarget::ViewerSurface(form.PersistentImage().Background()));
      psd::DecodePsd(file.path(), target);
    });
    const double windowed =
        BestSeconds(repeats, [&] { form.OpenFile(QString::fromStdString(file.path())); });
    std::printf("%-26s %9.1fms %9.1fms %6.2fx\n", c.name, rendered * 1e3, windowed * 1e3,
                windowed / rendered);
  }
  // The two calls the decoder makes on the window every 32 rows, on their own.
  // Each the fastest of many runs, as other programs share the machine.
  const double refresh = BestSeconds(500, [&] { form.Refresh(); });
  const double pump = BestSeconds(500, [&] {
    for (int i = 0; i < 100; ++i)
      form.PumpEvents();
  });
  std::printf("Refresh %.1fus, PumpEvents with nothing waiting %.2fus\n", refresh * 1e6,
              pump / 100 * 1e6);
  return 0;
}
