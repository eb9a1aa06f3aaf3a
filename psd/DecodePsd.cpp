// The driver: opens the document, checks the header, walks the sections and hands over to the
// painting steps; every message of a decode is decided here, from the decode's status, and shown
// from one place.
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

// What was painted stays, as for a file that ends early.
Message OutOfMemory(const std::string& fileName) {
  return {ReadErrorMessage(fileName, kOutOfMemoryText), MessageKind::Incomplete};
}

// The message of a decode that stopped after the header: none when it did not.
std::optional<Message> Stopped(const Status& status, const std::string& fileName) {
  switch (status.Why()) {
    case Stop::None:
      return std::nullopt;
    case Stop::ReadFailed:
      return Message{ReadErrorMessage(fileName, status.Reason()), MessageKind::Unreadable};
    case Stop::OutOfMemory:
      return OutOfMemory(fileName);
    case Stop::EndsEarly:
      return Message{ReadErrorMessage(fileName, kEndsEarlyText), MessageKind::Incomplete};
  }
  return std::nullopt;
}

// A header check: a read failure or a header cut short comes first, then the field's own test.
std::optional<Message> Check(const Status& status, const std::string& fileName, bool accepted,
                             const std::string& refusal) {
  if (status.Why() == Stop::EndsEarly) return Refusal(kNotValidText);
  if (!status.Ok()) return Stopped(status, fileName);
  if (!accepted) return Refusal(refusal);
  return std::nullopt;
}

std::optional<Message> ReadHeader(DecodeState& state, const std::string& fileName) {
  Document& doc = state.Doc;
  std::string signature(4, '\0');
  for (char& c : signature)
    c = static_cast<char>(doc.ReadByte());
  if (auto m = Check(state.Status, fileName, signature == "8BPS", kNotValidText)) return m;

  const auto version = static_cast<int16_t>(doc.ReadWord());
  if (auto m = Check(state.Status, fileName, version == 1, kNotValidText)) return m;
  doc.Skip(6);  // reserved

  state.Channels = static_cast<int16_t>(doc.ReadWord());
  if (auto m = Check(state.Status, fileName, state.Channels >= 1 && state.Channels <= 4,
                     kUnsupportedChannelsText + NumberText(state.Channels))) {
    return m;
  }
  state.Height = doc.ReadLong();
  state.Width = doc.ReadLong();

  state.Depth = static_cast<int16_t>(doc.ReadWord());
  if (auto m = Check(state.Status, fileName, state.Depth == 8,
                     kUnsupportedDepthText + NumberText(state.Depth))) {
    return m;
  }
  state.ColorMode = static_cast<int16_t>(doc.ReadWord());
  return Check(state.Status, fileName, state.ColorMode >= 1 && state.ColorMode <= 3,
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
bool WalkLayerSection(DecodeState& state, int64_t sectionEnd) {
  Document& doc = state.Doc;
  bool flat = true;
  if (doc.ReadLong() != 0) {
    if (!ReadLayerRecords(state)) return false;
    if (state.LayerCount != 0) {
      flat = false;
      if (!PaintLayers(state)) return false;
    }
  }
  PassOverGlobalLayerMaskInfo(doc);
  if (!flat || doc.Position() > sectionEnd) return state.Status.Ok();
  // The move to the section's end is a skip like any other: a file that ends before it is cut
  // short. A section that ends with the file has nothing after it to paint.
  doc.Skip(sectionEnd - doc.Position());
  if (state.Stopped() || doc.Remaining() < 2) return state.Status.Ok();
  return PaintComposite(state);
}

std::optional<Message> Walk(DecodeState& state, const std::string& fileName) {
  if (auto refusal = ReadHeader(state, fileName)) return refusal;
  Document& doc = state.Doc;
  ReadPalette(state);
  doc.Skip(doc.ReadLong());  // image resources
  const int64_t layerSectionLength = doc.ReadLong();
  if (!state.Stopped()) {
    const bool whole = layerSectionLength == 0
                           ? PaintComposite(state)
                           : WalkLayerSection(state, doc.Position() + layerSectionLength);
    if (whole) return std::nullopt;
  }
  return Stopped(state.Status, fileName);
}

std::optional<Message> OpenAndWalk(DecodeState& state, const std::string& fileName) {
  const bool opened = state.Doc.Open(fileName);
  state.Dc = state.Target.hDC();
  if (state.Dc.surface().OutOfMemory() || state.Status.Why() == Stop::OutOfMemory) {
    return OutOfMemory(fileName);
  }
  if (!opened) return Stopped(state.Status, fileName);
  return Walk(state, fileName);
}

}  // namespace

void Decoder::Decode(const std::string& fileName, Target& target, const DecodeOptions& options) {
  std::optional<Message> message;
  std::exception_ptr targetError;
  {
    DecodeState state(target, PlaneMemory{pages_, keptPlanes_}, options);
    open_ = &state.Doc;
    // The decoder's large allocations (planes, tiles, the read buffer, records) report a failure
    // where it happens. This catches what is left: the small blocks of the palette, the records'
    // tables and the message text, so that no exception of the decoder's own leaves it. What the
    // target throws goes on once the document is closed.
    try {
      message = OpenAndWalk(state, fileName);
    } catch (const TargetError& thrown) {
      targetError = thrown.error;
    } catch (const std::bad_alloc&) {
      message = OutOfMemory(fileName);
    }
    open_ = nullptr;
  }
  if (targetError) std::rethrow_exception(targetError);
  if (message) target.ShowError(message->text, message->kind);
}

void Decoder::CloseFile() {
  if (open_ != nullptr) open_->Close();
}

void DecodePsd(const std::string& fileName, Target& target, PlaneReading reading) {
  Decoder decoder;
  decoder.Decode(fileName, target, DecodeOptions{reading});
}

}  // namespace psd
