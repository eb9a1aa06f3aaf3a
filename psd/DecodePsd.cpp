// The driver: opens the document, checks the header, walks the sections and hands over to the
// painting steps; every message of a decode is decided here and shown from one place.
#include <new>
#include <optional>

#include "psd/Messages.h"
#include "psd/Module1.h"

namespace psd {

namespace {

struct Message {
  std::string text;
  MessageKind kind;
};

Message Refusal(std::string text) {
  return {std::move(text), MessageKind::Refused};
}

Message NotValid() {
  return Refusal(kNotValidText);
}

// What was painted stays, as for a file that ends early.
Message OutOfMemory(const std::string& fileName) {
  return {ReadErrorMessage(fileName, kOutOfMemoryText), MessageKind::Incomplete};
}

// A header check: a read failure or a header cut short comes first, then the field's own test.
std::optional<Message> Check(const Document& doc, const std::string& fileName, bool accepted,
                             const std::string& refusal) {
  if (doc.Failed())
    return Message{ReadErrorMessage(fileName, doc.FailReason()), MessageKind::Unreadable};
  if (doc.EndedEarly()) return NotValid();
  if (!accepted) return Refusal(refusal);
  return std::nullopt;
}

std::optional<Message> ReadHeader(DecodeState& state, const std::string& fileName) {
  Document& doc = state.Doc;
  std::string signature(4, '\0');
  for (char& c : signature)
    c = static_cast<char>(doc.ReadByte());
  if (auto m = Check(doc, fileName, signature == "8BPS", kNotValidText)) return m;

  const auto version = static_cast<int16_t>(doc.ReadWord());
  if (auto m = Check(doc, fileName, version == 1, kNotValidText)) return m;
  doc.Skip(6);  // reserved

  state.Channels = static_cast<int16_t>(doc.ReadWord());
  if (auto m = Check(doc, fileName, state.Channels >= 1 && state.Channels <= 4,
                     kUnsupportedChannelsText + NumberText(state.Channels))) {
    return m;
  }
  state.Height = doc.ReadLong();
  state.Width = doc.ReadLong();

  state.Depth = static_cast<int16_t>(doc.ReadWord());
  if (auto m =
          Check(doc, fileName, state.Depth == 8, kUnsupportedDepthText + NumberText(state.Depth))) {
    return m;
  }
  state.ColorMode = static_cast<int16_t>(doc.ReadWord());
  return Check(doc, fileName, state.ColorMode >= 1 && state.ColorMode <= 3,
               kUnsupportedColorModeText + NumberText(state.ColorMode));
}

// 768 bytes of colour table whenever the colour-mode data is not empty, whatever its length.
void ReadPalette(DecodeState& state) {
  if (state.Doc.ReadLong() <= 0) return;
  uint8_t table[3][256];
  state.Doc.ReadBytes(&table[0][0], sizeof table);
  state.Palette.resize(256);
  for (uint32_t i = 0; i < 256; ++i) {
    state.Palette[i] = canvas::Rgb(table[0][i], table[1][i], table[2][i]);
  }
}

// Many writers leave the global layer mask information out, so its length is read from whatever
// follows the layers; running out of file here is not an error.
void PassOverGlobalLayerMaskInfo(Document& doc) {
  if (doc.Remaining() < 4) {
    doc.SkipAtMost(4);
    return;
  }
  doc.SkipAtMost(doc.ReadLong());
}

// A layer and mask section that is not empty. Documents without layer records (no layer
// information, or a layer count of 0) are flat: their composite image follows the section.
void WalkLayerSection(DecodeState& state, int64_t sectionEnd) {
  Document& doc = state.Doc;
  bool flat = true;
  if (doc.ReadLong() != 0) {
    ReadLayerRecords(state);
    if (state.Stopped()) return;
    if (state.LayerCount != 0) {
      flat = false;
      PaintLayers(state);
      if (state.Stopped()) return;
    }
  }
  PassOverGlobalLayerMaskInfo(doc);
  if (!flat || doc.Position() > sectionEnd) return;
  // The move to the section's end is a skip like any other: a file that ends before it is cut
  // short. A section that ends with the file has nothing after it to paint.
  doc.Skip(sectionEnd - doc.Position());
  if (!state.Stopped() && doc.Remaining() >= 2) PaintComposite(state);
}

std::optional<Message> Walk(DecodeState& state, const std::string& fileName) {
  if (auto refusal = ReadHeader(state, fileName)) return refusal;
  Document& doc = state.Doc;
  ReadPalette(state);
  doc.Skip(doc.ReadLong());  // image resources
  const int64_t layerSectionLength = doc.ReadLong();
  if (!state.Stopped()) {
    if (layerSectionLength == 0) {
      PaintComposite(state);
    } else {
      WalkLayerSection(state, doc.Position() + layerSectionLength);
    }
  }
  if (doc.Failed())
    return Message{ReadErrorMessage(fileName, doc.FailReason()), MessageKind::Unreadable};
  if (state.OutOfMemory()) return OutOfMemory(fileName);
  if (doc.EndedEarly())
    return Message{ReadErrorMessage(fileName, kEndsEarlyText), MessageKind::Incomplete};
  return std::nullopt;
}

std::optional<Message> OpenAndWalk(DecodeState& state, const std::string& fileName) {
  const bool opened = state.Doc.Open(fileName);
  state.Dc = state.Target.hDC();
  if (state.OutOfMemory()) return OutOfMemory(fileName);
  if (!opened) {
    return Message{ReadErrorMessage(fileName, state.Doc.FailReason()), MessageKind::Unreadable};
  }
  return Walk(state, fileName);
}

}  // namespace

void DecodePsd(const std::string& fileName, Target& target, PlaneReading reading) {
  DecodePsd(fileName, target, DecodeOptions{reading});
}

void DecodePsd(const std::string& fileName, Target& target, const DecodeOptions& options) {
  DecodeState state(target);
  state.Reading = options.reading;
  state.PlainLayers = options.plainLayers;
  std::optional<Message> message;
  // The decoder's large allocations (planes, tiles, the read buffer, records) report a failure
  // where it happens. This catches what is left: the small blocks of the palette, the records'
  // tables and the message text, so that no exception leaves the decoder.
  try {
    message = OpenAndWalk(state, fileName);
  } catch (const std::bad_alloc&) {
    message = OutOfMemory(fileName);
  }
  state.Doc.Close();
  state.Palette.clear();
  state.Layers.clear();
  if (message) target.ShowError(message->text, message->kind);
}

}  // namespace psd
