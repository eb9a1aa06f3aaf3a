// Files written by other programs: each decodes with Plain Layers as the corpus's EXPECTED.tsv and
// expected/ pictures say (exit status, message, and every pixel); and each layered one, with and
// without its layers' settings, comes at least as close to the composite stored in it as
// EXPECTED.tsv records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/Corpus.h"
#include "tests/support/Png.h"
#include "tests/support/Process.h"
#include "tests/support/System.h"

namespace {

const std::string& kCorpus = psdtest::kCorpusDir;

struct Expected {
  std::string name;
  std::string size;
  std::string background;
  int status = 0;
  std::string message;
  // The shares of pixels within 8 levels of the stored composite, in percent, with Plain Layers
  // and with the layers' settings; empty for a document without layers.
  std::string plainShare;
  std::string layersShare;
};

// EXPECTED.tsv writes a line break as \n and the path given as {file}.
std::string Unescape(const std::string& text, const std::string& file) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "\\n") == 0) {
      out.push_back('\n');
      i += 2;
    } else if (text.compare(i, 6, "{file}") == 0) {
      out.append(file);
      i += 6;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::vector<Expected> ReadExpected() {
  std::vector<Expected> rows;
  std::ifstream in(kCorpus + "/EXPECTED.tsv");
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');)
      fields.push_back(cell);
    if (fields.size() < 4) continue;
    fields.resize(7);
    rows.push_back(
        {fields[0], fields[1], fields[2], std::stoi(fields[3]), fields[4], fields[5], fields[6]});
  }
  return rows;
}

class CorpusTest : public testing::TestWithParam<Expected> {};

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("zelbrin-corpus-" + std::to_string(psdtest::ProcessId()) + "-" + name))
      .string();
}

TEST_P(CorpusTest, DecodesAsExpected) {
  const Expected& e = GetParam();
  const std::string input = kCorpus + "/" + e.name;
  const std::string out = TempPath(e.name + ".png");
  const auto result = psdtest::RunProgram(
      ZELBRIN_RENDER,
      {"--size", e.size, "--background", e.background, "--plain-layers", input, out});
  EXPECT_EQ(result.status, e.status);
  EXPECT_EQ(result.err, e.message.empty() ? "" : Unescape(e.message, input) + "\n");

  const std::string expectedPng =
      kCorpus + "/expected/" + std::filesystem::path(e.name).stem().string() + ".png";
  psdtest::Picture want, got;
  if (!std::filesystem::exists(expectedPng)) {
    EXPECT_FALSE(psdtest::ReadPng(out, got)) << "no picture expected";
    return;
  }
  ASSERT_TRUE(psdtest::ReadPng(expectedPng, want));
  ASSERT_TRUE(psdtest::ReadPng(out, got));
  std::remove(out.c_str());
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  int64_t differing = 0;
  for (int32_t y = 0; y < want.height; ++y) {
    for (int32_t x = 0; x < want.width; ++x) {
      if (got.At(x, y) != want.At(x, y) && differing++ == 0) {
        ADD_FAILURE() << "first differing pixel (" << x << ", " << y << "): " << std::hex
                      << got.At(x, y) << " instead of " << want.At(x, y);
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Long(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

// The document with its layer and mask section emptied, so that the decoder paints the composite
// image stored after it.
std::vector<uint8_t> WithoutLayers(const std::vector<uint8_t>& psd) {
  size_t at = 26;
  at += 4 + Long(psd, at);  // colour-mode data
  at += 4 + Long(psd, at);  // image resources
  const size_t end = std::min(psd.size(), at + 4 + Long(psd, at));
  std::vector<uint8_t> out(psd.begin(), psd.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), 4, 0);
  out.insert(out.end(), psd.begin() + static_cast<std::ptrdiff_t>(end), psd.end());
  return out;
}

psdtest::Picture Render(const Expected& e, const std::string& input, const std::string& option) {
  const std::string out = TempPath(e.name + option + ".png");
  std::vector<std::string> args = {"--size", e.size, "--background", e.background};
  if (!option.empty()) args.push_back(option);
  args.push_back(input);
  args.push_back(out);
  psdtest::RunProgram(ZELBRIN_RENDER, args);
  psdtest::Picture picture;
  EXPECT_TRUE(psdtest::ReadPng(out, picture)) << e.name << " " << option;
  std::remove(out.c_str());
  return picture;
}

// The share of pixels, in percent, whose every component is within 8 levels of the other
// picture's.
double ShareWithin8(const psdtest::Picture& a, const psdtest::Picture& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0;
  int64_t close = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    bool near = true;
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                    static_cast<int>((b.pixels[i] >> shift) & 0xFF);
      near = near && d >= -8 && d <= 8;
    }
    close += near ? 1 : 0;
  }
  return 100.0 * static_cast<double>(close) / static_cast<double>(a.pixels.size());
}

// The layered files of the corpus (those with a share recorded), each against the composite it
// stores.
class StoredCompositeTest : public testing::TestWithParam<Expected> {};

std::vector<Expected> LayeredExpected() {
  std::vector<Expected> layered;
  for (const Expected& e : ReadExpected()) {
    if (!e.layersShare.empty()) layered.push_back(e);
  }
  return layered;
}

TEST_P(StoredCompositeTest, ComesAsCloseToItsStoredCompositeAsRecorded) {
  const Expected& e = GetParam();
  const std::string input = kCorpus + "/" + e.name;
  const std::string flat = TempPath(e.name + "-composite.psd");
  {
    const std::vector<uint8_t> bytes = WithoutLayers(ReadFile(input));
    std::ofstream(flat, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const psdtest::Picture composite = Render(e, flat, "");
  std::remove(flat.c_str());
  const double plain = ShareWithin8(Render(e, input, "--plain-layers"), composite);
  const double layers = ShareWithin8(Render(e, input, ""), composite);
  std::cout << e.name << ": within 8 levels of the stored composite " << plain
            << " % with Plain Layers, " << layers << " % with the layers' settings\n";
  EXPECT_NEAR(plain, std::stod(e.plainShare), 0.05);
  EXPECT_GE(layers + 0.05, std::stod(e.layersShare));
}

void PrintTo(const Expected& e, std::ostream* os) {
  *os << e.name;
}

std::string TestName(const testing::TestParamInfo<Expected>& info) {
  std::string name = std::filesystem::path(info.param.name).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(ReadExpected()), TestName);
INSTANTIATE_TEST_SUITE_P(Corpus, StoredCompositeTest, testing::ValuesIn(LayeredExpected()),
                         TestName);

// Every file in the corpus has its row, and every row its file: none is left out of the check.
TEST(CorpusListTest, EveryFileIsExpected) {
  std::set<std::string> expected;
  for (const Expected& e : ReadExpected())
    expected.insert(e.name);
  ASSERT_FALSE(expected.empty()) << "no rows readable in " << kCorpus << "/EXPECTED.tsv";
  std::set<std::string> files;
  for (const std::string& path : psdtest::CorpusFiles())
    files.insert(std::filesystem::path(path).filename().string());
  EXPECT_EQ(files, expected) << "the PSD files of " << kCorpus << " and the rows of EXPECTED.tsv";
}

}  // namespace
