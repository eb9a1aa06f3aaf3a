// The platform layer, the same checks for each of its implementations: reads up to and past the
// end, files that cannot be opened or read, a file that shrinks or grows after its size was
// taken, names that are not ASCII, output files, the same file under two names, and page memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Pages.h"
#include "platform/SystemError.h"
#include "psd/DecodePsd.h"
#include "psd/Document.h"
#include "tests/support/System.h"
#include "tests/support/TestTarget.h"

namespace {

using platform::InputFile;
using psdtest::Bytes;
using psdtest::PathOf;
using psdtest::TempFile;

Bytes Counting(size_t count) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

// Bytes at the end of the file.
void Append(const std::string& name, const Bytes& bytes) {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(PlatformFileTest, ReadsUpToTheEndAndThenNothing) {
  const Bytes bytes = Counting(100);
  TempFile file(bytes);
  InputFile in;
  ASSERT_TRUE(in.Open(file.path()));
  InputFile::Info info;
  ASSERT_TRUE(in.Query(info));
  EXPECT_EQ(info.size, 100);
  EXPECT_TRUE(info.regular);

  Bytes out(200, 0xEE);
  EXPECT_EQ(in.Read(out.data(), 60), 60);
  // A positioned read leaves the position of the sequential ones where it was.
  EXPECT_EQ(in.ReadAt(90, out.data() + 60, 50), 10);
  EXPECT_EQ(in.ReadAt(100, out.data(), 1), 0);
  EXPECT_EQ(in.ReadAt(1000, out.data(), 1), 0);
  EXPECT_EQ(in.Read(out.data() + 70, 200), 40);
  EXPECT_EQ(in.Read(out.data(), 1), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 60, out.begin()));
  EXPECT_TRUE(std::equal(bytes.begin() + 90, bytes.end(), out.begin() + 60));
  EXPECT_TRUE(std::equal(bytes.begin() + 60, bytes.end(), out.begin() + 70));

  ASSERT_TRUE(in.Seek(10));
  EXPECT_EQ(in.Read(out.data(), 1), 1);
  EXPECT_EQ(out[0], 10);
  ASSERT_TRUE(in.Seek(1000));  // past the end: nothing to read there
  EXPECT_EQ(in.Read(out.data(), 1), 0);
}

TEST(PlatformFileTest, AnEmptyFileIsRegularWithNothingToRead) {
  TempFile file(Bytes{});
  InputFile in;
  ASSERT_TRUE(in.Open(file.path()));
  InputFile::Info info;
  ASSERT_TRUE(in.Query(info));
  EXPECT_EQ(info.size, 0);
  EXPECT_TRUE(info.regular);
  uint8_t byte = 0;
  EXPECT_EQ(in.Read(&byte, 1), 0);
}

TEST(PlatformFileTest, FilesThatCannotBeOpenedOrReadSayWhyInTheSystemsWords) {
  const std::string folder = psdtest::Utf8Of(std::filesystem::temp_directory_path());
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"/nonexistent-zelbrin/picture.psd", psdtest::MissingFolderReason()},
      {folder, psdtest::FolderReason()},
      {"", ""},  // no name at all: whatever the system says, it is said
  };
  for (const auto& c : cases) {
    InputFile in;
    uint8_t byte = 0;
    // A folder opens and fails at the first read (POSIX), or does not open at all (Win32).
    const bool failed = !in.Open(c.name) || in.Read(&byte, 1) < 0;
    EXPECT_TRUE(failed) << c.name;
    const std::string reason = platform::ErrorText(in.LastError());
    if (!c.reason.empty()) {
      EXPECT_EQ(reason, c.reason) << c.name;
    }
    EXPECT_FALSE(reason.empty()) << c.name;
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << c.name << ": " << reason;
  }
}

TEST(PlatformFileTest, AFileThatShrinksAfterItsSizeWasTakenReadsWhatItStillHolds) {
  const Bytes bytes = Counting(100);
  TempFile file(bytes);
  InputFile in;
  ASSERT_TRUE(in.Open(file.path()));
  InputFile::Info info;
  ASSERT_TRUE(in.Query(info));
  ASSERT_EQ(info.size, 100);
  Bytes out(100);
  ASSERT_EQ(in.Read(out.data(), 10), 10);

  // Another program cuts the file short while it is open: it is shared with writers.
  std::filesystem::resize_file(PathOf(file.path()), 40);
  EXPECT_EQ(in.Read(out.data(), 100), 30);
  EXPECT_EQ(in.Read(out.data(), 100), 0);
  EXPECT_EQ(in.ReadAt(50, out.data(), 10), 0);
  EXPECT_EQ(in.ReadAt(30, out.data(), 100), 10);
  EXPECT_EQ(out[0], 30);

  // The document reads the missing bytes as zeros and ends early, without a failure.
  psd::Status status;
  psd::Document doc(status);
  TempFile second(bytes);
  ASSERT_TRUE(doc.Open(second.path()));
  EXPECT_EQ(doc.Size(), 100);
  std::filesystem::resize_file(PathOf(second.path()), 40);
  Bytes read(100, 0xEE);
  doc.ReadBytes(read.data(), 100);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 40, read.begin()));
  EXPECT_TRUE(std::all_of(read.begin() + 40, read.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(status.Why() == psd::Stop::EndsEarly);
  EXPECT_NE(status.Why(), psd::Stop::ReadFailed);
}

TEST(PlatformFileTest, AFileThatGrowsAfterItsSizeWasTakenReadsOnIntoWhatWasAdded) {
  TempFile file(Counting(100));
  InputFile in;
  ASSERT_TRUE(in.Open(file.path()));
  InputFile::Info info;
  ASSERT_TRUE(in.Query(info));
  ASSERT_EQ(info.size, 100);
  Append(file.path(), Bytes(50, 0xAB));
  Bytes out(200);
  EXPECT_EQ(in.Read(out.data(), 200), 150);
  EXPECT_EQ(out[99], 99);
  EXPECT_EQ(out[149], 0xAB);
  EXPECT_EQ(in.ReadAt(120, out.data(), 100), 30);
  ASSERT_TRUE(in.Query(info));
  EXPECT_EQ(info.size, 150);

  // The document keeps the size it saw when it opened the file.
  psd::Status status;
  psd::Document doc(status);
  TempFile second(Counting(100));
  ASSERT_TRUE(doc.Open(second.path()));
  Append(second.path(), Bytes(50, 0xAB));
  EXPECT_EQ(doc.Size(), 100);
  doc.Skip(120);
  EXPECT_TRUE(status.Why() == psd::Stop::EndsEarly);
}

// Names in several scripts, one outside the Basic Multilingual Plane (a surrogate pair in UTF-16).
const std::string kNonAsciiName =
    "zelbrin-\xC3\xBCml\xC3\xA4ut-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x8E\xA8.psd";

TEST(PlatformFileTest, NamesThatAreNotAsciiOpenAsUtf8) {
  const Bytes bytes = Counting(16);
  TempFile file(bytes, kNonAsciiName);
  ASSERT_TRUE(std::filesystem::exists(PathOf(file.path())));
  InputFile in;
  ASSERT_TRUE(in.Open(file.path())) << platform::ErrorText(in.LastError());
  Bytes out(16);
  EXPECT_EQ(in.Read(out.data(), 16), 16);
  EXPECT_EQ(out, bytes);
  EXPECT_TRUE(platform::SameFile(file.path(), file.path()));

  const std::string written = file.path() + ".png";
  platform::OutputFile output;
  ASSERT_TRUE(output.Create(written)) << platform::ErrorText(output.LastError());
  ASSERT_TRUE(output.Write(bytes.data(), 16));
  ASSERT_TRUE(output.Close());
  EXPECT_EQ(psdtest::FileBytes(written), bytes);
  std::filesystem::remove(PathOf(written));
}

TEST(PlatformFileTest, TheDecodersMessagesShowANonAsciiNameAsGiven) {
  TempFile notPsd(Bytes(40, 1), kNonAsciiName);
  const std::string missing = notPsd.path() + ".missing.psd";
  InputFile probe;
  ASSERT_FALSE(probe.Open(missing));
  psdtest::TestTarget target;
  psd::DecodePsd(missing, target);
  EXPECT_EQ(target.messages,
            std::vector<std::string>{"There was an error reading the file: " + missing + "\n" +
                                     platform::ErrorText(probe.LastError())});
  psdtest::TestTarget opened;
  psd::DecodePsd(notPsd.path(), opened);
  EXPECT_EQ(opened.messages, std::vector<std::string>{"This is not a valid PSD file."});
}

// What the folder holds besides the given files.
std::vector<std::string> Others(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = psdtest::Utf8Of(entry.path().filename());
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

TEST(PlatformFileTest, AnOutputFileTakesItsNameOnlyWhenWhole) {
  const Bytes old = Counting(100);
  TempFile file(old);
  const std::filesystem::path path = PathOf(file.path());
  const std::string prefix = psdtest::Utf8Of(path.filename());
  const Bytes shorter = {1, 2, 3};
  {
    platform::OutputFile output;
    ASSERT_TRUE(output.Create(file.path()));
    ASSERT_TRUE(output.Write(shorter.data(), 3));
    ASSERT_TRUE(output.Write(shorter.data(), 0));
    EXPECT_EQ(psdtest::FileBytes(file.path()), old);  // not yet whole
    ASSERT_TRUE(output.Close());
  }
  EXPECT_EQ(psdtest::FileBytes(file.path()), shorter);
  EXPECT_EQ(Others(path.parent_path(), prefix), std::vector<std::string>{prefix});

  // Given up on, or never closed: the name keeps what it held, and nothing else is left.
  for (const bool discard : {true, false}) {
    platform::OutputFile output;
    ASSERT_TRUE(output.Create(file.path()));
    ASSERT_TRUE(output.Write(old.data(), 50));
    if (discard) output.Discard();
  }
  EXPECT_EQ(psdtest::FileBytes(file.path()), shorter);
  EXPECT_EQ(Others(path.parent_path(), prefix), std::vector<std::string>{prefix});

  platform::OutputFile nowhere;
  EXPECT_FALSE(nowhere.Create("/nonexistent-zelbrin/picture.png"));
  EXPECT_EQ(platform::ErrorText(nowhere.LastError()), psdtest::MissingFolderReason());
}

TEST(PlatformFileTest, SameFileSeesOneFileThroughTwoNames) {
  TempFile file(Counting(4));
  TempFile other(Counting(4));
  const std::filesystem::path path = PathOf(file.path());
  const std::string roundabout = psdtest::Utf8Of(path.parent_path() / "." / path.filename());
  EXPECT_TRUE(platform::SameFile(file.path(), file.path()));
  EXPECT_TRUE(platform::SameFile(file.path(), roundabout));
  EXPECT_FALSE(platform::SameFile(file.path(), other.path()));
  EXPECT_FALSE(platform::SameFile(file.path(), file.path() + ".missing"));
  EXPECT_FALSE(platform::SameFile(file.path() + ".missing", file.path() + ".missing"));
}

TEST(PlatformPagesTest, PagesReadAsZeroAndHoldWhatIsWritten) {
  for (const bool huge : {false, true}) {
    const size_t bytes = huge ? size_t{4} << 20 : size_t{3} * 4096;
    auto* data = static_cast<uint8_t*>(platform::MapPages(bytes, huge));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 4096, 0u);
    EXPECT_TRUE(std::all_of(data, data + bytes, [](uint8_t b) { return b == 0; }));
    data[0] = 1;
    data[bytes - 1] = 2;
    EXPECT_EQ(data[0] + data[bytes - 1], 3);
    platform::UnmapPages(data, bytes);
  }
}

TEST(PlatformErrorTest, EveryFailureHasTextWithoutALineBreak) {
  for (platform::SystemError error : {1u, 2u, 5u, 13u, 0xFFFFu}) {
    const std::string text = platform::ErrorText(error);
    EXPECT_FALSE(text.empty()) << error;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << error << ": " << text;
  }
}

}  // namespace
