// The renderer as a user on a machine with little memory meets it: under an address-space limit
// (prlimit --as), a decode that cannot have the memory for its planes or its surface ends with the
// out-of-memory message and exit status 1, writes what was painted, and is never ended by a
// signal. AddressSanitizer reserves a large address space of its own, so under it the documents
// are decoded without a limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "canvas/PageMemory.h"
#include "tests/support/Png.h"
#include "tests/support/Process.h"
#include "tests/support/PsdBuilder.h"
#include "tests/support/System.h"
#include "tests/support/TestTarget.h"

namespace {

using psdtest::Bytes;
using psdtest::Document;

constexpr int64_t kMiB = int64_t{1} << 20;
const std::string kOutOfMemory =
    "\nThe image is too large to be shown: it needs more memory than the computer can give.\n";

Bytes Composite(uint32_t side) {
  Document doc;
  doc.columns = side;
  doc.rows = side;
  doc.compression = 1;
  for (uint32_t k = 0; k < 3; ++k) {
    doc.planes.push_back(psdtest::MakePlane(side, side, [k](size_t x, size_t y) {
      return static_cast<uint8_t>((x / 16 + y / 16) * (k + 1));
    }));
  }
  return doc.Build();
}

// Three layers of side x side next to each other, so that each needs tiles of its own.
Bytes ThreeLayers(uint32_t side) {
  Document doc;
  doc.columns = 3 * side;
  doc.rows = side;
  doc.layerSection = true;
  doc.composite = false;
  for (uint32_t i = 0; i < 3; ++i) {
    psdtest::Layer layer;
    layer.bottom = side;
    layer.left = int64_t{side} * i;
    layer.right = int64_t{side} * (i + 1);
    for (uint32_t k = 0; k < 3; ++k) {
      psdtest::Channel channel;
      channel.compression = 1;
      channel.pixels = psdtest::Filled(size_t{side} * side, static_cast<uint8_t>(60 * i + k));
      layer.channels.push_back(channel);
    }
    doc.layers.push_back(layer);
  }
  return doc.Build();
}

psdtest::RunResult Render(const std::vector<std::string>& options, const std::string& input,
                          const std::string& output, int64_t limit) {
  std::vector<std::string> args = options;
  args.push_back(input);
  args.push_back(output);
  if (limit == 0) return psdtest::RunProgram(ZELBRIN_RENDER, args);
  args.insert(args.begin(), {"--as=" + std::to_string(limit), ZELBRIN_RENDER});
  return psdtest::RunProgram("/usr/bin/prlimit", args);
}

// The smallest limit, to a MiB, under which the renderer decodes a tiny document with the same
// options: what the program needs before any picture.
int64_t BaseLimit(const std::vector<std::string>& options, const std::string& output) {
  const psdtest::TempFile tiny(Composite(8));
  int64_t low = 1 * kMiB, high = 1024 * kMiB;
  while (high - low > kMiB) {
    const int64_t middle = (low + high) / 2;
    (Render(options, tiny.path(), output, middle).status == 0 ? high : low) = middle;
  }
  return high;
}

TEST(OutOfMemoryTest, TooLittleMemoryForPlanesOrSurfaceIsAMessageNeverASignal) {
  const Bytes composite = Composite(4096);
  const Bytes layers = ThreeLayers(2048);
  const struct {
    std::string name;
    const Bytes& bytes;
    std::vector<std::string> options;
    int64_t need;  // planes and surface together, about
  } cases[] = {
      {"composite on a fixed surface", composite, {"--size", "4096x4096"}, 112 * kMiB},
      {"composite on the growing surface", composite, {}, 112 * kMiB},
      {"three layers on the growing surface", layers, {}, 60 * kMiB},
  };
  const std::string output = (std::filesystem::temp_directory_path() /
                              ("zelbrin-oom-" + std::to_string(psdtest::ProcessId()) + ".png"))
                                 .string();
  std::optional<int64_t> fixedBase, growingBase;
  for (const auto& c : cases) {
    const psdtest::TempFile input(c.bytes);
    if (canvas::PageMemory::kExact) {
      const psdtest::RunResult whole = Render(c.options, input.path(), output, 0);
      EXPECT_EQ(whole.status, 0) << c.name << ": " << whole.err;
      continue;
    }
    std::optional<int64_t>& known = c.options.empty() ? growingBase : fixedBase;
    if (!known) known = BaseLimit(c.options, output);
    const int64_t base = *known;
    // From an eighth of what the picture needs to all of it and some: every run either decodes
    // whole or ends with the message, and writes its picture.
    int messages = 0;
    for (const int eighths : {1, 2, 3, 5, 7, 10}) {
      const int64_t limit = base + c.need * eighths / 8;
      std::remove(output.c_str());
      const psdtest::RunResult result = Render(c.options, input.path(), output, limit);
      const std::string at = c.name + ", limit " + std::to_string(limit / kMiB) + " MiB";
      psdtest::Picture picture;
      EXPECT_TRUE(psdtest::ReadPng(output, picture)) << at;
      if (result.status == 1) {
        ++messages;
        EXPECT_EQ(result.err, "There was an error reading the file: " + input.path() + kOutOfMemory)
            << at;
        EXPECT_LT(eighths, 9) << at << ": all the memory the picture needs, and still refused";
      } else {
        EXPECT_EQ(result.status, 0) << at << ": " << result.err;
        EXPECT_EQ(result.err, "") << at;
        EXPECT_GE(eighths, 4) << at << ": too little memory, and yet no message";
      }
    }
    EXPECT_GE(messages, 3) << c.name;
  }
  std::remove(output.c_str());
}

}  // namespace
