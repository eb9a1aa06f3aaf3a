// zelbrin-render: runs the viewer's decoder into an in-memory surface and writes it as a PNG.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "canvas/Surface.h"
#include "platform/File.h"
#include "platform/Program.h"
#include "psd/DecodePsd.h"
#include "tools/PngWriter.h"
#include "tools/RenderTarget.h"
#include "tools/Thumbnail.h"

namespace {

// The statuses a document can end with rise with severity, so that ConvertMany can report the
// highest. A usage error ends the program before any document is converted and so does not mix
// with them.
constexpr int kExitMessage = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutput = 3;
constexpr int kMaxJobs = 1024;

// The name that stands for standard input (as INPUT) or standard output (as OUTPUT).
constexpr std::string_view kStandardStream = "-";

// Goes to standard output for --help and to standard error after a usage error. Its sizes and
// default colour are written out by hand, so they must follow Options, kMaxSide and the viewer's
// surface when those change.
constexpr const char* kUsage =
    "Usage: zelbrin-render [--size WxH] [--background RRGGBB] [--plain-layers] INPUT.psd "
    "OUTPUT.png\n"
    "       zelbrin-render [--size WxH] [--background RRGGBB] [--plain-layers] --no-output "
    "INPUT.psd\n"
    "       zelbrin-render [--size WxH] [--background RRGGBB] [--plain-layers] [--jobs N] "
    "--out-dir DIR INPUT.psd...\n"
    "       zelbrin-render [--background RRGGBB] [--plain-layers] --thumbnail SIZE INPUT.psd "
    "OUTPUT.png\n"
    "\n"
    "Decodes INPUT.psd as the Zelbrin viewer paints it and writes the surface as a PNG: 8-bit\n"
    "grayscale when every pixel is gray, a palette when there are at most 256 colours, else RGB.\n"
    "INPUT.psd may be - for standard input, OUTPUT.png - for standard output.\n"
    "\n"
    "  --size WxH             a fixed surface of W x H pixels (1 to 32768 each); pixels that\n"
    "                         fall outside it are dropped. Without it the surface starts at\n"
    "                         449 x 343 and grows right and down to hold what is painted, up\n"
    "                         to 32768 x 32768.\n"
    "  --background RRGGBB    the colour the surface is cleared to (default ABABAB)\n"
    "  --no-output            decode onto the surface and write nothing: what opening the file\n"
    "                         costs a newly started viewer, for timing a whole process\n"
    "  --out-dir DIR          convert every INPUT.psd to DIR/INPUT.png; each message on standard\n"
    "                         error starts with the name of its INPUT.psd\n"
    "  --jobs N               with --out-dir, convert N documents at a time (default: one for\n"
    "                         each processor)\n"
    "  --thumbnail SIZE       write the document's picture (its header's width and height)\n"
    "                         scaled down so that its longer side is at most SIZE pixels (1 to\n"
    "                         32768), each pixel the mean of those it covers; with --out-dir\n"
    "                         too. Nothing is written when the decoder shows a message\n"
    "  --plain-layers         paint every layer record as stored, in order, in normal mode,\n"
    "                         its channels by position: no masks, hidden layers painted, no\n"
    "                         blend modes or clipping\n"
    "  --help                 print this text\n"
    "\n"
    "Exit status: 0 decoded without a message; 1 the decoder showed a message (on standard\n"
    "error; the PNG is still written when the file ends early, a thumbnail never); 2 usage\n"
    "error; 3 the PNG could not be written (nothing is left under its name). With --out-dir, the\n"
    "highest of the documents' statuses.\n";

// Filled by ParseArguments and only read after that, by all converting threads at once. Options
// that exclude each other are stored side by side here; main refuses the combinations.
struct Options {
  std::optional<std::pair<int32_t, int32_t>> size;
  canvas::ColorRef background = canvas::Rgb(0xAB, 0xAB, 0xAB);
  bool noOutput = false;
  std::optional<int32_t> thumbnail;  // the longest side of a thumbnail
  bool plainLayers = false;
  std::optional<std::string> outDir;
  // As --jobs takes 1 or more, main also reads a value above 0 as a sign that --jobs was given.
  int jobs = 0;  // 0: one for each processor
  bool help = false;
  std::vector<std::string> names;  // INPUT.psd and OUTPUT.png, or the inputs
};

// Takes plain decimal digits, no sign or blanks. The limit of five characters is what keeps the
// sum from overflowing: the value is at most 99999 before the range is checked. Leading zeros
// count as characters, so 00012 is 12 but 000012 is refused.
std::optional<int32_t> ParseNumber(std::string_view text, int32_t least, int32_t most) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < least || value > most) return std::nullopt;
  return value;
}

std::optional<std::pair<int32_t, int32_t>> ParseSize(std::string_view text) {
  // The split is at the first x; a second one, as in 640x480x2, lands in the height and is refused
  // there as no digit.
  const size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const auto width = ParseNumber(text.substr(0, cross), 1, canvas::Surface::kMaxSide);
  const auto height = ParseNumber(text.substr(cross + 1), 1, canvas::Surface::kMaxSide);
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
  // FF8000 is read as one number and taken apart again: the top byte is red 255, the middle one
  // green 128, the low one blue 0.
  return canvas::Rgb(value >> 16, (value >> 8) & 0xFF, value & 0xFF);
}

// One option of the command line: its name, whether a value follows it, and what it sets. Set
// returns the usage error, or nothing when the value is good.
struct OptionRule {
  std::string_view name;
  bool takesValue;
  // A plain function pointer, so the lambdas in the table cannot capture anything. The value is
  // empty for an option that takes none; otherwise it is a view into the arguments, and what is
  // kept must be copied out of it.
  std::optional<std::string> (*set)(Options& options, std::string_view value);
};

// ParseArguments looks options up here by exact name. A new option needs its row, a field in
// Options and its lines in kUsage. An option given twice is set twice, so the last value holds.
const OptionRule kOptionRules[] = {
    {"--help", false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
       o.help = true;
       return std::nullopt;
     }},
    {"-h", false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
       o.help = true;
       return std::nullopt;
     }},
    {"--no-output", false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
       o.noOutput = true;
       return std::nullopt;
     }},
    {"--plain-layers", false,
     [](Options& o, std::string_view) -> std::optional<std::string> {
       o.plainLayers = true;
       return std::nullopt;
     }},
    {"--size", true,
     [](Options& o, std::string_view value) -> std::optional<std::string> {
       o.size = ParseSize(value);
       if (!o.size) return "--size takes WxH, each from 1 to 32768";
       return std::nullopt;
     }},
    {"--background", true,
     [](Options& o, std::string_view value) -> std::optional<std::string> {
       const auto colour = ParseColour(value);
       if (!colour) return "--background takes six hex digits RRGGBB";
       o.background = *colour;
       return std::nullopt;
     }},
    {"--out-dir", true,
     [](Options& o, std::string_view value) -> std::optional<std::string> {
       // OutputInFolder looks at the folder's last character, which an empty name does not have.
       if (value.empty()) return "--out-dir takes a folder";
       o.outDir = std::string(value);
       return std::nullopt;
     }},
    {"--thumbnail", true,
     [](Options& o, std::string_view value) -> std::optional<std::string> {
       o.thumbnail = ParseNumber(value, 1, canvas::Surface::kMaxSide);
       if (!o.thumbnail) return "--thumbnail takes a size from 1 to 32768";
       return std::nullopt;
     }},
    {"--jobs", true,
     [](Options& o, std::string_view value) -> std::optional<std::string> {
       const auto jobs = ParseNumber(value, 1, kMaxJobs);
       if (!jobs) return "--jobs takes a number from 1 to 1024";
       o.jobs = *jobs;
       return std::nullopt;
     }},
};

// The options and names, or the usage error.
std::optional<std::string> ParseArguments(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone - and an empty argument are too short to be options, so they count as names. Names
    // and options may be mixed in any order.
    if (arg.size() < 2 || arg[0] != '-') {
      options.names.push_back(args[i]);  // a name, or - for a standard stream
      continue;
    }
    // The whole argument must match, so --size=640x480 is an unknown option: the value has to be
    // the next argument.
    const auto rule = std::find_if(std::begin(kOptionRules), std::end(kOptionRules),
                                   [&](const OptionRule& r) { return r.name == arg; });
    if (rule == std::end(kOptionRules)) return "unknown option " + std::string(arg);
    std::string_view value;
    if (rule->takesValue) {
      if (i + 1 >= args.size()) return std::string(arg) + " needs a value";
      // Moving i on here keeps the value from being read again as a name or an option.
      value = args[++i];
    }
    if (auto error = rule->set(options, value)) return error;
    // Help ends the parsing: what follows it is not checked, while an error before it has already
    // been returned.
    if (options.help) return std::nullopt;
  }
  return std::nullopt;
}

int UsageError(const std::string& why) {
  std::cerr << "zelbrin-render: " << why << "\n" << kUsage;
  return kExitUsage;
}

bool IsStandardStream(const std::string& name) {
  return name == kStandardStream;
}

// DIR/NAME.png for the input DIR2/NAME.EXT.
std::string OutputInFolder(const std::string& folder, const std::string& input) {
#ifdef _WIN32
  const size_t slash = input.find_last_of("/\\");
#else
  const size_t slash = input.find_last_of('/');
#endif
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes: in/a.b.psd becomes a.b.png in the folder. A dot at the very
  // start is part of the name, so .psd becomes .psd.png rather than just .png.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // Needs a folder name that is not empty. Either slash at its end counts as a separator, so that
  // none is doubled.
  const bool separated = folder.back() == '/' || folder.back() == '\\';
  return folder + (separated ? "" : "/") + name + ".png";
}

// One document to convert, and what became of it.
struct Conversion {
  Conversion(std::string in, std::string out) : input(std::move(in)), output(std::move(out)) {}

  std::string input;
  std::string output;  // empty with --no-output
  // An exit status. Convert may set it twice: a failed write replaces the decoder's 1 with 3.
  int status = 0;
  std::string messages;  // lines for standard error
};

// A renderer's decoder, surface and target, kept from one document to the next as the window
// keeps its image; each job has one of its own.
class Converter {
 public:
  // Holds the options by reference, so they must outlive the converter. One converter must not be
  // used by two threads at once, as its documents share the decoder and the target.
  Converter(const Options& options, int pngThreads) : options_(options), pngThreads_(pngThreads) {}

  // Decodes one document onto the kept surface, then writes it, leaving the outcome in the status
  // and messages of c. Failures of the decode and of the write are reported there rather than
  // returned.
  void Convert(Conversion& c) {
    if (options_.thumbnail) return ConvertToThumbnail(c);
    // The target is made with the first document and reused after that. If its memory cannot be
    // had it stays empty, and the next document tries again.
    if (!target_) {
      try {
        target_.emplace(options_.size
                            ? canvas::Surface::Fixed(options_.size->first, options_.size->second,
                                                     options_.background)
                            : tools::RenderTarget::ViewerSurface(options_.background));
      } catch (const std::bad_alloc&) {
        c.messages = "zelbrin-render: not enough memory for the surface\n";
        c.status = kExitMessage;
        return;
      }
    } else {
      // Both must go before the next decode: old pixels would show wherever the new document
      // paints nothing, and an old message would be taken for this document's.
      target_->surface.Clear();
      target_->message.reset();
    }
    tools::RenderTarget& target = *target_;
    psd::DecodeOptions decodeOptions;
    decodeOptions.plainLayers = options_.plainLayers;
    decoder_.Decode(IsStandardStream(c.input) ? platform::StandardInputName() : c.input, target,
                    decodeOptions);
    if (target.message) {
      c.messages = target.message->text + "\n";
      c.status = kExitMessage;
      // Only a document that ends early still has its picture written, with status 1; any other
      // message ends the conversion without a file.
      if (target.message->kind != psd::MessageKind::Incomplete) return;
    }
    if (c.output.empty()) return;
    const std::string failure = Write(target.surface, c.output);
    if (!failure.empty()) {
      // Appended, so that a decoder's message about an incomplete file still comes first.
      c.messages += "zelbrin-render: cannot write " + c.output + ": " + failure + "\n";
      c.status = kExitOutput;
    }
  }

 private:
  // Uses neither target_ nor decoder_, since MakeThumbnail brings its own surface and decoder. No
  // picture means a message and no output file. main refuses --no-output together with
  // --thumbnail, so there is always a picture to be written on success.
  void ConvertToThumbnail(Conversion& c) {
    psd::DecodeOptions decodeOptions;
    decodeOptions.plainLayers = options_.plainLayers;
    const tools::Thumbnail thumbnail = tools::MakeThumbnail(
        IsStandardStream(c.input) ? platform::StandardInputName() : c.input, *options_.thumbnail,
        options_.background, tools::kLayeredBandBytes, decodeOptions);
    if (!thumbnail.picture) {
      c.messages = thumbnail.error + "\n";
      c.status = kExitMessage;
      return;
    }
    const std::string failure = Write(*thumbnail.picture, c.output);
    if (!failure.empty()) {
      c.messages = "zelbrin-render: cannot write " + c.output + ": " + failure + "\n";
      c.status = kExitOutput;
    }
  }

  // Creates the output, writes the PNG and closes it; an empty string means that all three
  // succeeded. Close has a result of its own, so the file counts as written only after it.
  std::string Write(const canvas::Surface& surface, const std::string& output) {
    platform::OutputFile file;
    const bool created =
        IsStandardStream(output) ? file.CreateStandardOutput() : file.Create(output);
    if (!created) return platform::ErrorText(file.LastError());
    const std::string failure = tools::WritePng(surface, file, pngThreads_);
    if (!failure.empty()) {
      // The reason is already held in failure, and discarding keeps a partly written PNG from
      // being left under the output's name.
      file.Discard();
      return failure;
    }
    if (!file.Close()) return platform::ErrorText(file.LastError());
    return {};
  }

  const Options& options_;
  const int pngThreads_;
  psd::Decoder decoder_;
  std::optional<tools::RenderTarget> target_;
};

int Processors() {
  // hardware_concurrency may return 0 when the number is not known; at least 1 keeps the job and
  // thread counts usable.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Every line of the text led by the input's name, so that the messages of many documents tell
// which is which.
std::string Prefixed(const std::string& name, const std::string& text) {
  std::string out;
  size_t start = 0;
  // For x.psd, the text "a\nb\n" becomes "x.psd: a\nx.psd: b\n". A last line without a line break
  // gets one, and an empty text stays empty.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    out += name + ": " + text.substr(start, stop - start) + "\n";
    start = stop + 1;
  }
  return out;
}

// Converts the documents, `jobs` at a time, each job with a converter of its own; every
// document's messages go out together, as soon as it is done.
int ConvertMany(std::vector<Conversion>& conversions, const Options& options) {
  const int processors = Processors();
  // No more jobs than documents, as a further one would find nothing to convert.
  const int jobs = std::min<int>(options.jobs > 0 ? options.jobs : processors,
                                 static_cast<int>(conversions.size()));
  // The processors are shared out among the jobs: 8 processors and 3 jobs give 2 PNG threads each,
  // while 4 processors and 16 jobs would give 0, raised to 1.
  const int pngThreads = std::max(1, processors / std::max(jobs, 1));
  // The next document to take. fetch_add hands each index to one thread alone, so the conversions
  // themselves need no lock; a thread stops at its first index past the end.
  std::atomic<size_t> next{0};
  std::mutex output;
  // Captures the locals by reference, so every helper must be joined before this function returns.
  const auto work = [&] {
    Converter converter(options, pngThreads);
    for (size_t i; (i = next.fetch_add(1)) < conversions.size();) {
      Conversion& c = conversions[i];
      converter.Convert(c);
      if (c.messages.empty()) continue;
      const std::string text = Prefixed(c.input, c.messages);
      // Held for one document's whole text, so that lines of two documents do not mix. Documents
      // appear in the order they finish, not the order they were named.
      std::lock_guard<std::mutex> lock(output);
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    }
  };
  std::vector<std::thread> helpers;
  // Counts from 1 because the calling thread is itself a job; even if no helper starts, it
  // converts everything.
  for (int k = 1; k < jobs; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::exception&) {
      break;  // the jobs that started convert the rest
    }
  }
  work();
  for (std::thread& helper : helpers)
    helper.join();
  // Read only after the joins, when no thread can still be setting a status.
  int status = 0;
  for (const Conversion& c : conversions)
    status = std::max(status, c.status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8StandardStreams();
  platform::ReportFailedWritesAsErrors();
  Options options;
  if (auto error = ParseArguments(platform::Arguments(argc, argv), options)) {
    return UsageError(*error);
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }

  // A thumbnail takes its size from the document's header, and its only result is the file, so
  // neither option has a meaning with it.
  if (options.thumbnail && (options.size || options.noOutput)) {
    return UsageError("--thumbnail takes neither --size nor --no-output");
  }
  std::vector<Conversion> conversions;
  if (options.outDir) {
    if (options.noOutput) return UsageError("--no-output and --out-dir exclude each other");
    if (options.names.empty()) return UsageError("--out-dir needs at least one INPUT.psd");
    // Folders are dropped from the inputs' names, so a/x.psd and b/x.psd would both become x.png
    // and one would replace the other. The whole list is checked before the first conversion, so a
    // usage error leaves nothing written.
    std::set<std::string> outputs;
    for (const std::string& input : options.names) {
      if (IsStandardStream(input)) return UsageError("--out-dir takes files, not -");
      Conversion c(input, OutputInFolder(*options.outDir, input));
      if (!outputs.insert(c.output).second) {
        return UsageError("two inputs would both be written to " + c.output);
      }
      // Happens when an input already has the output's name, as with --out-dir d d/x.png.
      if (platform::SameFile(c.input, c.output)) {
        return UsageError(c.output + " names an input file; it is never overwritten");
      }
      conversions.push_back(std::move(c));
    }
    return ConvertMany(conversions, options);
  }
  if (options.jobs > 0) return UsageError("--jobs goes with --out-dir");
  if (options.noOutput) {
    if (options.names.size() != 1) return UsageError("--no-output takes INPUT.psd alone");
  } else if (options.names.size() != 2) {
    return UsageError("INPUT.psd and OUTPUT.png are needed");
  }
  // The count of names has been checked above, so names[1] exists whenever it is read. An empty
  // output tells Convert to write nothing.
  Conversion c(options.names[0], options.noOutput ? std::string() : options.names[1]);
  // A standard stream is no file name to compare, so the check is made only when both are files.
  if (!options.noOutput && !IsStandardStream(c.input) && !IsStandardStream(c.output) &&
      platform::SameFile(c.input, c.output)) {
    return UsageError("OUTPUT.png names the input file; it is never overwritten");
  }
  // With a single document there are no other jobs to share with, so the PNG may use a thread for
  // every processor.
  Converter(options, Processors()).Convert(c);
  // Printed without the input's name, since just one document was given.
  std::cerr << c.messages;
  return c.status;
}
