// The header checks, their messages, and the walk over the sections up to the painting paths.
#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TestTarget.h"

namespace {

using canvas::Rgb;
using psd::MessageKind;
using psdtest::Bytes;
using psdtest::Decode;
using psdtest::Document;
using psdtest::TestTarget;

// All three bytes are equal, so the value reads the same whichever end holds red. The tests expect
// it at a pixel that no decode painted.
constexpr canvas::ColorRef kBackground = 0xABABAB;

// A 2 x 1 RGB document whose composite pixels are (10, 20, 30) and (40, 50, 60).
Document SmallRgb() {
  // The planes are stored by channel, not by pixel: the first entries 10, 20, 30 make pixel 0 and
  // the second entries 40, 50, 60 make pixel 1. Each plane therefore needs columns x rows = 2
  // samples.
  Document doc;
  doc.columns = 2;
  doc.rows = 1;
  doc.planes = {{10, 40}, {20, 50}, {30, 60}};
  return doc;
}

void ExpectSmallRgbPainted(const TestTarget& target) {
  EXPECT_EQ(target.surface.Get(0, 0), Rgb(10, 20, 30));
  EXPECT_EQ(target.surface.Get(1, 0), Rgb(40, 50, 60));
  // Column 2 lies just right of the two-pixel picture, so a decode that paints too wide fails
  // here.
  EXPECT_EQ(target.surface.Get(2, 0), kBackground);
}

bool NothingPainted(const TestTarget& target) {
  // Asking for the tile memory in use needs no picture size or colour to compare with, so the
  // check suits every document, refused or cut.
  return target.surface.TileBytes() == 0;
}

struct RefusalCase {
  std::string name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; one with
  // a capture would not convert to it.
  void (*edit)(Document&);
  std::string message;
};

TEST(WalkTest, RefusalsNameTheFirstFailingFieldInFileOrder) {
  // The messages show the 16-bit fields as signed numbers: 65535 appears as -1 and 32768 as
  // -32768. The blank after the colon belongs to numbers without a minus sign, hence ": 5" but
  // ":-1".
  const RefusalCase cases[] = {
      {"lower-case signature", [](Document& d) { d.signature = "8bps"; },
       "This is not a valid PSD file."},
      {"version 2", [](Document& d) { d.version = 2; }, "This is not a valid PSD file."},
      {"version 65535", [](Document& d) { d.version = 65535; }, "This is not a valid PSD file."},
      {"0 channels", [](Document& d) { d.channels = 0; }, "Unsupported number of channels: 0"},
      {"5 channels", [](Document& d) { d.channels = 5; }, "Unsupported number of channels: 5"},
      {"65535 channels", [](Document& d) { d.channels = 65535; },
       "Unsupported number of channels:-1"},
      {"32768 channels", [](Document& d) { d.channels = 32768; },
       "Unsupported number of channels:-32768"},
      {"depth 16", [](Document& d) { d.depth = 16; }, "Unsupported bits per sample: 16"},
      {"depth 1", [](Document& d) { d.depth = 1; }, "Unsupported bits per sample: 1"},
      {"depth 65535", [](Document& d) { d.depth = 65535; }, "Unsupported bits per sample:-1"},
      {"CMYK", [](Document& d) { d.colorMode = 4; }, "Unsupported color mode: 4"},
      {"bitmap", [](Document& d) { d.colorMode = 0; }, "Unsupported color mode: 0"},
      {"mode 9", [](Document& d) { d.colorMode = 9; }, "Unsupported color mode: 9"},
      {"5 channels and depth 16",
       [](Document& d) {
         // Both fields are unacceptable. The channel count stands before the depth in the header,
         // so the message must name the channels.
         d.channels = 5;
         d.depth = 16;
       },
       "Unsupported number of channels: 5"},
      {"depth 16 and CMYK",
       [](Document& d) {
         // The depth stands before the colour mode in the header, so it is the one reported.
         d.depth = 16;
         d.colorMode = 4;
       },
       "Unsupported bits per sample: 16"},
  };
  for (const RefusalCase& c : cases) {
    Document doc = SmallRgb();
    c.edit(doc);
    // A new target for each case keeps messages and call counts from adding up across cases.
    TestTarget target;
    Decode(doc.Build(), target);
    // An ASSERT, since the next lines index the first message and kind; on failure it leaves the
    // test, and the remaining cases do not run.
    ASSERT_EQ(target.messages.size(), 1u) << c.name;
    EXPECT_EQ(target.messages[0], c.message) << c.name;
    EXPECT_EQ(target.kinds[0], MessageKind::Refused) << c.name;
    // A refused document still counts one call, the same number as an accepted one.
    EXPECT_EQ(target.hdcCalls, 1) << c.name;
    EXPECT_TRUE(NothingPainted(target)) << c.name;
  }
}

TEST(WalkTest, AcceptedDocumentTakesTheSurfaceOnceAndShowsNoMessage) {
  TestTarget target;
  Decode(SmallRgb().Build(), target);
  EXPECT_TRUE(target.messages.empty());
  EXPECT_EQ(target.hdcCalls, 1);
  ExpectSmallRgbPainted(target);
}

TEST(WalkTest, PaletteTakesExactly768BytesWhateverItsLength) {
  // An RGB document with a colour table that nothing uses stays aligned.
  Document with768 = SmallRgb();
  // The stated length equals the 768 bytes that are taken, so the next four bytes read are the
  // real resources length.
  with768.colorModeData = Bytes(768, 0x55);
  TestTarget a;
  Decode(with768.Build(), a);
  EXPECT_TRUE(a.messages.empty());
  ExpectSmallRgbPainted(a);

  // Length 1000: after 768 bytes the image resources length is read from the colour-mode data.
  // Here it passes over the rest of that data and the writer's own (empty) resources length.
  Document with1000 = SmallRgb();
  with1000.colorModeData = Bytes(1000, 0x66);
  psdtest::Writer resourcesLength;
  // Bytes 768 to 771 of the colour-mode data are read as the resources length. The value is 1000 -
  // 772 + 4 = 232: the 228 bytes left of that data, and the 4 bytes of the real resources length.
  // The reader then stands at the layer section's length again.
  resourcesLength.U32(1000 - 772 + 4);
  std::copy(resourcesLength.bytes.begin(), resourcesLength.bytes.end(),
            with1000.colorModeData.begin() + 768);
  TestTarget b;
  Decode(with1000.Build(), b);
  EXPECT_TRUE(b.messages.empty());
  ExpectSmallRgbPainted(b);
}

TEST(WalkTest, LengthWithTheTopBitSetPassesOverItsValueLessTwoToThe31) {
  Document doc = SmallRgb();
  doc.resources = Bytes(16, 0xEE);
  Bytes bytes = doc.Build();
  // Offset 30 follows the 26-byte header and the 4-byte length of the empty colour-mode data.
  // 0x80000010 less 2^31 is 16, exactly the resources present, so the composite is still found.
  bytes[26 + 4] = 0x80;  // the resources length: 80 00 00 10
  TestTarget target;
  Decode(bytes, target);
  EXPECT_TRUE(target.messages.empty());
  ExpectSmallRgbPainted(target);
}

TEST(WalkTest, LayerSectionWithoutLayerInformationShowsTheCompositeAfterIt) {
  Document doc = SmallRgb();
  doc.layerSection = true;
  doc.layerInfo = false;
  doc.globalMask = Bytes(5, 1);
  TestTarget target;
  Decode(doc.Build(), target);
  EXPECT_TRUE(target.messages.empty());
  ExpectSmallRgbPainted(target);
}

TEST(WalkTest, FlatDocumentWithPaddingInItsSectionStillFindsTheComposite) {
  Document doc = SmallRgb();
  doc.layerSection = true;
  doc.layerInfo = false;
  // The composite must be found from the section's length. A reader going on from the last field
  // it parsed would take these zeros for the start of the image.
  doc.sectionPadding = Bytes(6, 0);
  TestTarget target;
  Decode(doc.Build(), target);
  EXPECT_TRUE(target.messages.empty());
  ExpectSmallRgbPainted(target);
}

// Documents whose layer and mask section holds no layer records: the move to the section's end
// is a skip like any other, so a file that ends before it is cut short.
TEST(WalkTest, FlatDocumentsCutShortSaySo) {
  const struct {
    std::string name;
    bool layerInfo;          // a layer information block with a count of 0, or none
    bool composite;          // a composite image after the section
    uint32_t sectionBeyond;  // bytes the section's length claims beyond the file
    // When this and endsEarly are both false, the decode ends quietly: a file may stop exactly at
    // the section's end without a message.
    bool painted;
    bool endsEarly;
  } cases[] = {
      {"section ends with the file", false, false, 0, false, false},
      {"section ends with the file, count 0", true, false, 0, false, false},
      {"section one byte beyond the file", false, false, 1, false, true},
      {"count 0, section cut short", true, false, 1, false, true},
      {"composite after the section", false, true, 0, true, false},
      {"composite after a section with a count of 0", true, true, 0, true, false},
  };
  for (const auto& c : cases) {
    Document doc = SmallRgb();
    doc.layerSection = true;
    doc.layerInfo = c.layerInfo;
    doc.composite = c.composite;
    Bytes bytes = doc.Build();
    const size_t sectionLength = 26 + 4 + doc.colorModeData.size() + 4 + doc.resources.size();
    // The length is big-endian, so offset + 3 is its lowest byte. Nothing carries into the next
    // byte, so the sum must stay below 256.
    bytes[sectionLength + 3] = static_cast<uint8_t>(bytes[sectionLength + 3] + c.sectionBeyond);
    TestTarget target;
    // The file is made here because the expected message contains its path.
    const psdtest::TempFile file(bytes);
    psd::DecodePsd(file.path(), target);
    if (c.endsEarly) {
      ASSERT_EQ(target.messages.size(), 1u) << c.name;
      EXPECT_EQ(target.messages[0], "There was an error reading the file: " + file.path() +
                                        "\nThe file ends before its image data is complete.")
          << c.name;
    } else {
      EXPECT_TRUE(target.messages.empty()) << c.name;
    }
    if (c.painted) {
      ExpectSmallRgbPainted(target);
    } else {
      EXPECT_TRUE(NothingPainted(target)) << c.name;
    }
  }
}

TEST(WalkTest, FlatDocumentWhoseMaskInfoRunsPastTheSectionPaintsNothing) {
  Document doc = SmallRgb();
  doc.layerSection = true;
  doc.layerInfo = false;
  Bytes bytes = doc.Build();
  // The global layer mask length (after the layer information length of 0) claims 8 bytes more
  // than the section holds.
  const size_t maskLength = 26 + 4 + 4 + 4 + 4;
  // The fields before it are the header and four 4-byte lengths, which puts this one at offset 42
  // and its lowest byte at 45. The composite is present, yet the expected outcome is neither a
  // picture nor a message.
  bytes[maskLength + 3] = 8;
  TestTarget target;
  Decode(bytes, target);
  EXPECT_TRUE(target.messages.empty());
  EXPECT_TRUE(NothingPainted(target));
}

TEST(WalkTest, CutFilesReportNotValidInTheHeaderAndEndsEarlyAfterIt) {
  const Bytes whole = SmallRgb().Build();
  // The loop runs from an empty file to one lacking only its last byte; the whole file is left out
  // because it decodes.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    TestTarget target;
    Decode(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), target);
    ASSERT_EQ(target.messages.size(), 1u) << "cut at " << cut;
    // With 25 bytes the header is incomplete. With 26 it is whole and acceptable, and the first
    // thing missing is the colour-mode length.
    if (cut < 26) {
      EXPECT_EQ(target.messages[0], "This is not a valid PSD file.") << "cut at " << cut;
    } else {
      // The path of the file is not at hand here, so only the text on either side of it is
      // compared.
      EXPECT_TRUE(target.messages[0].starts_with("There was an error reading the file: "));
      EXPECT_TRUE(
          target.messages[0].ends_with("\nThe file ends before its image data is complete."))
          << "cut at " << cut;
      EXPECT_EQ(target.kinds[0], MessageKind::Incomplete);
    }
    // This holds even when a single byte is missing, so no pixel may be painted before the image
    // data has been read.
    EXPECT_TRUE(NothingPainted(target)) << "cut at " << cut;
  }
}

TEST(WalkTest, UnreadableFilesNameTheFileAndTheSystemsReason) {
  const std::string missing = "/nonexistent/dir/picture.psd";
  const std::string directory = psdtest::Utf8Of(std::filesystem::temp_directory_path());
  const struct {
    std::string path;
    // The reason comes from support functions instead of a literal, as its wording is the
    // system's.
    std::string reason;
  } cases[] = {{missing, psdtest::MissingFolderReason()}, {directory, psdtest::FolderReason()}};
  for (const auto& c : cases) {
    TestTarget target;
    psd::DecodePsd(c.path, target);
    ASSERT_EQ(target.messages.size(), 1u);
    EXPECT_EQ(target.messages[0],
              "There was an error reading the file: " + c.path + "\n" + c.reason);
    // The message opens just like the one for a file that ends early; the kind tells the two
    // apart.
    EXPECT_EQ(target.kinds[0], MessageKind::Unreadable);
    EXPECT_TRUE(NothingPainted(target));
  }
}

TEST(WalkTest, EmptyFileIsNotAValidPsdFile) {
  TestTarget target;
  Decode({}, target);
  // Comparing the whole vector checks the number of messages and the text at once.
  EXPECT_EQ(target.messages, std::vector<std::string>{"This is not a valid PSD file."});
}

TEST(WalkTest, TheDocumentIsClosedOnEveryWayOut) {
  Document refused = SmallRgb();
  refused.depth = 16;
  const Bytes whole = SmallRgb().Build();
  // Forty bytes reach past the 26-byte header, so this decode stops later than the refused one,
  // which stops at the depth.
  const Bytes cut(whole.begin(), whole.begin() + 40);
  const int before = psdtest::OpenHandles();
  for (const Bytes& bytes : {SmallRgb().Build(), refused.Build(), cut}) {
    // The target ends with each pass, so nothing it holds can count in the comparison after the
    // loop.
    TestTarget target;
    Decode(bytes, target);
  }
  EXPECT_EQ(psdtest::OpenHandles(), before);
}

TEST(WalkTest, DecodingNeverChangesTheFile) {
  const Bytes bytes = SmallRgb().Build();
  psdtest::TempFile file(bytes);
  // Taken after the file is written and before the decode, so only the decode can make a
  // difference.
  const auto before = std::filesystem::last_write_time(psdtest::PathOf(file.path()));
  TestTarget target;
  psd::DecodePsd(file.path(), target);
  EXPECT_EQ(std::filesystem::last_write_time(psdtest::PathOf(file.path())), before);
  std::ifstream in(psdtest::PathOf(file.path()), std::ios::binary);
  // The contents are compared as well, because a write within the clock's resolution could leave
  // the time unchanged.
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), bytes);
}

}  // namespace
