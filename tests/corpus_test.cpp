// Files written by other programs: each decodes as the corpus's EXPECTED.tsv and expected/
// pictures say (exit status, message, and every pixel).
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
    fields.resize(5);
    rows.push_back({fields[0], fields[1], fields[2], std::stoi(fields[3]), fields[4]});
  }
  return rows;
}

class CorpusTest : public testing::TestWithParam<Expected> {};

TEST_P(CorpusTest, DecodesAsExpected) {
  const Expected& e = GetParam();
  const std::string input = kCorpus + "/" + e.name;
  const std::string out =
      (std::filesystem::temp_directory_path() /
       ("zelbrin-corpus-" + std::to_string(psdtest::ProcessId()) + "-" + e.name + ".png"))
          .string();
  const auto result = psdtest::RunProgram(
      ZELBRIN_RENDER, {"--size", e.size, "--background", e.background, input, out});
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
