// The layer count and the layer records, read field by field in file order; nothing in them is
// checked.
#include <algorithm>
#include <new>

#include "psd/Module1.h"

namespace psd {

namespace {

// The fewest bytes a record takes: edges, channel count, blend signature and key, four flag
// bytes and the extra data length.
constexpr int64_t kMinRecordBytes = 16 + 2 + 8 + 4 + 4;

// Edges above 32000 are negative values stored in two's complement, whose top bit ReadLong has
// already cleared.
int32_t ReadEdge(Document& doc) {
  const int64_t value = doc.ReadLong();
  return static_cast<int32_t>(value > 32000 ? value - 2147483648LL : value);
}

std::array<char, 4> ReadChars(Document& doc) {
  std::array<char, 4> chars{};
  for (char& c : chars)
    c = static_cast<char>(doc.ReadByte());
  return chars;
}

LayerRecord ReadRecord(Document& doc) {
  LayerRecord record;
  record.Top = ReadEdge(doc);
  record.Left = ReadEdge(doc);
  record.Bottom = ReadEdge(doc);
  record.Right = ReadEdge(doc);
  record.ChannelCount = static_cast<int16_t>(doc.ReadWord());
  for (int32_t k = 0; k < record.ChannelCount && doc.status().Ok(); ++k) {
    ChannelInfo channel;
    const int32_t id = doc.ReadWord();
    channel.Id = id > 32767 ? id - 65536 : id;
    channel.Length = doc.ReadLong();
    record.ChannelTable.push_back(channel);
  }
  record.BlendSignature = ReadChars(doc);
  record.BlendKey = ReadChars(doc);
  record.Opacity = static_cast<uint8_t>(doc.ReadByte());
  record.Clipping = static_cast<uint8_t>(doc.ReadByte());
  record.Flags = static_cast<uint8_t>(doc.ReadByte());
  doc.ReadByte();  // filler
  ReadExtraData(doc, doc.ReadLong(), record.Settings);
  return record;
}

}  // namespace

bool ReadLayerRecords(DecodeState& state) {
  const int32_t word = state.Doc.ReadWord();
  // A count with its top bit set is a negative count whose magnitude is the number of layers.
  state.LayerCount = word > 32767 ? 65536 - word : word;
  state.Layers.clear();
  // The records and their channel tables are as many as the file holds: a table that cannot grow
  // ends the decode as out of memory.
  try {
    state.Layers.reserve(static_cast<size_t>(
        std::min<int64_t>(state.LayerCount, state.Doc.Remaining() / kMinRecordBytes + 1)));
    for (int32_t i = 0; i < state.LayerCount && !state.Stopped(); ++i) {
      state.Layers.push_back(ReadRecord(state.Doc));
    }
  } catch (const std::bad_alloc&) {
    state.Layers.clear();
    return state.Stop(Stop::OutOfMemory);
  }
  return state.Status.Ok();
}

}  // namespace psd
