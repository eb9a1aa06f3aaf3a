// The renderer on streams, through a POSIX shell: a document from a pipe (as -, as /dev/stdin),
// from a process substitution and from a named pipe decodes as the same bytes in a file do; the
// PNG goes to standard output with -; a write that fails midway (a closed pipe, a full disk, the
// file size limit) ends with status 3 and the system's reason, and leaves no file behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/System.h"
#include "tests/support/TestTarget.h"

namespace {

using psdtest::Bytes;
using psdtest::RunProgram;
using psdtest::TempFile;

const std::string kRender = ZELBRIN_RENDER;

// Single quotes for the shell.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

psdtest::RunResult Shell(const std::string& script) {
  return RunProgram("/bin/bash", {"-c", script});
}

// An RGB picture whose PNG is larger than a pipe holds (64 KiB), so that a writer into a pipe
// that nobody reads meets its closing.
Bytes Picture() {
  psdtest::Document doc;
  doc.columns = 256;
  doc.rows = 256;
  for (uint32_t k = 0; k < 3; ++k)
    doc.planes.push_back(psdtest::MakePlane(256, 256, [k](size_t x, size_t y) {
      uint32_t h = static_cast<uint32_t>(x * 256 + y) * 0x9E3779B1u ^ (k + 1) * 0x85EBCA77u;
      h ^= h >> 15;
      h *= 0x2C1B3C6Du;
      return static_cast<uint8_t>(h >> 13);
    }));
  return doc.Build();
}

struct Folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("zelbrin-streams-" + std::to_string(psdtest::ProcessId()));
  Folder() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST(RenderStreamsTest, EveryKindOfStreamDecodesAsTheFileDoes) {
  Bytes cut = Picture();
  cut.resize(cut.size() - 1000);
  for (const Bytes& bytes : {Picture(), cut}) {
    TempFile file(bytes);
    Folder folder;
    const std::string in = Quoted(file.path());
    const std::string render = Quoted(kRender);
    const auto reference = RunProgram(kRender, {file.path(), folder / "file.png"});
    const Bytes png = psdtest::FileBytes(folder / "file.png");
    ASSERT_FALSE(png.empty());
    const struct {
      std::string name;  // the input's name in the message
      std::string script;
    } streams[] = {
        {"/dev/stdin", "cat " + in + " | " + render + " - out.png"},
        {"/dev/stdin", "cat " + in + " | " + render + " /dev/stdin out.png"},
        {"/dev/stdin", render + " - out.png < " + in},
        {"", render + " <(cat " + in + ") out.png"},
        {"fifo", "mkfifo fifo && { cat " + in + " > fifo & } && " + render + " fifo out.png"},
        {"", render + " " + in + " - > out.png"},
        {"/dev/stdin", "cat " + in + " | " + render + " - - > out.png"},
    };
    for (const auto& s : streams) {
      std::filesystem::remove(folder / "out.png");
      std::filesystem::remove(folder / "fifo");
      const auto result = Shell("cd " + Quoted(folder.path.string()) + " && " + s.script);
      EXPECT_EQ(result.status, reference.status) << s.script << "\n" << result.err;
      EXPECT_EQ(result.out, "") << s.script;
      EXPECT_EQ(psdtest::FileBytes(folder / "out.png"), png) << s.script;
      if (reference.status != 0 && !s.name.empty()) {
        std::string message = reference.err;
        message.replace(message.find(file.path()), file.path().size(), s.name);
        EXPECT_EQ(result.err, message) << s.script;
      }
    }
  }
}

TEST(RenderStreamsTest, AWriteThatFailsMidwayLeavesNoFileAndExitsWithThree) {
  TempFile file(Picture());
  Folder folder;
  const std::string in = Quoted(file.path());
  const std::string render = Quoted(kRender);
  const std::string out = folder / "out.png";
  // The renderer starts with SIGPIPE and SIGXFSZ as the system sets them (ending the program),
  // whatever this test program was given: dispositions pass to the programs it starts.
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGXFSZ, SIG_DFL);
  const struct {
    std::string script;
    std::string message;
  } cases[] = {
      {render + " " + in + " - | true; exit ${PIPESTATUS[0]}",
       "zelbrin-render: cannot write -: Broken pipe\n"},
      {"ulimit -f 20 && exec " + render + " " + in + " " + Quoted(out),
       "zelbrin-render: cannot write " + out + ": File too large\n"},
      {"exec " + render + " " + in + " /dev/full",
       "zelbrin-render: cannot write /dev/full: No space left on device\n"},
  };
  for (const auto& c : cases) {
    const auto result = Shell(c.script);
    EXPECT_EQ(result.status, 3) << c.script;
    EXPECT_EQ(result.err, c.message) << c.script;
    EXPECT_TRUE(folder.Files().empty()) << c.script;
  }

  // A picture already under the name stays as it was.
  const Bytes before = {1, 2, 3};
  {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(before.data(), 1, before.size(), f);
    std::fclose(f);
  }
  const auto result = Shell("ulimit -f 20 && exec " + render + " " + in + " " + Quoted(out));
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_EQ(psdtest::FileBytes(out), before);
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.png"});
}

}  // namespace
