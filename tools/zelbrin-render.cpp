// zelbrin-render: runs the viewer's decoder into an in-memory surface and writes it as a PNG.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/Surface.h"
#include "platform/File.h"
#include "platform/Program.h"
#include "psd/DecodePsd.h"
#include "tools/PngWriter.h"
#include "tools/RenderTarget.h"

namespace {

constexpr int kExitMessage = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutput = 3;

constexpr const char* kUsage =
    "Usage: zelbrin-render [--size WxH] [--background RRGGBB] [--plain-layers] INPUT.psd "
    "OUTPUT.png\n"
    "       zelbrin-render [--size WxH] [--background RRGGBB] [--plain-layers] --no-output "
    "INPUT.psd\n"
    "\n"
    "Decodes INPUT.psd as the Zelbrin viewer paints it and writes the surface as an RGB PNG.\n"
    "\n"
    "  --size WxH             a fixed surface of W x H pixels (1 to 32768 each); pixels that\n"
    "                         fall outside it are dropped. Without it the surface starts at\n"
    "                         449 x 343 and grows right and down to hold what is painted, up\n"
    "                         to 32768 x 32768.\n"
    "  --background RRGGBB    the colour the surface is cleared to (default ABABAB)\n"
    "  --no-output            decode onto the surface and write nothing: what opening the file\n"
    "                         costs a newly started viewer, for timing a whole process\n"
    "  --plain-layers         paint every layer record as stored, in order, in normal mode,\n"
    "                         its channels by position: no masks, hidden layers painted, no\n"
    "                         blend modes or clipping\n"
    "  --help                 print this text\n"
    "\n"
    "Exit status: 0 decoded without a message; 1 the decoder showed a message (on standard\n"
    "error; the PNG is still written when the file ends early); 2 usage error; 3 the PNG could\n"
    "not be written.\n";

struct Options {
  std::optional<std::pair<int32_t, int32_t>> size;
  canvas::ColorRef background = canvas::Rgb(0xAB, 0xAB, 0xAB);
  bool noOutput = false;
  bool plainLayers = false;
  std::string input;
  std::string output;
};

std::optional<int32_t> ParseSide(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > canvas::Surface::kMaxSide) return std::nullopt;
  return value;
}

std::optional<std::pair<int32_t, int32_t>> ParseSize(std::string_view text) {
  const size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const auto width = ParseSide(text.substr(0, cross));
  const auto height = ParseSide(text.substr(cross + 1));
  if (!width || !height) return std::nullopt;
  return std::make_pair(*width, *height);
}

std::optional<canvas::ColorRef> ParseColour(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return canvas::Rgb(value >> 16, (value >> 8) & 0xFF, value & 0xFF);
}

int UsageError(const std::string& why) {
  std::cerr << "zelbrin-render: " << why << "\n" << kUsage;
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8StandardStreams();
  const std::vector<std::string> args = platform::Arguments(argc, argv);
  Options options;
  int positional = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--no-output") {
      options.noOutput = true;
    } else if (arg == "--plain-layers") {
      options.plainLayers = true;
    } else if (arg == "--size" || arg == "--background") {
      if (i + 1 >= args.size()) return UsageError(std::string(arg) + " needs a value");
      const std::string_view value = args[++i];
      if (arg == "--size") {
        options.size = ParseSize(value);
        if (!options.size) return UsageError("--size takes WxH, each from 1 to 32768");
      } else {
        const auto colour = ParseColour(value);
        if (!colour) return UsageError("--background takes six hex digits RRGGBB");
        options.background = *colour;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + std::string(arg));
    } else if (positional == 0) {
      options.input = arg;
      ++positional;
    } else if (positional == 1) {
      options.output = arg;
      ++positional;
    } else {
      return UsageError("too many arguments");
    }
  }
  if (options.noOutput) {
    if (positional != 1) return UsageError("--no-output takes INPUT.psd alone");
  } else if (positional != 2) {
    return UsageError("INPUT.psd and OUTPUT.png are needed");
  }
  if (!options.noOutput && platform::SameFile(options.input, options.output)) {
    return UsageError("OUTPUT.png names the input file; it is never overwritten");
  }

  // The surface's index of tiles is made before the decode; the decode itself reports memory it
  // cannot have as a message.
  std::optional<tools::RenderTarget> made;
  try {
    made.emplace(options.size ? canvas::Surface::Fixed(options.size->first, options.size->second,
                                                       options.background)
                              : tools::RenderTarget::ViewerSurface(options.background));
  } catch (const std::bad_alloc&) {
    std::cerr << "zelbrin-render: not enough memory for the surface\n";
    return kExitMessage;
  }
  tools::RenderTarget& target = *made;
  psd::Decoder decoder;
  psd::DecodeOptions decodeOptions;
  decodeOptions.plainLayers = options.plainLayers;
  decoder.Decode(options.input, target, decodeOptions);

  int status = 0;
  if (target.message) {
    std::cerr << target.message->text << "\n";
    status = kExitMessage;
    if (target.message->kind != psd::MessageKind::Incomplete) return status;
  }
  if (options.noOutput) return status;
  const std::string failure = tools::WritePng(target.surface, options.output);
  if (!failure.empty()) {
    std::cerr << "zelbrin-render: cannot write " << options.output << ": " << failure << "\n";
    return kExitOutput;
  }
  return status;
}
